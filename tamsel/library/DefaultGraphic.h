#pragma once

#include "library/FlatGraphicUnit.h"

#include <memory>
#include <string>

// Builds one of the program's placeholder pictures, "Unknown" or "Broken" (any case): 64 × 64 pixels in
// the standard 16 colours. Fails for any other name.
std::unique_ptr<TBitmap> LoadBitmapResource(const std::string& Name);

// A graphic that shows a fixed bitmap and stands in where an entry's graphic cannot be shown. It accepts any
// stream without reading it; it is never saved, tested for emptiness or copied.
class TStaticFlatGraphic : public TSubFlatGraphic {
public:
    TStaticFlatGraphic();
    ~TStaticFlatGraphic() override;
    std::string_view ClassName() const override { return "TStaticFlatGraphic"; }

    std::unique_ptr<TGraphic> Create() const override;
    void Draw(TCanvas& ACanvas, const TRect& Rect) override;
    // Always false: a placeholder always has its picture.
    bool GetEmpty() override { return false; }
    void LoadFromStream(TStream& Stream) override;
    // A placeholder holds none of the entry's data, so writing it would lose that data: these fail.
    void SaveToStream(TStream& Stream) override;
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                 const TClipboardPalette& APalette) override;
    void SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                               TClipboardPalette& APalette) override;

    const TBitmap& Bitmap() const { return *FBitmap; }

protected:
    void LoadResource(const std::string& Name);

    std::unique_ptr<TBitmap> FBitmap;
};

// Shown for a library entry whose type the tool does not handle.
class TUnknownGraphic : public TStaticFlatGraphic {
public:
    TUnknownGraphic();
    std::string_view ClassName() const override { return "TUnknownGraphic"; }
    std::unique_ptr<TGraphic> Create() const override;
};

// Shown for a library entry whose graphic fails to load.
class TBrokenGraphic : public TStaticFlatGraphic {
public:
    TBrokenGraphic();
    std::string_view ClassName() const override { return "TBrokenGraphic"; }
    std::unique_ptr<TGraphic> Create() const override;
};
