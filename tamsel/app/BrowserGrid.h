#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>

#include <functional>

class QPainter;

// The grid's selection: columns Left to Right and rows Top to Bottom; -1 everywhere is no selection.
struct TGridRect {
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// A draw grid of equal cells with no lines and no fixed cells, scrolled vertically by whole rows. It paints
// only the cells in view through DrawCell, keeps the thumbnails converted for painting until told to forget
// them, selects single cells by mouse and keys, and starts and takes drags of its owner's items.
// GUI thread only.
class TBrowserGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TBrowserGrid(QWidget* Parent = nullptr);

    int ColCount() const { return FColCount; }
    int RowCount() const { return FRowCount; }
    // Counts below 1 are taken as 1.
    void SetColCount(int Value);
    void SetRowCount(int Value);
    int DefaultColWidth() const { return FColWidth; }
    int DefaultRowHeight() const { return FRowHeight; }
    void SetDefaultColWidth(int Value);
    void SetDefaultRowHeight(int Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value);

    const TGridRect& Selection() const { return FSelection; }
    // Sets the selection without asking SelectCell (the grid's own assignment).
    void SetSelection(const TGridRect& Value);
    // Selects the cell when SelectCell allows it, and scrolls it into view.
    bool SelectCell(int Col, int Row);
    int TopRow() const;
    // The rows that fit in the viewport, counting a part-shown last row.
    int VisibleRowCount() const;
    // Cell (Col, Row) in viewport coordinates.
    QRect CellRect(int Col, int Row) const;
    // The cell under a viewport point, or false outside the cells.
    bool MouseToCell(const QPoint& Pos, int& Col, int& Row) const;

    // Converted thumbnails by key (the owner's graphic), kept until forgotten.
    const QImage* Thumbnail(const void* Key) const;
    void StoreThumbnail(const void* Key, const QImage& Image);
    void ForgetThumbnail(const void* Key);
    void ForgetThumbnails();
    qsizetype ThumbnailCount() const { return FThumbnails.size(); }

    // The owner's part: painting a cell, whether a cell may be selected, and the events it acts on.
    std::function<void(QPainter&, int Col, int Row, const QRect& Cell)> OnDrawCell;
    std::function<bool(int Col, int Row)> OnSelectCell;
    // The viewport changed size: the owner lays the cells out again.
    std::function<void()> OnResize;
    std::function<void()> OnMouseDown;
    std::function<void()> OnMouseUp;
    std::function<void()> OnKeyUp;
    std::function<void()> OnDblClick;
    std::function<void()> OnEnter;
    // Whether a drag may start now (checked once the mouse has moved far enough).
    std::function<bool()> OnCanStartDrag;
    // A drop from another grid: whether it would be taken, and taking it.
    std::function<bool(TBrowserGrid& Source)> OnDragOver;
    std::function<void(TBrowserGrid& Source)> OnDragDrop;

    // The MIME type of a drag between grids of this process.
    static const char* const kDragMimeType;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    void UpdateScrollBar();
    void ScrollToRow(int Row);
    TBrowserGrid* DragSource(const class QMimeData* Data) const;

    int FColCount = 1;
    int FRowCount = 1;
    int FColWidth = 64;
    int FRowHeight = 24;
    QColor FColor = Qt::white;
    TGridRect FSelection;
    QHash<const void*, QImage> FThumbnails;
    QPoint FPressPos;
    bool FDragArmed = false;
    int FWheelDelta = 0; // what a fine-stepped wheel has turned short of a whole notch
};
