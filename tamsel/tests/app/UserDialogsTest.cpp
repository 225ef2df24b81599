#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

TEST(UserDialogs, ScriptedAnswersReplaceQtsWhileInstalled) {
    TUserDialogs* qtDialogs = &UserDialogs();
    {
        TScriptedDialogs script;
        EXPECT_EQ(&UserDialogs(), &script);
        script.Inputs.push_back(TScriptedDialogs::Type("brick"));
        QString value = "old";
        EXPECT_TRUE(UserDialogs().InputQuery(nullptr, "Rename", "New name", value));
        EXPECT_EQ(value, "brick");
    }
    EXPECT_EQ(&UserDialogs(), qtDialogs);
}
