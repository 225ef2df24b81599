// The texture tool: settings first, then the graphic formats, the data module and the main window; the
// settings are written back after every window is gone.
#include "app/Main.h"
#include "app/MainDataModuleUnit.h"
#include "app/PropertiesUnit.h"
#include "app/QtClipboard.h"
#include "app/UserDialogs.h"
#include "library/FlatGraphicUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "platform/Exceptions.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QIcon>
#include <QMetaObject>
#include <QSize>
#include <QString>

#include <memory>
#include <string>

namespace {

// The model layer's plain messages go to the program's message box.
class TDialogMessageSink final : public TMessageSink {
public:
    void ShowMessage(const std::string& text) override {
        UserDialogs().ShowMessage(MainForm, QString::fromStdString(text));
    }
};

int ProgramBody(int argc, char** argv) {
    QApplication application(argc, argv);
    TDialogMessageSink sink;
    SetMessageSink(&sink);
    try {
        ReadSettings();
    } catch (const Exception& e) {
        UserDialogs().ShowError(nullptr, QString::fromStdString(e.Message()));
        SetMessageSink(nullptr);
        return 1;
    }
    QtClipboard();
    RegisterFlatGraphicFormats();
    RegisterMipMapGraphicFormats();
    RegisterPaletteGraphicFormats();
    QApplication::setApplicationName(QStringLiteral("Tamsel Texture Editor"));
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/resources/tamsel_%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    int status = 0;
    {
        const auto dataModule = std::make_unique<TMainDataModule>();
        const auto mainForm = std::make_unique<TMainForm>();
        mainForm->show();
        // A cancelled first-time notice ends the program at the event loop's first message.
        if (SettingsQuitRequested())
            QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
        status = QApplication::exec();
    }
    SetMessageSink(nullptr);
    try {
        WriteSettings();
    } catch (const Exception& e) {
        UserDialogs().ShowError(nullptr, QString::fromStdString(e.Message()));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    return ProgramBody(argc, argv);
}
