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
    // Adds the form to the area and shows it in a frame of at least its designed size.
    QMdiSubWindow* ShowInArea(QMdiArea& Area, QSize FrameSize);
};
