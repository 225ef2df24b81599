#include "app/MdiChildForm.h"

#include <QMdiArea>
#include <QMdiSubWindow>

QMdiSubWindow* TMdiChildForm::ShowInArea(QMdiArea& Area, QSize FrameSize) {
    QMdiSubWindow* frame = Area.addSubWindow(this);
    // left alone, the area sizes a new frame to its content's size hint
    frame->resize(frame->size().expandedTo(FrameSize));
    frame->show();
    return frame;
}
