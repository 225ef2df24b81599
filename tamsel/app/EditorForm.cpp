#include "app/EditorForm.h"

#include "library/FlatGraphicUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "platform/Exceptions.h"

#include <QCloseEvent>
#include <QPainter>

std::array<bool, 8> EditorToolBarFlags(const TEditorCommands& Enabled) {
    return {Enabled.Has(ecCopyGraphic), Enabled.Has(ecEditPaste),   Enabled.Has(ecEditLoad),
            Enabled.Has(ecEditSaveAs),  Enabled.Has(ecViewZoomIn),  Enabled.Has(ecViewZoomOut),
            Enabled.Has(ecViewTiled),   Enabled.Has(ecEditResample)};
}

TEditorPaintBox::TEditorPaintBox(TfEditorForm& Editor, QWidget* Parent) : QWidget(Parent), FEditor(Editor) {}
void TEditorPaintBox::PaintRegion(QPainter&, const QRect&) {}
void TEditorPaintBox::paintEvent(QPaintEvent*) {}
void TEditorPaintBox::contextMenuEvent(QContextMenuEvent*) {}

TfEditorForm::TfEditorForm(TFormBrowser* Owner, QWidget* Parent) : TMdiChildForm(Parent), FOwner(Owner) {}
TfEditorForm::~TfEditorForm() = default;
TFormBrowser* TfEditorForm::OwnerBrowser() const { return FOwner; }
QList<QMenu*> TfEditorForm::MenusOfGroup(int) const { return {}; }
void TfEditorForm::SetPalette(TMy256Palette*) {}
void TfEditorForm::SetLibName(const QString& Caption) { FLibName = Caption; }
void TfEditorForm::SetItemName(const QString& Name) { FItemName = Name; }
void TfEditorForm::SetMyGraphic(std::unique_ptr<TSubFlatGraphic> Graphic) { FMyGraphic = std::move(Graphic); }
TSubFlatGraphic& TfEditorForm::GetMyGraphic() const {
    if (!FMyGraphic) throw Exception("TfEditorForm.GetMyGraphic called, no internal graphic");
    return *FMyGraphic;
}
void TfEditorForm::SetReadOnly(bool Value) { FReadOnly = Value; }
void TfEditorForm::SetModified(bool Value) { FModified = Value; }
void TfEditorForm::SetZoomRate(std::int32_t Rate) { FZoom = Rate; }
void TfEditorForm::UpdateView() {}
TBitmap& TfEditorForm::ReturnLargestVisibleBitMap() {
    throw Exception("TfEditorForm.ReturnLargestVisibleBitMap error : unknown format!?");
}
bool TfEditorForm::Tiled() const { return false; }
bool TfEditorForm::PasteFlatIntoMipMap(std::unique_ptr<TFlatGraphic>&) { return false; }
bool TfEditorForm::PasteMipMapIntoFlat(std::unique_ptr<TMipMapGraphic>&) { return false; }
bool TfEditorForm::FormCloseQuery() { return true; }
void TfEditorForm::CopyGraphicClick() {}
void TfEditorForm::CopyBitmapClick() {}
void TfEditorForm::EditPasteClick() {}
void TfEditorForm::EditLoadClick() {}
void TfEditorForm::EditSaveAsClick() {}
void TfEditorForm::EditUpdateClick() {}
void TfEditorForm::EditResampleClick() {}
void TfEditorForm::ViewZoomInClick() {}
void TfEditorForm::ViewZoomOutClick() {}
void TfEditorForm::ViewTiledClick() {}
void TfEditorForm::ViewRefreshClick() {}
void TfEditorForm::FileCloseClick() { close(); }
void TfEditorForm::UpdatePasteCommand() {}
void TfEditorForm::UpdateToolBarState() {}
void TfEditorForm::FormActivate() {}
void TfEditorForm::closeEvent(QCloseEvent* Event) { Event->accept(); }
void TfEditorForm::showEvent(QShowEvent*) {}
