/*
 * A dialog base that records the kind, size and id of an item to be created. Each setter stores
 * only a changed value and then calls SetModified(true), so Modified becomes true on a real change
 * and never returns to false by itself.
 */
#include "app/SubCreateGraphicForm.h"

TFormSubCreateGraphic::TFormSubCreateGraphic(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("Create Graphic");
}

void TFormSubCreateGraphic::SetItemWidth(std::int32_t Value) {
    if (Value == ItemWidth) return;
    ItemWidth = Value;
    SetModified(true);
}

void TFormSubCreateGraphic::SetItemHeight(std::int32_t Value) {
    if (Value == ItemHeight) return;
    ItemHeight = Value;
    SetModified(true);
}

void TFormSubCreateGraphic::SetItemKind(std::uint8_t Value) {
    if (Value == ItemKind) return;
    ItemKind = Value;
    SetModified(true);
}

void TFormSubCreateGraphic::SetItemId(const QString& Value) {
    if (Value == ItemId) return;
    ItemId = Value;
    SetModified(true);
}

void TFormSubCreateGraphic::SetModified(bool Value) {
    if (Value != Modified) Modified = Value;
}
