#pragma once

#include "app/UserDialogs.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

// Answers every dialog from queues that a test fills beforehand, and records what was shown. A dialog with
// no answer queued fails the test and is cancelled. Installed while it lives.
class TScriptedDialogs final : public TUserDialogs {
public:
    TScriptedDialogs() : FPrevious(SetUserDialogs(this)) {}
    ~TScriptedDialogs() override {
        SetUserDialogs(FPrevious);
        EXPECT_TRUE(Answers.empty()) << Answers.size() << " button answers left unused";
        EXPECT_TRUE(Inputs.empty()) << Inputs.size() << " input answers left unused";
        EXPECT_TRUE(FileNames.empty()) << FileNames.size() << " file answers left unused";
        EXPECT_TRUE(Dialogs.empty()) << Dialogs.size() << " dialog answers left unused";
    }
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    // Queued answers, taken from the front.
    std::deque<QMessageBox::StandardButton> Answers;
    std::deque<std::function<bool(QString&)>> Inputs;                                     // false cancels
    std::deque<std::function<bool(const TFileNameRequest&, TFileNameAnswer&)>> FileNames; // false cancels
    std::deque<std::function<int(QDialog&)>> Dialogs; // drives the dialog, returns its result

    // What was shown.
    QStringList Messages;  // plain message boxes
    QStringList Errors;    // the error display, without the "." it adds
    QStringList Questions; // texts of question boxes
    std::vector<TFileNameRequest> FileRequests;

    void ShowMessage(QWidget*, const QString& Text) override { Messages << Text; }
    void ShowError(QWidget*, const QString& Text) override { Errors << Text; }

    QMessageBox::StandardButton Ask(QWidget*, const QString&, const QString& Text, QMessageBox::Icon,
                                    QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        Questions << Text;
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << Text.toStdString();
            return QMessageBox::Cancel;
        }
        const QMessageBox::StandardButton answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    bool InputQuery(QWidget*, const QString&, const QString& Prompt, QString& Value) override {
        if (Inputs.empty()) {
            ADD_FAILURE() << "unexpected input box: " << Prompt.toStdString();
            return false;
        }
        auto answer = std::move(Inputs.front());
        Inputs.pop_front();
        return answer(Value);
    }

    bool AskFileName(QWidget*, const TFileNameRequest& Request, TFileNameAnswer& Answer) override {
        FileRequests.push_back(Request);
        if (FileNames.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << Request.Title.toStdString();
            return false;
        }
        auto answer = std::move(FileNames.front());
        FileNames.pop_front();
        Answer.FilterIndex = Request.FilterIndex;
        if (!answer(Request, Answer)) return false;
        // as a real save dialog does before it asks whether to replace the file
        if (Request.Save)
            Answer.FileName =
                WithDefaultExtension(Answer.FileName, SaveExtension(Request, Answer.FilterIndex));
        return true;
    }

    int Exec(QDialog& Dialog) override {
        if (Dialogs.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << Dialog.windowTitle().toStdString();
            return QDialog::Rejected;
        }
        auto answer = std::move(Dialogs.front());
        Dialogs.pop_front();
        return answer(Dialog);
    }

    // A file answer that picks Path (and, when given, the filter entry).
    static std::function<bool(const TFileNameRequest&, TFileNameAnswer&)> Choose(QString Path,
                                                                                 int FilterIndex = 0) {
        return [Path, FilterIndex](const TFileNameRequest&, TFileNameAnswer& Answer) {
            Answer.FileName = Path;
            if (FilterIndex > 0) Answer.FilterIndex = FilterIndex;
            return true;
        };
    }
    static std::function<bool(QString&)> Type(QString Text) {
        return [Text](QString& Value) {
            Value = Text;
            return true;
        };
    }

private:
    TUserDialogs* FPrevious;
};
