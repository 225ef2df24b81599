#pragma once

#include "library/FlatGraphicUnit.h"

#include <cstdint>
#include <memory>

// Clipboard format id of "Palette Graphic", 0 until RegisterPaletteGraphicFormats has run.
extern TClipboardFormat CF_PALETTEGRAPHIC;

// Registers the clipboard format "Palette Graphic" and the palette graphic class with the picture registry.
// Run once at start-up, after the flat picture and mip texture registrations.
void RegisterPaletteGraphicFormats();

// A palette item shown as a picture: its stream form is a palette file, and it draws the 256 colours as a
// grid of 16 by 16 cells. Width and height (128 × 128 at first) only give the size users draw it at.
class TPaletteGraphic : public TSubFlatGraphic {
public:
    TPaletteGraphic();
    std::string_view ClassName() const override { return "TPaletteGraphic"; }

    std::unique_ptr<TGraphic> Create() const override;
    // Fails with "Range check error" when a cell would be wider or higher than 255 pixels, or negative.
    void Draw(TCanvas& ACanvas, const TRect& Rect) override;
    bool GetEmpty() override { return !HoldsPalette(); }
    // A new palette, held by this graphic alone, reads itself from the stream (raw or "JASC-PAL" text form).
    void LoadFromStream(TStream& Stream) override;
    // The palette writes itself in its save format.
    void SaveToStream(TStream& Stream) override;
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                 const TClipboardPalette& APalette) override;
    void SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                               TClipboardPalette& APalette) override;

    // 0 the text form, 1 the raw form.
    void SetSaveFormat(std::uint8_t Format);
};
