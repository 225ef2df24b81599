/*
 * Implements the palette-indexed flat pictures. TSubFlatGraphic keeps the size and one reference
 * to a shared 256-colour palette. TFlatGraphic adds the raw index bytes (FData) and a bitmap built
 * from them on demand (FBitmap). TFlatSizeGraphic always reads and writes an 8-byte width and
 * height header. The pixel bytes are what gets saved; the bitmap is a cache that is dropped
 * whenever size, palette or pixels change. Clipboard transfer goes through SaveToStream and
 * LoadFromStream into a byte vector, with each subclass swapping in its own format id and turning
 * the size header on for the call.
 */
#include "library/FlatGraphicUnit.h"

#include "library/ListUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/ByteOrder.h"
#include "platform/Canvas.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

TClipboardFormat CF_SUBFLATGRAPHIC = 0;
TClipboardFormat CF_FLATGRAPHIC = 0;
TClipboardFormat CF_FLATSIZEGRAPHIC = 0;

namespace {

// Writes count bytes of one value without making a buffer of count bytes.
void WriteRepeated(TStream& Stream, std::uint8_t value, std::int64_t count) {
    // One 4096-byte block is written as often as needed: a count of 10000 writes 4096, 4096, then
    // 1808 bytes, and a count of 0 or less writes nothing.
    std::array<std::uint8_t, 4096> block;
    block.fill(value);
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, block.size()));
        Stream.WriteBuffer(block.data(), n);
        count -= static_cast<std::int64_t>(n);
    }
}

// Sets a flag for the length of one call, and clears it however the call ends.
class TFlagScope {
public:
    // On leaving, the flag is set to `after`, not back to what it was before the scope, so a
    // caller that needs another value afterwards must set it again.
    TFlagScope(bool& flag, bool during, bool after) : FFlag(flag), FAfter(after) { FFlag = during; }
    ~TFlagScope() { FFlag = FAfter; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FAfter;
};

} // namespace

// Each call registers the three names again. The size-header class is registered for both the
// "Flat Size Graphic" id and the "lmp" extension, and the headerless class for the "Flat Graphic"
// id.
void RegisterFlatGraphicFormats() {
    CF_SUBFLATGRAPHIC = RegisterClipboardFormat("Sub Flat Graphic");
    CF_FLATGRAPHIC = RegisterClipboardFormat("Flat Graphic");
    CF_FLATSIZEGRAPHIC = RegisterClipboardFormat("Flat Size Graphic");
    TPicture::RegisterClipboardFormat(CF_FLATSIZEGRAPHIC, GraphicClassOf<TFlatSizeGraphic>());
    TPicture::RegisterClipboardFormat(CF_FLATGRAPHIC, GraphicClassOf<TFlatGraphic>());
    TPicture::RegisterFileFormat("lmp", "Flat Size Graphic", GraphicClassOf<TFlatSizeGraphic>());
}

// TSubFlatGraphic

TSubFlatGraphic::~TSubFlatGraphic() {
    // Gives back the one palette reference this graphic holds.
    ReleasePalette256();
}

void TSubFlatGraphic::Assign(const TPersistent* Source) {
    const auto* source = dynamic_cast<const TSubFlatGraphic*>(Source);
    if (source == nullptr) {
        TGraphic::Assign(Source);
        return;
    }
    if (source == this) { // releasing first would lose the palette
        Changed();
        return;
    }
    try {
        // The fields are set directly rather than through the setters, so only the single Changed
        // below signals the copy.
        FWidth = source->FWidth;
        FHeight = source->FHeight;
        // Dropping our palette first means a source without a palette leaves this graphic without
        // one; GetPalette256 would later make a default one.
        ReleasePalette256();
        if (source->FPalette != nullptr) SetPalette256(source->FPalette);
        Changed();
    } catch (...) {
        ReleasePalette256();
        throw;
    }
}

void TSubFlatGraphic::SetHeight(std::int32_t Value) {
    if (Value == FHeight) return;
    FHeight = Value;
    Changed();
}

void TSubFlatGraphic::SetWidth(std::int32_t Value) {
    if (Value == FWidth) return;
    FWidth = Value;
    Changed();
}

void TSubFlatGraphic::SetPalette256(TMy256Palette* Palette) {
    // The same palette again changes neither the reference count nor the change signal.
    if (Palette == FPalette) return;
    ReleasePalette256();
    if (Palette != nullptr) {
        TMy256Palette::AddRef(Palette);
        FPalette = Palette;
    }
    Changed();
}

TMy256Palette* TSubFlatGraphic::GetPalette256() {
    if (FPalette == nullptr) FPalette = new TMy256Palette(); // its first reference is ours
    return FPalette;
}

void TSubFlatGraphic::ReleasePalette256() {
    TMy256Palette::Release(FPalette);
    FPalette = nullptr;
}

void TSubFlatGraphic::SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                                            TClipboardPalette& APalette) {
    AFormat = CF_SUBFLATGRAPHIC;
    // The clipboard bytes are exactly what the graphic's own SaveToStream writes under the current
    // WithSizeHeader.
    TMemoryStream stream;
    SaveToStream(stream);
    try {
        AData =
            std::make_shared<const std::vector<std::uint8_t>>(stream.Bytes().begin(), stream.Bytes().end());
    } catch (const std::bad_alloc&) {
        // Only an allocation failure is turned into this message; errors from SaveToStream pass
        // through unchanged.
        throw Exception("TSubFlatGraphic.SaveToClipBoard failed");
    }
    // With no palette held, an empty handle goes out rather than a default palette.
    APalette = FPalette != nullptr ? FPalette->CopyHandle() : TClipboardPalette{};
}

void TSubFlatGraphic::LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                              const TClipboardPalette& APalette) {
    // Before registration CF_SUBFLATGRAPHIC is 0, so a format of 0 is refused explicitly; missing
    // data is refused too.
    if (AFormat != CF_SUBFLATGRAPHIC || AFormat == 0 || !AData)
        throw EInvalidGraphic("Unsupported clipboard format");
    if (APalette) {
        // The palette held may be one that windows and other graphics share: the clipboard's colours go to a
        // palette of this graphic's own.
        TPaletteRef own = TPaletteRef::Create();
        own->AssignHandleCopy(APalette);
        SetPalette256(own.Get());
    }
    // The palette is already in place when the pixels are read through the graphic's own, possibly
    // overridden, LoadFromStream.
    TMemoryStream stream(*AData);
    LoadFromStream(stream);
}

// TFlatGraphic

TFlatGraphic::TFlatGraphic() = default;

TFlatGraphic::~TFlatGraphic() = default;

std::unique_ptr<TGraphic> TFlatGraphic::Create() const {
    return std::make_unique<TFlatGraphic>();
}

void TFlatGraphic::Assign(const TPersistent* Source) {
    const auto* source = dynamic_cast<const TFlatGraphic*>(Source);
    if (source != nullptr && source != this) { // freeing first would lose the pixels of a self-copy
        try {
            FreeBitmapCache();
            // A source without a cached bitmap leaves this graphic's cache empty; likewise for
            // pixel data.
            if (source->FBitmap) {
                FBitmap = std::make_unique<TBitmap>(*source->FBitmap);
            }
            FreeData();
            if (source->FData) FData = std::make_unique<TMemoryStream>(source->FData->Bytes());
        } catch (...) {
            FreeData();
            ReleasePalette256();
            FreeBitmapCache();
            throw;
        }
    }
    // This runs for every source and gives the one change signal. When the palette differs, it
    // passes through the SetPalette256 override, which drops the bitmap cache, so the bitmap may
    // later be rebuilt from the copied pixels.
    TSubFlatGraphic::Assign(Source);
}

void TFlatGraphic::Draw(TCanvas& ACanvas, const TRect& Rect) {
    // The bitmap is built here on the first draw if it is not cached yet.
    ACanvas.StretchDraw(Rect, GetBitmap());
}

bool TFlatGraphic::GetEmpty() {
    // A size alone does not count: a graphic with width and height but neither pixels nor a cache
    // is empty.
    return !FBitmap && !FData;
}

void TFlatGraphic::SetHeight(std::int32_t Value) {
    // The comparison must run before the base setter stores the value; setting the same height
    // keeps pixels and cache.
    if (Value != FHeight) {
        FreeBitmapCache();
        FreeData();
    }
    TSubFlatGraphic::SetHeight(Value);
}

void TFlatGraphic::SetWidth(std::int32_t Value) {
    if (Value != FWidth) {
        FreeBitmapCache();
        FreeData();
    }
    TSubFlatGraphic::SetWidth(Value);
}

void TFlatGraphic::SetPalette256(TMy256Palette* Palette) {
    // The same palette keeps the cache, since the mapping from index to colour has not changed.
    if (Palette != FPalette) FreeBitmapCache();
    TSubFlatGraphic::SetPalette256(Palette);
}

void TFlatGraphic::FreeBitmapCache() {
    FBitmap.reset();
}

void TFlatGraphic::FreeData() {
    FData.reset();
}

TBitmap& TFlatGraphic::GetBitmap() {
    if (!FBitmap) {
        // a negative size never gets pixel data, but a size copied from another kind of graphic can
        if (FWidth > 0 && FHeight > 0 && FData) {
            // The read starts from the first pixel byte whatever an earlier read left; for 4 × 2
            // that is 8 index bytes.
            FData->SetPosition(0);
            FBitmap = Create256ColorBitmapFromStream(*FData, *GetPalette256(), FWidth, FHeight);
        } else {
            // An empty bitmap is cached too, so it stays until the next size, palette or pixel
            // change.
            FBitmap = std::make_unique<TBitmap>();
        }
    }
    return *FBitmap;
}

void TFlatGraphic::SetBitmap(const TBitmap& Bitmap) {
    // copied before the cache goes, since Bitmap may be that cache
    auto copy = std::make_unique<TBitmap>(Bitmap);
    FreeBitmapCache();
    FreeData();
    try {
        FBitmap = std::move(copy);
        // Our palette takes the bitmap's colours before the mapping below, so the indices are
        // chosen against those colours.
        if (FBitmap->Palette()) GetPalette256()->AssignHandleCopy(FBitmap->Palette());
        FWidth = FBitmap->Width();
        FHeight = FBitmap->Height();
        auto data = std::make_unique<TMemoryStream>();
        // The product is formed in 64 bits, so two large 32-bit sides cannot overflow it.
        data->SetSize(std::int64_t{FWidth} * FHeight);
        std::uint8_t* out = data->Memory();
        TMy256Palette& palette = *GetPalette256();
        const TBitmap& bitmap = *FBitmap;
        if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
            // an 8-bit bitmap has at most 256 colours: map each once
            std::array<std::uint8_t, 256> nearest;
            for (std::size_t i = 0; i < nearest.size(); ++i) {
                const TRGBQuad& q = bitmap.ColorTable()[i];
                nearest[i] = palette.NearestIndex(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
            }
            // Pixel value 7, for example, becomes nearest[7], which was computed once above,
            // instead of a palette search per pixel.
            for (std::int32_t y = 0; y < FHeight; ++y)
                for (const std::uint8_t* in = bitmap.ScanLine(y); in != bitmap.ScanLine(y) + FWidth; ++in)
                    *out++ = nearest[*in];
        } else {
            const auto width = static_cast<std::size_t>(FWidth);
            // `out` moves on by one row per line, and NearestIndices fills exactly width indices
            // for that row.
            for (std::int32_t y = 0; y < FHeight; ++y, out += width)
                palette.NearestIndices({bitmap.ColorLine(y), width}, {out, width});
        }
        // Pixels are stored, and Changed signalled, only once every row has been mapped; a failure
        // leaves neither pixels nor cache.
        FData = std::move(data);
    } catch (...) {
        FreeData();
        FreeBitmapCache();
        throw;
    }
    Changed();
}

void TFlatGraphic::LoadFromStream(TStream& Stream) {
    // Old pixels and cache go first, so any failure below leaves no pixels. A size already taken
    // from the header stays even if the pixel read then fails.
    FreeBitmapCache();
    FreeData();
    if (WithSizeHeader) {
        std::uint8_t header[8];
        if (Stream.Read(header, sizeof header) != sizeof header)
            throw Exception("TFlatGraphic.LoadFromStream error : Stream ends inside the size header.");
        const std::int32_t width = GetLE32(header);
        const std::int32_t height = GetLE32(header + 4);
        if (width < 0 || height < 0)
            throw Exception("TFlatGraphic.LoadFromStream error : Size " + std::to_string(width) + " x " +
                            std::to_string(height) + " not allowed.");
        FWidth = width;
        FHeight = height;
    } else if (FWidth < 0 || FHeight < 0) {
        throw Exception("TFlatGraphic.LoadFromStream error : Size " + std::to_string(FWidth) + " x " +
                        std::to_string(FHeight) + " not allowed.");
    }
    // The size is checked against the bytes left before anything is allocated. A header claiming
    // 30000 × 30000 on a short stream fails without allocating 900000000 bytes.
    const std::int32_t n = CheckedMul(FWidth, FHeight);
    if (n > Stream.Size() - Stream.Position())
        throw Exception("TFlatGraphic.LoadFromStream error : Stream to small.");
    try {
        auto data = std::make_unique<TMemoryStream>();
        // A size of 0 still gives FData, an empty stream, so the graphic is no longer empty.
        data->SetSize(n);
        if (n > 0) Stream.ReadBuffer(data->Memory(), static_cast<std::size_t>(n));
        FData = std::move(data);
    } catch (...) {
        FreeData();
        throw;
    }
    Changed();
}

void TFlatGraphic::WriteRecord(TStream& Stream, bool WithHeader) {
    // Padding is counted from where this record starts, not from the start of the stream.
    const std::int64_t start = Stream.Position();
    if (WithHeader) {
        std::uint8_t header[8];
        PutLE32(header, FWidth);
        PutLE32(header + 4, FHeight);
        Stream.WriteBuffer(header, sizeof header);
    }
    bool filler = false;
    if (FData) {
        const auto bytes = FData->Bytes();
        if (!bytes.empty()) Stream.WriteBuffer(bytes.data(), bytes.size());
    } else if (FWidth > 0 && FHeight > 0) {
        // Without pixels the record still holds width × height bytes, all 1.
        WriteRepeated(Stream, 1, CheckedMul(FWidth, FHeight));
        filler = true;
    }
    // With a header and 3 × 3 pixels the record is 8 + 9 = 17 bytes, r is 1, and three pad bytes
    // follow: 0s, or 1s when filler was written.
    const std::int64_t r = (Stream.Position() - start) % 4;
    if (r != 0) WriteRepeated(Stream, filler ? 1 : 0, 4 - r);
}

void TFlatGraphic::SaveToStream(TStream& Stream) {
    WriteRecord(Stream, WithSizeHeader);
}

void TFlatGraphic::SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                                         TClipboardPalette& APalette) {
    {
        // The clipboard form always carries the size so the receiver can read it; the scope clears
        // the flag however the save ends.
        TFlagScope header(WithSizeHeader, true, false);
        TSubFlatGraphic::SaveToClipboardFormat(AFormat, AData, APalette);
    }
    // Replaces the id the base set with this class's id.
    AFormat = CF_FLATGRAPHIC;
}

void TFlatGraphic::LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                           const TClipboardPalette& APalette) {
    if (AFormat != CF_FLATGRAPHIC || AFormat == 0) throw EInvalidGraphic("Unsupported clipboard format");
    // The base is passed its own id, the only one its check accepts.
    TFlagScope header(WithSizeHeader, true, false);
    TSubFlatGraphic::LoadFromClipboardFormat(CF_SUBFLATGRAPHIC, AData, APalette);
}

// TFlatSizeGraphic

TFlatSizeGraphic::TFlatSizeGraphic() {
    // Set here and again on every load and save, because the TFlatGraphic clipboard calls leave
    // the flag false.
    WithSizeHeader = true;
}

std::unique_ptr<TGraphic> TFlatSizeGraphic::Create() const {
    return std::make_unique<TFlatSizeGraphic>();
}

void TFlatSizeGraphic::LoadFromStream(TStream& Stream) {
    WithSizeHeader = true;
    TFlatGraphic::LoadFromStream(Stream);
}

void TFlatSizeGraphic::SaveToStream(TStream& Stream) {
    WithSizeHeader = true;
    TFlatGraphic::SaveToStream(Stream);
}

void TFlatSizeGraphic::SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                                             TClipboardPalette& APalette) {
    try {
        TFlatGraphic::SaveToClipboardFormat(AFormat, AData, APalette);
    } catch (...) {
        // TFlagScope in TFlatGraphic leaves the flag false, so it is restored on the failing path
        // as well as the normal one.
        WithSizeHeader = true;
        throw;
    }
    WithSizeHeader = true;
    AFormat = CF_FLATSIZEGRAPHIC;
}

void TFlatSizeGraphic::LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                               const TClipboardPalette& APalette) {
    if (AFormat != CF_FLATSIZEGRAPHIC || AFormat == 0) throw EInvalidGraphic("Unsupported clipboard format");
    try {
        // This class's id is mapped to the TFlatGraphic id so that class's check passes.
        TFlatGraphic::LoadFromClipboardFormat(CF_FLATGRAPHIC, AData, APalette);
    } catch (...) {
        WithSizeHeader = true;
        throw;
    }
    WithSizeHeader = true;
}
