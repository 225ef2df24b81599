#pragma once

#include "platform/Graphic.h"

#include <cstdint>
#include <memory>

class TBitmap;
class TMemoryStream;
class TMy256Palette;

// Clipboard format ids of the flat pictures, 0 until RegisterFlatGraphicFormats has run.
extern TClipboardFormat CF_SUBFLATGRAPHIC;
extern TClipboardFormat CF_FLATGRAPHIC;
extern TClipboardFormat CF_FLATSIZEGRAPHIC;

// Registers the clipboard formats "Sub Flat Graphic", "Flat Graphic" and "Flat Size Graphic", the two picture
// classes with the picture registry and the extension "lmp". Run once at start-up; running it again changes
// nothing.
void RegisterFlatGraphicFormats();

// Base of the tool's graphics: width, height, the size-header flag and one reference to a shared palette. It
// carries a graphic through the clipboard as the graphic's stream form.
class TSubFlatGraphic : public TGraphic {
public:
    ~TSubFlatGraphic() override;
    std::string_view ClassName() const override { return "TSubFlatGraphic"; }

    // From any graphic of the family: width, height and the shared palette, then a change signal.
    void Assign(const TPersistent* Source) override;
    std::int32_t GetHeight() override { return FHeight; }
    std::int32_t GetWidth() override { return FWidth; }
    void SetHeight(std::int32_t Value) override;
    void SetWidth(std::int32_t Value) override;
    // Takes only the "Sub Flat Graphic" id; fails with EInvalidGraphic "Unsupported clipboard format". A
    // clipboard palette becomes a new palette of this graphic's own; the one held before is not changed.
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                 const TClipboardPalette& APalette) override;
    void SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                               TClipboardPalette& APalette) override;

    // Holds Palette (which may be none) by one reference of its own, releasing the one held before.
    virtual void SetPalette256(TMy256Palette* Palette);
    // The palette held; without one, a new default palette is made and held. Never none.
    virtual TMy256Palette* GetPalette256();
    void ReleasePalette256();
    bool HoldsPalette() const { return FPalette != nullptr; }

    // The stream form starts with width and height.
    bool WithSizeHeader = false;

protected:
    TSubFlatGraphic() = default;

    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    TMy256Palette* FPalette = nullptr; // one reference held
};

// The console picture: palette indices without a size header, so its size is set before it is read.
class TFlatGraphic : public TSubFlatGraphic {
public:
    TFlatGraphic();
    ~TFlatGraphic() override;
    std::string_view ClassName() const override { return "TFlatGraphic"; }

    // From a flat picture: bitmap cache, pixels, size and palette. From another graphic of the family:
    // size and palette only.
    void Assign(const TPersistent* Source) override;
    std::unique_ptr<TGraphic> Create() const override;
    void Draw(TCanvas& ACanvas, const TRect& Rect) override;
    bool GetEmpty() override;
    // A new size drops pixels and bitmap cache.
    void SetHeight(std::int32_t Value) override;
    void SetWidth(std::int32_t Value) override;
    // Reads width × height pixel bytes (after the size header when there is one). Fails with "TFlatGraphic.
    // LoadFromStream error : Stream to small." when fewer remain, "Integer overflow" for a size whose
    // product does not fit, and refuses a negative size or a stream that ends inside the size header.
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                 const TClipboardPalette& APalette) override;
    void SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                               TClipboardPalette& APalette) override;
    void SetPalette256(TMy256Palette* Palette) override;

    // The picture as an 8-bit bitmap through the palette, built when first asked for and kept until size,
    // palette or pixels change. The graphic owns it.
    virtual TBitmap& GetBitmap();
    // Takes size and pixels from a bitmap, each pixel mapped to the nearest palette colour; a bitmap with a
    // palette first gives its colours to this graphic's palette. Shows the bitmap as given until
    // FreeBitmapCache.
    virtual void SetBitmap(const TBitmap& Bitmap);

    void FreeBitmapCache();
    void FreeData();
    // Width × height palette indices, rows from the top; none before the picture has pixels.
    const TMemoryStream* PixelData() const { return FData.get(); }
    // Writes the record: the size header when asked for, the pixels (or filler bytes of 1 without pixels),
    // then pad bytes up to a multiple of 4 counted from where the record starts.
    void WriteRecord(TStream& Stream, bool WithHeader);

protected:
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TMemoryStream> FData;
};

// The picture whose stream form starts with its width and height (".lmp" files, WAD2 entries of type 'B').
class TFlatSizeGraphic : public TFlatGraphic {
public:
    TFlatSizeGraphic();
    std::string_view ClassName() const override { return "TFlatSizeGraphic"; }

    std::unique_ptr<TGraphic> Create() const override;
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                 const TClipboardPalette& APalette) override;
    void SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                               TClipboardPalette& APalette) override;
};
