#include "app/UserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QStringList>

#include <algorithm>

namespace {

// Messages break their lines with a line feed followed by a carriage return; Qt would show both as breaks.
QString ShownText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return shown;
}

// "Text|pattern;pattern|Text|pattern" becomes Qt's "Text (pattern pattern);;Text (pattern)". The texts
// already name their patterns, so the dialog is told to hide the part it reads them from.
QStringList QtFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        result << parts[i] + " (" + patterns + ")";
    }
    return result;
}

// The filter entry selected in Dialog, from 1 (1 when none is). With the patterns hidden the dialog names
// the entry by its text as shown, without the patterns QtFilters added.
int SelectedEntry(const QFileDialog& Dialog, const QStringList& Filters) {
    const QString selected = Dialog.selectedNameFilter();
    for (qsizetype i = 0; i < Filters.size(); ++i)
        if (Filters[i] == selected || Filters[i].left(Filters[i].lastIndexOf(" (")) == selected)
            return static_cast<int>(i) + 1;
    return 1;
}

class TQtUserDialogs final : public TUserDialogs {
public:
    void ShowMessage(QWidget* Owner, const QString& Text) override {
        QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), ShownText(Text), QMessageBox::Ok, Owner);
        box.exec();
    }

    void ShowError(QWidget* Owner, const QString& Text) override {
        // a message that already ends its sentence gets no second point
        const QString shown = Text.endsWith('.') ? Text : Text + ".";
        QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ShownText(shown), QMessageBox::Ok, Owner);
        box.exec();
    }

    QMessageBox::StandardButton Ask(QWidget* Owner, const QString& Caption, const QString& Text,
                                    QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons,
                                    QMessageBox::StandardButton DefaultButton) override {
        QMessageBox box(Icon, Caption, ShownText(Text), Buttons, Owner);
        box.setDefaultButton(DefaultButton);
        const int result = box.exec();
        return static_cast<QMessageBox::StandardButton>(result);
    }

    bool InputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value) override {
        bool ok = false;
        const QString text = QInputDialog::getText(Owner, Caption, Prompt, QLineEdit::Normal, Value, &ok);
        if (ok) Value = text;
        return ok;
    }

    bool AskFileName(QWidget* Owner, const TFileNameRequest& Request, TFileNameAnswer& Answer) override {
        QFileDialog dialog(Owner, Request.Title);
        dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !Request.Save);
        const QStringList filters = QtFilters(Request.Filter);
        if (Request.Save) {
            // Qt's own dialog adds the extension before it asks whether to replace a file, so the question
            // is about the file that will be written; a desktop's dialog would ask about the name as typed.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            const int initial =
                Request.FilterIndex >= 1 && Request.FilterIndex <= filters.size() ? Request.FilterIndex : 1;
            dialog.setDefaultSuffix(SaveExtension(Request, initial));
            // the extension added follows the file type the user chooses
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &Request, &filters] {
                dialog.setDefaultSuffix(SaveExtension(Request, SelectedEntry(dialog, filters)));
            });
        }
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(filters);
        if (Request.FilterIndex >= 1 && Request.FilterIndex <= filters.size())
            dialog.selectNameFilter(filters[Request.FilterIndex - 1]);
        if (!Request.InitialDir.isEmpty()) dialog.setDirectory(Request.InitialDir);
        if (!Request.FileName.isEmpty()) dialog.selectFile(Request.FileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        Answer.FileName = dialog.selectedFiles().first();
        Answer.FilterIndex = SelectedEntry(dialog, filters);
        return true;
    }

    int Exec(QDialog& Dialog) override { return Dialog.exec(); }
};

TQtUserDialogs QtDialogs;
TUserDialogs* Installed = nullptr;

} // namespace

QString WithDefaultExtension(const QString& Path, const QString& DefaultExt) {
    const QString name = Path.mid(Path.lastIndexOf('/') + 1);
    return name.contains('.') || DefaultExt.isEmpty() ? Path : Path + '.' + DefaultExt;
}

QString SaveExtension(const TFileNameRequest& Request, int FilterIndex) {
    const QStringList parts = Request.Filter.split('|');
    const qsizetype at = 2 * qsizetype{FilterIndex} - 1;
    if (FilterIndex >= 1 && at < parts.size()) {
        const QString& pattern = parts[at];
        QString extension = pattern.mid(2);
        const auto wild = [](QChar c) { return QStringLiteral("*?[;.").contains(c); };
        if (pattern.startsWith("*.") && !extension.isEmpty() &&
            std::none_of(extension.begin(), extension.end(), wild))
            return extension;
    }
    return Request.DefaultExt;
}

TUserDialogs& UserDialogs() {
    return Installed ? *Installed : QtDialogs;
}

TUserDialogs* SetUserDialogs(TUserDialogs* Dialogs) {
    TUserDialogs* previous = Installed;
    Installed = Dialogs;
    return previous;
}

QString ApplicationTitle() {
    // the title is the application's name, not its display name, which the window system would append to
    // every window's caption
    return QApplication::applicationName();
}
