#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

// Shows the window and makes it active, so that focus moves in it as it does for a user.
inline void ShowActive(QWidget& Window) {
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
}

// Makes Window the active window of the desktop, as the user's click or a new dialog does; false when it did
// not become active within the wait.
inline bool MakeActive(QWidget& Window) {
    Window.activateWindow();
    QApplication::setActiveWindow(&Window);
    return QTest::qWaitForWindowActive(&Window);
}

// Types Text into Field in place of what it held, and leaves it with Tab.
inline void TypeAndLeave(QLineEdit* Field, const QString& Text) {
    Field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(Field->hasFocus());
    Field->selectAll();
    QTest::keyClick(Field, Qt::Key_Backspace);
    QTest::keyClicks(Field, Text);
    QTest::keyClick(Field, Qt::Key_Tab);
    QApplication::processEvents();
}
