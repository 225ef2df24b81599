#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// What a file dialog asks of its user: the title, the proposed name, the filter in the "Text|pattern|..."
// form, the entry selected at first (from 1), and whether it saves or opens.
struct TFileNameRequest {
    bool Save = false;
    QString Title;
    QString FileName;
    QString Filter;
    int FilterIndex = 1;
    QString DefaultExt;
    QString InitialDir;
};

// What the user answered: the chosen path and the filter entry selected when the dialog closed (from 1). A
// save dialog gives the name it will write: a name typed without an extension has the extension of the
// chosen file type added (SaveExtension), and it is that name the dialog asked about when such a file
// exists. An open dialog gives the name as typed.
struct TFileNameAnswer {
    QString FileName;
    int FilterIndex = 1;
};

// Path with "." and DefaultExt added when its name part has no "." (nor when DefaultExt is empty).
QString WithDefaultExtension(const QString& Path, const QString& DefaultExt);

// The extension a save dialog adds to a name typed without one while filter entry FilterIndex (from 1) is
// chosen: that entry's, when it is one pattern "*.ext", else Request's DefaultExt.
QString SaveExtension(const TFileNameRequest& Request, int FilterIndex);

// Every dialog that waits for a person goes through here, so that tests answer it without one and nothing
// in a test waits. Used on the GUI thread only.
class TUserDialogs {
public:
    virtual ~TUserDialogs() = default;

    // The plain message box: the application title as caption, one OK button, no icon.
    virtual void ShowMessage(QWidget* Owner, const QString& Text) = 0;
    // The standard error display for an exception that left an event handler: the application title as
    // caption, the text followed by "." unless it ends with one.
    virtual void ShowError(QWidget* Owner, const QString& Text) = 0;
    // A question box; returns the button chosen (Cancel, or No where there is no Cancel, when it is closed).
    virtual QMessageBox::StandardButton Ask(QWidget* Owner, const QString& Caption, const QString& Text,
                                            QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons,
                                            QMessageBox::StandardButton DefaultButton) = 0;
    // The one-line input box; false when cancelled, Value unchanged then.
    virtual bool InputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt,
                            QString& Value) = 0;
    // A file dialog; false when cancelled.
    virtual bool AskFileName(QWidget* Owner, const TFileNameRequest& Request, TFileNameAnswer& Answer) = 0;
    // Runs one of the program's own dialogs modally and returns its result (QDialog::Accepted or Rejected).
    virtual int Exec(QDialog& Dialog) = 0;
};

// The dialogs in use: Qt's own unless a test installed others.
TUserDialogs& UserDialogs();
// Installs Dialogs (not owned; null puts Qt's back) and returns the one it replaces.
TUserDialogs* SetUserDialogs(TUserDialogs* Dialogs);

// The application title, caption of every message box.
QString ApplicationTitle();
