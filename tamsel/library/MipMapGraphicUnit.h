#pragma once

#include "library/FlatGraphicUnit.h"
#include "platform/Exceptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Index, size and bitmap-size errors of a mip texture.
class EMipMapException : public Exception {
    using Exception::Exception;
};

// Clipboard format id of "MipMap Graphic", 0 until RegisterMipMapGraphicFormats has run.
extern TClipboardFormat CF_MIPMAPGRAPHIC;

// Registers the clipboard format "MipMap Graphic", the mip texture class with the picture registry and the
// extension "mip". Run once at start-up, after RegisterFlatGraphicFormats.
void RegisterMipMapGraphicFormats();

// A named 8-bit texture with three smaller versions of itself, each half the size of the one before. It reads
// and writes the game's mip texture record and draws its visible levels side by side; as a graphic its width
// and height are those of that drawing, the texture's own size is level 0's.
class TMipMapGraphic : public TSubFlatGraphic {
public:
    TMipMapGraphic();
    ~TMipMapGraphic() override;
    std::string_view ClassName() const override { return "TMipMapGraphic"; }

    void Assign(const TPersistent* Source) override;
    std::unique_ptr<TGraphic> Create() const override;
    void Draw(TCanvas& ACanvas, const TRect& Rect) override;
    bool GetEmpty() override;
    std::int32_t GetHeight() override;
    std::int32_t GetWidth() override;
    // Only multiples of 8 that are not negative; EMipMapException otherwise, and nothing changes.
    void SetHeight(std::int32_t Value) override;
    void SetWidth(std::int32_t Value) override;
    // Reads a mip texture record (after the clipboard prefix during a clipboard operation). A stream that
    // ends inside the prefix or the header, a bad size, or a level outside the stream fails the load and
    // leaves no levels.
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                 const TClipboardPalette& APalette) override;
    void SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                               TClipboardPalette& APalette) override;
    void SetPalette256(TMy256Palette* Palette) override;
    TMy256Palette* GetPalette256() override;

    // Level Index (0 to 3), made now when missing; the texture owns it.
    TFlatGraphic& GetFlat(int Index);
    // Flat becomes level Index when its size is the level's; on "TMipMapGraphic.SetFlat error : Wrong size"
    // Flat stays the caller's.
    void SetFlat(int Index, std::unique_ptr<TFlatGraphic>& Flat);
    void FreeSubMips();
    void SetSubMipVisible(int Index, bool Visible);
    bool GetSubMipVisible(int Index) const;
    void ShowFirstSubMipOnly();
    void ShowAllSubMips();
    bool IsWide() const { return FWidth >= FHeight; }
    TBitmap& GetBitMaps(int Index);
    // The bitmap must measure exactly level Index's size.
    void SetBitMaps(int Index, const TBitmap& Bitmap);
    // Rebuilds the levels below ResampleSource from it, keeping the top-left pixel of each block.
    void ResampleSubMips();
    // The level ResampleSubMips takes as its source: the largest that holds pixels (level 0 unless it is
    // blank, in a texture made around a picture given as one of its smaller levels).
    int ResampleSource() const;
    // The first 16 characters of Name, blanks turned into "_", then zero bytes.
    void SetTextureName(const std::string& Name);
    // The first 16 bytes of Name as they are, then zero bytes: a library item's own name, blanks and all.
    void SetTextureNameBytes(const std::string& Name);
    const std::array<std::uint8_t, 16>& TextureName() const { return FTextureName; }

    bool WithClipboardPrefix = false;
    std::int32_t Spacing = 1;

private:
    static void CheckIndex(int Index);

    std::array<std::unique_ptr<TFlatGraphic>, 4> FLevels;
    std::array<bool, 4> FVisible{true, true, true, true};
    std::array<std::uint8_t, 16> FTextureName{};
};
