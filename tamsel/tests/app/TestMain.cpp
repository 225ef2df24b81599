#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// The offscreen platform warns about window hints it cannot honour; that is noise in test logs.
QtMessageHandler PreviousHandler = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints") || message.contains("XDG_RUNTIME_DIR")) return;
    if (PreviousHandler) PreviousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    PreviousHandler = qInstallMessageHandler(QuietHandler);
    // Windows never reach a real screen unless a test run asks for one, and nothing may touch the real home
    // before a test sets its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", "/nonexistent-tamsel-test-home");
    qputenv("XDG_CONFIG_HOME", "/nonexistent-tamsel-test-home/.config");
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tamsel Texture Editor");
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
