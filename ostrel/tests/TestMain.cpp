#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // windows never reach a real screen, and nothing may touch the real home before a test sets its own
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", "/nonexistent-ostrel-test-home");
    qputenv("XDG_CONFIG_HOME", "/nonexistent-ostrel-test-home/.config");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
