#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;
class QMenu;

// A child window of the main window's MDI frame: a browser or an editor. While it is the active child, its
// menus merge into the main window's menu bar by group: group 0 takes the place of the main window's File
// menu, group 1 menus follow it, and the main window's group 2 menus (Window, Help) stay.
class TMdiChildForm : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual QList<QMenu*> MenusOfGroup(int Group) const = 0;
    // Adds the form to the area in a frame of its designed size (or the workspace's, when that is smaller),
    // placed inside the workspace, shows it (maximized while the other children are) and brings it to the
    // front.
    QMdiSubWindow* ShowInArea(QMdiArea& Area, QSize FrameSize);
    // Makes the form's frame the active child, shown in front of the others (maximized while they are),
    // with the keyboard focus in it. Holds also when the main window is not active at that moment.
    void BringToFront();
};
