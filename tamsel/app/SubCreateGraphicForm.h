#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

// Base of the "Create Item" dialog: the kind, size and id of an item to be created, and whether any of them
// was changed through its setter.
class TFormSubCreateGraphic : public QDialog {
    Q_OBJECT

public:
    explicit TFormSubCreateGraphic(QWidget* Parent = nullptr);

    bool Modified = false;
    std::int32_t ItemHeight = 0;
    std::int32_t ItemWidth = 0;
    std::uint8_t ItemKind = 0; // 0 flat graphic, 1 console graphic, 2 MipMap texture
    QString ItemId;

    virtual void SetItemWidth(std::int32_t Value);
    virtual void SetItemHeight(std::int32_t Value);
    virtual void SetItemKind(std::uint8_t Value);
    virtual void SetItemId(const QString& Value);
    virtual void SetModified(bool Value);
};
