#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>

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
    // windows never reach a real screen, and nothing may touch the real home before a test sets its own
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", "/nonexistent-ostrel-test-home");
    qputenv("XDG_CONFIG_HOME", "/nonexistent-ostrel-test-home/.config");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
