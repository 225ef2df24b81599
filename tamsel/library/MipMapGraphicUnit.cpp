/*
 * Reads, writes and draws a mip texture: a 40-byte header (16-byte name, width, height, and four
 * level offsets counted from the header's start) followed by four flat levels, each half the size
 * of the one before. GetFlat makes a missing level on demand at the texture's size halved per
 * level, with the texture's palette, and the size setters resize all four levels. GetWidth,
 * GetHeight and Draw share one layout: level 0 first, then the visible smaller levels in a row
 * below it when the texture is at least as wide as tall, or in a column to its right otherwise,
 * with Spacing around and between them. The clipboard methods set WithClipboardPrefix while the
 * base class does the transfer; with the flag set, the stream methods also read or write a 16-byte
 * prefix of visibility flags and name bytes.
 */
#include "library/MipMapGraphicUnit.h"

#include "library/ListUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/ByteOrder.h"
#include "platform/Canvas.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Geometry.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cmath>
#include <limits>

TClipboardFormat CF_MIPMAPGRAPHIC = 0;

namespace {

// 16 name bytes, width and height, then four level offsets: 16 + 4 + 4 + 4 * 4.
constexpr std::int64_t kHeaderSize = 40;
// Four visibility bytes followed by the first 12 name bytes, as SaveToStream writes them.
constexpr std::int64_t kPrefixSize = 16;

// Round to the nearest integer, halves to the even neighbour; "Range check error" beyond 32 bits.
std::int32_t RoundHalfEven(double value) {
    const double r = std::nearbyint(value);
    // A NaN fails both comparisons, so it throws as well.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        throw ERangeError();
    return static_cast<std::int32_t>(r);
}

// Level sizes are the texture's halved Index times, rounding toward zero.
std::int32_t Halved(std::int32_t value, int times) {
    // For example, a width of 40 at level 3 gives 40 / 8 = 5.
    return value / (1 << times);
}

// Sets the flag for as long as the scope lives, and clears it when the scope ends, even if an
// exception ends it. On exit it sets false rather than the earlier value.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

void RegisterMipMapGraphicFormats() {
    CF_MIPMAPGRAPHIC = RegisterClipboardFormat("MipMap Graphic");
    TPicture::RegisterClipboardFormat(CF_MIPMAPGRAPHIC, GraphicClassOf<TMipMapGraphic>());
    TPicture::RegisterFileFormat("mip", "MipMap Graphic", GraphicClassOf<TMipMapGraphic>());
}

TMipMapGraphic::TMipMapGraphic() = default;

TMipMapGraphic::~TMipMapGraphic() {
    FreeSubMips();
}

std::unique_ptr<TGraphic> TMipMapGraphic::Create() const {
    return std::make_unique<TMipMapGraphic>();
}

void TMipMapGraphic::CheckIndex(int Index) {
    if (Index < 0 || Index > 3) throw EMipMapException("TMipMapGraphic error : Index out of range");
}

void TMipMapGraphic::FreeSubMips() {
    for (auto& level : FLevels)
        level.reset();
}

// For a 64x32 texture, a missing level 2 is made at 16x8. It is given the texture's palette only
// when one is already set.
TFlatGraphic& TMipMapGraphic::GetFlat(int Index) {
    CheckIndex(Index);
    auto& level = FLevels[static_cast<std::size_t>(Index)];
    if (!level) {
        auto flat = std::make_unique<TFlatGraphic>();
        flat->SetWidth(Halved(FWidth, Index));
        flat->SetHeight(Halved(FHeight, Index));
        if (FPalette != nullptr) flat->SetPalette256(FPalette);
        level = std::move(flat);
    }
    return *level;
}

void TMipMapGraphic::SetFlat(int Index, std::unique_ptr<TFlatGraphic>& Flat) {
    CheckIndex(Index);
    // A null Flat fails the same way as a wrongly sized one, before anything is moved.
    if (!Flat || Flat->GetHeight() != Halved(FHeight, Index) || Flat->GetWidth() != Halved(FWidth, Index))
        throw Exception("TMipMapGraphic.SetFlat error : Wrong size");
    // The getter can create the palette, so the new level gets the same palette as its siblings.
    Flat->SetPalette256(GetPalette256());
    FLevels[static_cast<std::size_t>(Index)] = std::move(Flat);
}

void TMipMapGraphic::SetSubMipVisible(int Index, bool Visible) {
    CheckIndex(Index);
    auto& flag = FVisible[static_cast<std::size_t>(Index)];
    if (flag == Visible) return;
    flag = Visible;
    Changed();
}

bool TMipMapGraphic::GetSubMipVisible(int Index) const {
    CheckIndex(Index);
    return FVisible[static_cast<std::size_t>(Index)];
}

void TMipMapGraphic::ShowFirstSubMipOnly() {
    const std::array<bool, 4> wanted{true, false, false, false};
    if (FVisible == wanted) return;
    FVisible = wanted;
    Changed();
}

void TMipMapGraphic::ShowAllSubMips() {
    FVisible = {true, true, true, true};
}

void TMipMapGraphic::SetWidth(std::int32_t Value) {
    if (Value == FWidth) return;
    // The sign test is needed because -8 % 8 is 0.
    if (Value % 8 != 0 || Value < 0)
        throw EMipMapException("TMipMapGraphic : Width : " + std::to_string(Value) + " not allowed");
    // The levels are resized before FWidth changes, so a level made here by GetFlat starts at the
    // old size and is then set to the new one.
    for (int i = 0; i < 4; ++i)
        GetFlat(i).SetWidth(Halved(Value, i));
    FWidth = Value;
    Changed();
}

void TMipMapGraphic::SetHeight(std::int32_t Value) {
    if (Value == FHeight) return;
    if (Value % 8 != 0 || Value < 0)
        throw EMipMapException("TMipMapGraphic : Height : " + std::to_string(Value) + " not allowed");
    for (int i = 0; i < 4; ++i)
        GetFlat(i).SetHeight(Halved(Value, i));
    FHeight = Value;
    Changed();
}

// Example: a 64x32 texture, Spacing 1, all levels visible, is wide, so the result is 2 + 64 = 66.
// The row of smaller levels is 32 + 16 + 8 plus 2 gaps, which is not counted once level 0 is
// visible.
std::int32_t TMipMapGraphic::GetWidth() {
    const std::int32_t s = Spacing;
    std::int32_t w = 2 * s;
    if (IsWide()) {
        if (FVisible[0]) return CheckedAdd(w, GetFlat(0).GetWidth());
        for (int i = 1; i < 4; ++i)
            if (FVisible[static_cast<std::size_t>(i)])
                w = CheckedAdd(w, CheckedAdd(s, GetFlat(i).GetWidth()));
        // The last visible level adds a gap that the margin already covers, so one s is taken off.
        return w > 2 * s ? w - s : w;
    }
    if (FVisible[0]) w = CheckedAdd(w, GetFlat(0).GetWidth());
    for (int i = 1; i < 4; ++i)
        if (FVisible[static_cast<std::size_t>(i)]) return CheckedAdd(w, CheckedAdd(s, GetFlat(i).GetWidth()));
    return w;
}

std::int32_t TMipMapGraphic::GetHeight() {
    const std::int32_t s = Spacing;
    std::int32_t h = 2 * s;
    if (!IsWide()) {
        // This mirrors GetWidth with the axes swapped. For the 64x32 example the height takes the
        // other branch: 2 + 32, then 1 + 16 for level 1 (the tallest in the row), giving 51.
        if (FVisible[0]) return CheckedAdd(h, GetFlat(0).GetHeight());
        for (int i = 1; i < 4; ++i)
            if (FVisible[static_cast<std::size_t>(i)])
                h = CheckedAdd(h, CheckedAdd(s, GetFlat(i).GetHeight()));
        return h > 2 * s ? h - s : h;
    }
    if (FVisible[0]) h = CheckedAdd(h, GetFlat(0).GetHeight());
    for (int i = 1; i < 4; ++i)
        if (FVisible[static_cast<std::size_t>(i)])
            return CheckedAdd(h, CheckedAdd(s, GetFlat(i).GetHeight()));
    return h;
}

// Asking about a missing level creates it, so this call can allocate all four levels.
bool TMipMapGraphic::GetEmpty() {
    for (int i = 0; i < 4; ++i)
        if (!GetFlat(i).GetEmpty()) return false;
    return true;
}

void TMipMapGraphic::SetPalette256(TMy256Palette* Palette) {
    if (Palette == FPalette) return;
    for (int i = 0; i < 4; ++i)
        GetFlat(i).SetPalette256(Palette);
    TSubFlatGraphic::SetPalette256(Palette);
}

TMy256Palette* TMipMapGraphic::GetPalette256() {
    if (FPalette == nullptr) {
        // The base class getter is left to fill FPalette; whatever it sets is then given to every
        // level.
        TSubFlatGraphic::GetPalette256();
        for (int i = 0; i < 4; ++i)
            GetFlat(i).SetPalette256(FPalette);
    }
    return FPalette;
}

TBitmap& TMipMapGraphic::GetBitMaps(int Index) {
    return GetFlat(Index).GetBitmap();
}

void TMipMapGraphic::SetBitMaps(int Index, const TBitmap& Bitmap) {
    CheckIndex(Index);
    const std::int32_t w = Halved(FWidth, Index);
    const std::int32_t h = Halved(FHeight, Index);
    if (Bitmap.Width() != w || Bitmap.Height() != h)
        throw EMipMapException("TMipMapGraphic.SetBitMaps error : excpected (" + std::to_string(w) + "," +
                               std::to_string(h) + ") but bitmap was (" + std::to_string(Bitmap.Width()) +
                               "," + std::to_string(Bitmap.Height()) + ").");
    GetFlat(Index).SetBitmap(Bitmap);
    Changed();
}

int TMipMapGraphic::ResampleSource() const {
    // A texture made around a picture given as one of its smaller levels has blank levels above it: the
    // levels below are made from the largest one that holds pixels, which stays as it is.
    for (int i = 0; i < 4; ++i)
        if (const auto& level = FLevels[static_cast<std::size_t>(i)]; level && level->PixelData() != nullptr)
            return i;
    return 0;
}

// Levels at and above the source are left alone. Each lower level is redrawn from the source as a
// whole, not from the level just above it.
void TMipMapGraphic::ResampleSubMips() {
    const int source = ResampleSource();
    for (int i = source + 1; i < 4; ++i) {
        TBitmap temporary(Halved(FWidth, i), Halved(FHeight, i));
        TBitmapCanvas canvas(temporary);
        canvas.StretchDraw(TRect{0, 0, temporary.Width(), temporary.Height()}, GetBitMaps(source));
        GetFlat(i).SetBitmap(temporary);
    }
}

void TMipMapGraphic::SetTextureName(const std::string& Name) {
    FTextureName.fill(0);
    for (std::size_t i = 0; i < Name.size() && i < FTextureName.size(); ++i)
        FTextureName[i] = static_cast<std::uint8_t>(Name[i] == ' ' ? '_' : Name[i]);
}

void TMipMapGraphic::SetTextureNameBytes(const std::string& Name) {
    FTextureName.fill(0);
    std::copy_n(Name.begin(), std::min(Name.size(), FTextureName.size()), FTextureName.begin());
}

void TMipMapGraphic::Assign(const TPersistent* Source) {
    // The fields are copied directly, without the setters, so levels created by GetFlat below
    // already have the source's sizes. Levels the source lacks keep what this texture had.
    const auto* source = dynamic_cast<const TMipMapGraphic*>(Source);
    if (source != nullptr && source != this) {
        FWidth = source->FWidth;
        FHeight = source->FHeight;
        Spacing = source->Spacing;
        FTextureName = source->FTextureName;
        FVisible = source->FVisible;
        for (int i = 0; i < 4; ++i)
            if (const auto& level = source->FLevels[static_cast<std::size_t>(i)])
                GetFlat(i).Assign(level.get());
    }
    TSubFlatGraphic::Assign(Source);
}

void TMipMapGraphic::Draw(TCanvas& ACanvas, const TRect& Rect) {
    // The scale maps the whole layout from GetWidth and GetHeight onto Rect; level sizes and
    // spacing are each rounded separately.
    const double sx = static_cast<double>(RectWidth(Rect)) / GetWidth();
    const double sy = static_cast<double>(RectHeight(Rect)) / GetHeight();
    std::int32_t w = RoundHalfEven(GetFlat(0).GetWidth() * sx);
    std::int32_t h = RoundHalfEven(GetFlat(0).GetHeight() * sy);
    const std::int32_t mx = RoundHalfEven(Spacing * sx);
    const std::int32_t my = RoundHalfEven(Spacing * sy);
    std::int32_t x = CheckedAdd(Rect.Left, mx);
    std::int32_t y = CheckedAdd(Rect.Top, my);
    const bool wide = IsWide();
    if (FVisible[0]) {
        GetFlat(0).Draw(ACanvas, TRect{x, y, CheckedAdd(x, w), CheckedAdd(y, h)});
        if (wide)
            y = CheckedAdd(y, CheckedAdd(h, my));
        else
            x = CheckedAdd(x, CheckedAdd(w, mx));
    }
    for (int i = 1; i < 4; ++i) {
        // The size halves at every index, even for hidden levels, so each drawn level keeps its
        // own level's proportion; with integer halving, 33 becomes 16, 8, 4.
        w /= 2;
        h /= 2;
        if (!FVisible[static_cast<std::size_t>(i)]) continue;
        GetFlat(i).Draw(ACanvas, TRect{x, y, CheckedAdd(x, w), CheckedAdd(y, h)});
        if (wide)
            x = CheckedAdd(x, CheckedAdd(w, mx));
        else
            y = CheckedAdd(y, CheckedAdd(h, my));
    }
}

void TMipMapGraphic::LoadFromStream(TStream& Stream) {
    FreeSubMips();
    try {
        if (WithClipboardPrefix) {
            std::uint8_t prefix[kPrefixSize];
            // Only the four visibility bytes are used; the name comes from the header that
            // follows.
            if (Stream.Read(prefix, sizeof prefix) != sizeof prefix)
                throw Exception(
                    "TMipMapGraphic.LoadFromStream error : Stream ends inside the clipboard prefix.");
            for (std::size_t i = 0; i < 4; ++i)
                FVisible[i] = prefix[i] != 0;
        }
        const std::int64_t start = Stream.Position();
        std::uint8_t header[kHeaderSize];
        if (Stream.Read(header, sizeof header) != sizeof header)
            throw Exception("TMipMapGraphic.LoadFromStream error : Stream ends inside the mip header.");
        std::copy(header, header + 16, FTextureName.begin());
        // The setters throw on a size that is not a non-negative multiple of 8. They also resize
        // the levels just made by GetFlat.
        SetWidth(GetLE32(header + 16));
        SetHeight(GetLE32(header + 20));
        for (int i = 0; i < 4; ++i) {
            const std::int32_t offset = GetLE32(header + 24 + std::ptrdiff_t{4} * i);
            TFlatGraphic& level = GetFlat(i);
            // Offsets are followed as they are, but a level of no pixels that starts inside the header means
            // the record is no mip texture (a raw picture of zeros reads so): loading it as an empty texture
            // would throw its bytes away on the next save. A header-only texture of some size still fails on
            // its missing pixels.
            const bool noPixels = level.GetWidth() <= 0 || level.GetHeight() <= 0;
            if (offset < 0 || (offset < kHeaderSize && noPixels))
                throw Exception("TMipMapGraphic.LoadFromStream error : Level " + std::to_string(i) +
                                " offset " + std::to_string(offset) + " lies inside the mip header.");
            // Offsets count from the header's start, not from the prefix.
            Stream.SetPosition(start + offset);
            level.SetPalette256(FPalette);
            level.LoadFromStream(Stream);
        }
    } catch (...) {
        FreeSubMips();
        throw;
    }
    Changed();
}

void TMipMapGraphic::SaveToStream(TStream& Stream) {
    if (WithClipboardPrefix) {
        std::uint8_t prefix[kPrefixSize];
        for (std::size_t i = 0; i < 4; ++i)
            prefix[i] = FVisible[i] ? 1 : 0;
        std::copy(FTextureName.begin(), FTextureName.begin() + 12, prefix + 4);
        Stream.WriteBuffer(prefix, sizeof prefix);
    }
    const std::int64_t start = Stream.Position();
    // The four offsets stay zero here and are filled in as each level is written.
    std::uint8_t header[kHeaderSize] = {};
    std::copy(FTextureName.begin(), FTextureName.end(), header);
    PutLE32(header + 16, FWidth);
    PutLE32(header + 20, FHeight);
    Stream.WriteBuffer(header, sizeof header);
    for (int i = 0; i < 4; ++i) {
        PutLE32(header + 24 + std::ptrdiff_t{4} * i, RangeCast<std::int32_t>(Stream.Position() - start));
        GetFlat(i).WriteRecord(Stream, false);
    }
    const std::int64_t end = Stream.Position();
    // The real offsets are known only now, so the header's offset field is written again and the
    // stream is put back at the end of the record.
    Stream.SetPosition(start + 24);
    Stream.WriteBuffer(header + 24, 16);
    Stream.SetPosition(end);
}

void TMipMapGraphic::SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                                           TClipboardPalette& APalette) {
    {
        // Only the base class's save runs with the prefix; the flag is cleared before AFormat is
        // overwritten with this class's format.
        TFlagScope prefix(WithClipboardPrefix);
        TSubFlatGraphic::SaveToClipboardFormat(AFormat, AData, APalette);
    }
    AFormat = CF_MIPMAPGRAPHIC;
}

void TMipMapGraphic::LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                             const TClipboardPalette& APalette) {
    // Format 0 is refused even when CF_MIPMAPGRAPHIC is still 0, so a load before
    // RegisterMipMapGraphicFormats always fails.
    if (AFormat != CF_MIPMAPGRAPHIC || AFormat == 0) throw EInvalidGraphic("Unsupported clipboard format");
    TFlagScope prefix(WithClipboardPrefix);
    // The base class is handed its own format id, so it accepts data that was checked above as
    // this class's format.
    TSubFlatGraphic::LoadFromClipboardFormat(CF_SUBFLATGRAPHIC, AData, APalette);
}
