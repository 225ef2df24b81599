/*
 * Shows a grid of equal cells without lines, scrolled vertically by whole rows: the scroll bar's
 * value is the top row, and the scroll bar range follows the row count and viewport height.
 * Painting works out the cells inside the damaged area and hands each one to OnDrawCell. Mouse
 * clicks and keys select one cell through SelectCell, which asks OnSelectCell first and then
 * scrolls the cell into view. A press arms a drag and a long enough move starts it. While the drag
 * runs, the file-wide DragSourceGrid names the source, so a target grid can pass that source to
 * OnDragOver and OnDragDrop.
 */
#include "app/BrowserGrid.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

const char* const TBrowserGrid::kDragMimeType = "application/x-tamsel-browser-item";

namespace {

// The grid being dragged from; a drag carries only the MIME type, the item is read from the source browser.
QPointer<TBrowserGrid> DragSourceGrid;

// Shows the wait cursor for as long as it exists. Copying is deleted so that each override is
// restored exactly once.
class TPaintCursor {
public:
    TPaintCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TPaintCursor() { QApplication::restoreOverrideCursor(); }
    TPaintCursor(const TPaintCursor&) = delete;
    TPaintCursor& operator=(const TPaintCursor&) = delete;
};

} // namespace

TBrowserGrid::TBrowserGrid(QWidget* Parent) : QAbstractScrollArea(Parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A single step of 1 makes each scroll bar unit one row, which is what TopRow and wheelEvent
    // count in.
    verticalScrollBar()->setSingleStep(1);
    // The viewport may still have no height here; UpdateScrollBar then counts one full row, so one
    // row gives the range 0..0.
    UpdateScrollBar();
}

// The column count does not affect the vertical range, so only a repaint is needed, unlike
// SetRowCount.
void TBrowserGrid::SetColCount(int Value) {
    Value = std::max(Value, 1);
    if (Value == FColCount) return;
    FColCount = Value;
    viewport()->update();
}

void TBrowserGrid::SetRowCount(int Value) {
    Value = std::max(Value, 1);
    if (Value == FRowCount) return;
    FRowCount = Value;
    UpdateScrollBar();
    viewport()->update();
}

void TBrowserGrid::SetDefaultColWidth(int Value) {
    if (Value == FColWidth) return;
    FColWidth = std::max(Value, 1);
    viewport()->update();
}

void TBrowserGrid::SetDefaultRowHeight(int Value) {
    if (Value == FRowHeight) return;
    FRowHeight = std::max(Value, 1);
    UpdateScrollBar();
    viewport()->update();
}

void TBrowserGrid::SetColor(const QColor& Value) {
    FColor = Value;
    viewport()->update();
}

void TBrowserGrid::SetSelection(const TGridRect& Value) {
    if (Value == FSelection) return;
    FSelection = Value;
    viewport()->update();
}

// Returns false and leaves the selection unchanged for a cell outside the grid or one the owner
// refuses. keyPressEvent relies on this to stop at the edges: Left from column 0 asks for column
// -1.
bool TBrowserGrid::SelectCell(int Col, int Row) {
    if (Col < 0 || Row < 0 || Col >= FColCount || Row >= FRowCount) return false;
    if (OnSelectCell && !OnSelectCell(Col, Row)) return false;
    SetSelection({Col, Row, Col, Row});
    ScrollToRow(Row);
    return true;
}

int TBrowserGrid::TopRow() const {
    return verticalScrollBar()->value();
}

// Rounds up: a height of 100 with rows of 24 gives (100 + 23) / 24 = 5 rows, the fifth only partly
// shown.
int TBrowserGrid::VisibleRowCount() const {
    return (viewport()->height() + FRowHeight - 1) / FRowHeight;
}

QRect TBrowserGrid::CellRect(int Col, int Row) const {
    return QRect(Col * FColWidth, (Row - TopRow()) * FRowHeight, FColWidth, FRowHeight);
}

// Negative points are rejected first because integer division truncates toward zero, so x = -10
// would otherwise land in column 0.
bool TBrowserGrid::MouseToCell(const QPoint& Pos, int& Col, int& Row) const {
    if (Pos.x() < 0 || Pos.y() < 0) return false;
    Col = Pos.x() / FColWidth;
    Row = Pos.y() / FRowHeight + TopRow();
    return Col < FColCount && Row < FRowCount;
}

const QImage* TBrowserGrid::Thumbnail(const void* Key) const {
    auto it = FThumbnails.constFind(Key);
    return it == FThumbnails.constEnd() ? nullptr : &it.value();
}

void TBrowserGrid::StoreThumbnail(const void* Key, const QImage& Image) {
    FThumbnails.insert(Key, Image);
}

void TBrowserGrid::ForgetThumbnail(const void* Key) {
    FThumbnails.remove(Key);
}

void TBrowserGrid::ForgetThumbnails() {
    FThumbnails.clear();
}

// With a height of 100 and rows of 24, fullRows is 4. With 10 rows the top row can go up to 6,
// which shows rows 6 to 9.
void TBrowserGrid::UpdateScrollBar() {
    // whole rows only: the last row may stand at the top, as in a draw grid
    const int fullRows = std::max(viewport()->height() / FRowHeight, 1);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(FRowCount - fullRows, 0));
    bar->setPageStep(fullRows);
}

// Scrolls as little as possible. With 4 full rows and top row 2, row 7 sets the top to 4, making
// row 7 the last full row. setValue clamps the value to the range.
void TBrowserGrid::ScrollToRow(int Row) {
    QScrollBar* bar = verticalScrollBar();
    const int fullRows = std::max(viewport()->height() / FRowHeight, 1);
    if (Row < bar->value())
        bar->setValue(Row);
    else if (Row >= bar->value() + fullRows)
        bar->setValue(Row - fullRows + 1);
}

void TBrowserGrid::paintEvent(QPaintEvent* Event) {
    QPainter painter(viewport());
    const QRect area = Event->rect();
    painter.fillRect(area, FColor);
    const int top = TopRow();
    // The area is in viewport pixels and area.bottom() is inclusive, so a partly damaged row is
    // still drawn. Rows and columns past the grid's end get only the background fill.
    const int firstRow = top + area.top() / FRowHeight;
    const int lastRow = std::min(top + area.bottom() / FRowHeight, FRowCount - 1);
    const int firstCol = area.left() / FColWidth;
    const int lastCol = std::min(area.right() / FColWidth, FColCount - 1);
    // drawing thumbnails may take a while: the hourglass shows once for the whole paint
    std::optional<TPaintCursor> busy;
    // The cursor changes only when there are cells to draw and a drawer for them. Its destructor
    // runs when the function returns, after the last cell.
    if (OnDrawCell && firstRow <= lastRow && firstCol <= lastCol) busy.emplace();
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = firstCol; col <= lastCol; ++col) {
            const QRect cell = CellRect(col, row);
            const bool selected = col >= FSelection.Left && col <= FSelection.Right &&
                                  row >= FSelection.Top && row <= FSelection.Bottom;
            // a selected cell is drawn on the highlight, its text in the highlighted text colour
            if (selected) painter.fillRect(cell, palette().color(QPalette::Highlight));
            // The pen is set before OnDrawCell so that text the owner draws takes the selected or
            // normal colour, unless it sets its own.
            painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
            if (OnDrawCell) OnDrawCell(painter, col, row, cell);
            // The focus frame is drawn after the owner's drawing so it stays on top. The -1
            // adjustment keeps the one-pixel line inside the cell.
            if (selected && hasFocus()) {
                painter.save();
                painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
                painter.restore();
            }
        }
}

void TBrowserGrid::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBar();
    if (OnResize) OnResize();
}

// Cell positions come from TopRow, so any scroll simply repaints the whole viewport.
void TBrowserGrid::scrollContentsBy(int, int) {
    viewport()->update();
}

void TBrowserGrid::mousePressEvent(QMouseEvent* Event) {
    setFocus(Qt::MouseFocusReason);
    int col = 0;
    int row = 0;
    // The right button also selects, so OnMouseDown and a context action see the clicked cell.
    if (Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton)
        if (MouseToCell(Event->position().toPoint(), col, row)) SelectCell(col, row);
    if (OnMouseDown) OnMouseDown();
    // The drag is armed only after OnMouseDown has run, so the owner's check sees the new
    // selection.
    FDragArmed = Event->button() == Qt::LeftButton && OnCanStartDrag && OnCanStartDrag();
    FPressPos = Event->position().toPoint();
}

void TBrowserGrid::mouseMoveEvent(QMouseEvent* Event) {
    if (!FDragArmed || !(Event->buttons() & Qt::LeftButton)) return;
    if ((Event->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed before exec, which blocks until the drop, so one press starts at most one drag.
    FDragArmed = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    // The process id is the payload. A drag of this type from another process carries a different
    // id, and DragSource refuses it.
    mime->setData(kDragMimeType, QByteArray::number(QCoreApplication::applicationPid()));
    drag->setMimeData(mime);
    // Set only while exec runs. The QPointer reads null if the source grid is destroyed during the
    // drag.
    DragSourceGrid = this;
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    DragSourceGrid = nullptr;
}

void TBrowserGrid::mouseReleaseEvent(QMouseEvent*) {
    FDragArmed = false;
    if (OnMouseUp) OnMouseUp();
}

void TBrowserGrid::mouseDoubleClickEvent(QMouseEvent*) {
    if (OnDblClick) OnDblClick();
}

// With no selection, col and row start at 0, so the first arrow key selects cell (0, 0).
void TBrowserGrid::keyPressEvent(QKeyEvent* Event) {
    int col = std::max(FSelection.Left, 0);
    int row = std::max(FSelection.Top, 0);
    const bool none = FSelection.Left < 0 || FSelection.Top < 0;
    const int page = std::max(viewport()->height() / FRowHeight, 1);
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnEnter) OnEnter();
        return;
    case Qt::Key_Left: col = none ? 0 : col - 1; break;
    case Qt::Key_Right: col = none ? 0 : col + 1; break;
    case Qt::Key_Up: row = none ? 0 : row - 1; break;
    case Qt::Key_Down: row = none ? 0 : row + 1; break;
    // Page keys clamp to the grid, while arrows leave out-of-range cells to SelectCell.
    case Qt::Key_PageUp: row = std::max(row - page, 0); break;
    case Qt::Key_PageDown: row = std::min(row + page, FRowCount - 1); break;
    case Qt::Key_Home: col = 0; break;
    case Qt::Key_End: col = FColCount - 1; break;
    default: QAbstractScrollArea::keyPressEvent(Event); return;
    }
    SelectCell(col, row);
}

// One notch of the wheel moves one row: a row of thumbnails is most of a page already.
void TBrowserGrid::wheelEvent(QWheelEvent* Event) {
    constexpr int kNotch = 120; // the wheel's angle per notch, in eighths of a degree
    // Partial turns add up: three fine steps of 40 make one row. A turn of -200 moves one row down
    // and keeps -80 for the next event.
    FWheelDelta += Event->angleDelta().y();
    const int rows = FWheelDelta / kNotch;
    FWheelDelta -= rows * kNotch;
    QScrollBar* bar = verticalScrollBar();
    // A positive delta means the wheel turned away from the user, so the top row goes up. setValue
    // clamps at both ends.
    bar->setValue(bar->value() - rows);
    Event->accept();
}

void TBrowserGrid::keyReleaseEvent(QKeyEvent* Event) {
    if (OnKeyUp) OnKeyUp();
    QAbstractScrollArea::keyReleaseEvent(Event);
}

// Returns null unless the data has the grid type, came from this process, and a drag from a grid
// in this process is running.
TBrowserGrid* TBrowserGrid::DragSource(const QMimeData* Data) const {
    if (!Data || !Data->hasFormat(kDragMimeType)) return nullptr;
    if (Data->data(kDragMimeType) != QByteArray::number(QCoreApplication::applicationPid())) return nullptr;
    return DragSourceGrid.data();
}

void TBrowserGrid::dragEnterEvent(QDragEnterEvent* Event) {
    // Entering uses the same test, so a drag that would be refused is refused from the start.
    dragMoveEvent(Event);
}

void TBrowserGrid::dragMoveEvent(QDragMoveEvent* Event) {
    TBrowserGrid* source = DragSource(Event->mimeData());
    // A grid never takes its own drag.
    if (source && source != this && OnDragOver && OnDragOver(*source)) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TBrowserGrid::dropEvent(QDropEvent* Event) {
    TBrowserGrid* source = DragSource(Event->mimeData());
    if (!source || source == this || !OnDragDrop) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    // The drop is accepted before the owner takes the item.
    OnDragDrop(*source);
}
