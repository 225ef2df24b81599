/*
 * Shows a palette as a picture: Draw paints its 256 colours as a 16 by 16 grid, and loading and
 * saving go straight to the graphic's palette. On the clipboard the base class's data travels
 * under this class's own format id. RegisterPaletteGraphicFormats must run first, since until then
 * CF_PALETTEGRAPHIC is 0.
 */
#include "library/PaletteGraphicUnit.h"

#include "library/PaletteUnit.h"
#include "platform/Canvas.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/Picture.h"

TClipboardFormat CF_PALETTEGRAPHIC = 0;

void RegisterPaletteGraphicFormats() {
    // The id is stored before the class is registered under it, so the registry is never given the
    // unset 0.
    CF_PALETTEGRAPHIC = RegisterClipboardFormat("Palette Graphic");
    TPicture::RegisterClipboardFormat(CF_PALETTEGRAPHIC, GraphicClassOf<TPaletteGraphic>());
}

TPaletteGraphic::TPaletteGraphic() {
    FWidth = 128;
    FHeight = 128;
}

std::unique_ptr<TGraphic> TPaletteGraphic::Create() const {
    return std::make_unique<TPaletteGraphic>();
}

void TPaletteGraphic::Draw(TCanvas& ACanvas, const TRect& Rect) {
    // A cell is a sixteenth of the rectangle, rounded down. A 128-wide rectangle gives 8, so
    // column 3 spans Left + 24 to Left + 32; with 130 the last 2 pixels are left unpainted.
    const std::int32_t cw = CheckRange(CheckedSub(Rect.Right, Rect.Left) / 16, 0, 255);
    const std::int32_t ch = CheckRange(CheckedSub(Rect.Bottom, Rect.Top) / 16, 0, 255);
    TMy256Palette& palette = *GetPalette256();
    const TColor saved = ACanvas.BrushColor();
    for (std::int32_t x = 0; x < 16; ++x)
        for (std::int32_t y = 0; y < 16; ++y) {
            // Index y * 16 + x runs consecutive entries along a row: row 2, column 3 is entry 35.
            ACanvas.SetBrushColor(palette.GetColor(static_cast<std::uint8_t>(y * 16 + x)));
            ACanvas.FillRect(TRect{CheckedAdd(Rect.Left, x * cw), CheckedAdd(Rect.Top, y * ch),
                                   CheckedAdd(Rect.Left, (x + 1) * cw), CheckedAdd(Rect.Top, (y + 1) * ch)});
        }
    ACanvas.SetBrushColor(saved);
}

void TPaletteGraphic::LoadFromStream(TStream& Stream) {
    // The palette is made before the old one is released, so a failed allocation leaves the
    // graphic as it was. It is attached before reading, so after a failed read the graphic holds a
    // palette of default entries.
    auto* palette = new TMy256Palette(); // its first reference is this graphic's
    ReleasePalette256();
    FPalette = palette;
    FPalette->LoadFromStream(Stream);
}

void TPaletteGraphic::SaveToStream(TStream& Stream) {
    GetPalette256()->SaveToStream(Stream);
}

void TPaletteGraphic::SetSaveFormat(std::uint8_t Format) {
    GetPalette256()->SaveFormat = Format;
}

void TPaletteGraphic::SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                                            TClipboardPalette& APalette) {
    TSubFlatGraphic::SaveToClipboardFormat(AFormat, AData, APalette);
    AFormat = CF_PALETTEGRAPHIC;
}

void TPaletteGraphic::LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                              const TClipboardPalette& APalette) {
    // The second test matters before registration: then CF_PALETTEGRAPHIC is 0, and a format of 0
    // would otherwise pass.
    if (AFormat != CF_PALETTEGRAPHIC || AFormat == 0) throw EInvalidGraphic("Unsupported clipboard format");
    TSubFlatGraphic::LoadFromClipboardFormat(CF_SUBFLATGRAPHIC, AData, APalette);
}
