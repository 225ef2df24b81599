#include "ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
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
    // Leaving the scope destroys the script, whose destructor puts the previous dialogs back.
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
        // Rejecting makes AskFileName return false; only the listed entries matter here.
        dialog->reject();
    });
    TFileNameAnswer answer;
    EXPECT_FALSE(UserDialogs().AskFileName(nullptr, request, answer));
    EXPECT_EQ(shown, QStringList({"WAD2 files (*.wad)", "Graphic (*.mip;*.lmp)"}));
}

// The entry chosen in the file dialog is the one answered; in a save dialog its extension is the one added.
TEST(UserDialogs, FileDialogAnswersTheEntryChosen) {
    QTemporaryDir dir;
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        TFileNameRequest request;
        request.Save = save;
        request.Filter =
            "Graphic (*.mip;*.lmp)|*.mip;*.lmp|MipMap Textures (*.mip)|*.mip|Raw palette (*.lmp)|*.lmp";
        request.DefaultExt = "mip";
        request.InitialDir = dir.path();
        const QString typed = dir.path() + "/wall";
        // For the open case an empty file is made so the dialog has an existing path to accept.
        if (!save) {
            QFile file(typed);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QTimer::singleShot(0, qApp, [&typed] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(types, nullptr);
            ASSERT_NE(edit, nullptr);
            // Two Down presses move from the first entry to the third, Raw palette (*.lmp), so
            // FilterIndex is 3 and a save appends .lmp rather than DefaultExt mip.
            QTest::keyClick(types, Qt::Key_Down);
            QTest::keyClick(types, Qt::Key_Down);
            edit->setText(typed);
            QTest::keyClick(edit, Qt::Key_Return);
            // If Return left the dialog open, rejecting it ends the modal loop so the assertion
            // below fails instead of hanging.
            if (dialog->isVisible()) dialog->reject();
        });
        TFileNameAnswer answer;
        ASSERT_TRUE(UserDialogs().AskFileName(nullptr, request, answer));
        EXPECT_EQ(answer.FilterIndex, 3);
        EXPECT_EQ(answer.FileName.toStdString(), (save ? typed + ".lmp" : typed).toStdString());
    }
}
