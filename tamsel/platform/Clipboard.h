#pragma once

#include "platform/PaletteHandle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TGraphic;

using TClipboardFormat = std::uint16_t;
// A block of clipboard data; none is an empty pointer. Blocks are shared, never changed once made.
using TClipboardData = std::shared_ptr<const std::vector<std::uint8_t>>;
using TClipboardPalette = HPALETTE;

// The window system's standard bitmap format id.
constexpr TClipboardFormat CF_BITMAP = 2;

// The window system's table of registered format names: the same name (any case) always gives the same
// id, ids from 0xC000 up. Returns 0 for an empty name.
TClipboardFormat RegisterClipboardFormat(const std::string& Name);
// The name a registered id was made from, or empty.
std::string GetClipboardFormatName(TClipboardFormat Format);

// The clipboard: data blocks by format and one optional palette. Used on the one GUI thread only; the
// application puts it on the desktop's clipboard, tests use TMemoryClipboard.
class TClipboard {
public:
    virtual ~TClipboard() = default;

    virtual void Clear() = 0;
    virtual bool HasFormat(TClipboardFormat Format) = 0;
    // The block held for the format, or none.
    virtual TClipboardData GetAsHandle(TClipboardFormat Format) = 0;
    // Adds the block to what the clipboard holds; the clipboard takes it over.
    virtual void SetAsHandle(TClipboardFormat Format, TClipboardData Data) = 0;
    virtual TClipboardPalette GetPalette() = 0;
    virtual void SetPalette(TClipboardPalette Palette) = 0;

    // Replaces the content with the graphic in its own format, and its palette when it gives one.
    void Assign(TGraphic& Graphic);
};

// A clipboard in memory, for tests and for a program that runs without a desktop.
class TMemoryClipboard final : public TClipboard {
public:
    void Clear() override;
    bool HasFormat(TClipboardFormat Format) override;
    TClipboardData GetAsHandle(TClipboardFormat Format) override;
    void SetAsHandle(TClipboardFormat Format, TClipboardData Data) override;
    TClipboardPalette GetPalette() override;
    void SetPalette(TClipboardPalette Palette) override;

private:
    std::map<TClipboardFormat, TClipboardData> FData;
    TClipboardPalette FPalette{};
};
