#include "ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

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

// The file dialog shows each filter's text as given, its patterns once.
TEST(UserDialogs, FileDialogShowsEachPatternOnce) {
    TFileNameRequest request;
    request.Title = "Open";
    request.Filter = "WAD2 files (*.wad)|*.wad|Graphic (*.mip;*.lmp)|*.mip;*.lmp";
    request.FilterIndex = 1;
    QStringList shown;
    QTimer::singleShot(0, qApp, [&shown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i).trimmed();
        dialog->reject();
    });
    TFileNameAnswer answer;
    EXPECT_FALSE(UserDialogs().AskFileName(nullptr, request, answer));
    EXPECT_EQ(shown, QStringList({"WAD2 files (*.wad)", "Graphic (*.mip;*.lmp)"}));
}
