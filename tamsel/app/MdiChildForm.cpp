#include "app/MdiChildForm.h"

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPoint>
#include <QSize>

#include <algorithm>

namespace {

// A child that is maximized holds the whole workspace; a new one joins it there.
bool OthersMaximized(const QMdiArea& Area, const QMdiSubWindow* Frame) {
    const QList<QMdiSubWindow*> windows = Area.subWindowList();
    return std::any_of(windows.begin(), windows.end(), [Frame](const QMdiSubWindow* window) {
        return window != Frame && !window->isHidden() && window->isMaximized();
    });
}

// The first widget of the form that takes the focus by keyboard, or the frame itself.
QWidget* FocusTarget(QMdiSubWindow& Frame) {
    QWidget* form = Frame.widget();
    if (form)
        for (QWidget* next = form->nextInFocusChain(); next && next != form; next = next->nextInFocusChain())
            if (form->isAncestorOf(next) && next->isVisibleTo(&Frame) && next->isEnabled() &&
                (next->focusPolicy() & Qt::TabFocus))
                return next;
    return &Frame;
}

// Where a frame of Size goes in a workspace of Area when Proposed is where the workspace put it: moved left
// and up until it lies inside, but never beyond the top left corner.
QPoint PlaceInside(QPoint Proposed, QSize Size, QSize Area) {
    return {std::max(0, std::min(Proposed.x(), Area.width() - Size.width())),
            std::max(0, std::min(Proposed.y(), Area.height() - Size.height()))};
}

} // namespace

QMdiSubWindow* TMdiChildForm::ShowInArea(QMdiArea& Area, QSize FrameSize) {
    // The area places a frame by the size it has when it is added: left alone, that would be the size its
    // content hints, and the frame would grow past the workspace's edge afterwards. A workspace smaller
    // than the designed size takes the frame at its own size, as far as the form's minimum size allows.
    const QSize workspace = Area.viewport()->size();
    auto* frame = new QMdiSubWindow();
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->resize(FrameSize.boundedTo(workspace));
    Area.addSubWindow(frame);
    frame->setWidget(this);
    frame->resize(FrameSize.boundedTo(workspace));
    frame->move(PlaceInside(frame->pos(), frame->size(), workspace));
    // showing the form shows its frame
    show();
    BringToFront();
    return frame;
}

void TMdiChildForm::BringToFront() {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area) {
        show();
        raise();
        activateWindow();
        return;
    }
    // While the main window is not active (a file dialog just closed, a click that activates the program),
    // the area would give the activation back to the child that held the focus when the main window is
    // active again; the focus moves into the new one, which the main window then hands back to it.
    const bool maximized = OthersMaximized(*area, frame);
    if (frame->isHidden() || frame->isMinimized()) frame->showNormal();
    area->setActiveSubWindow(frame);
    if (maximized && !frame->isMaximized()) frame->showMaximized();
    frame->raise();
    QWidget* focus = frame->window()->focusWidget();
    if (focus == frame || !frame->isAncestorOf(focus)) FocusTarget(*frame)->setFocus(Qt::OtherFocusReason);
}
