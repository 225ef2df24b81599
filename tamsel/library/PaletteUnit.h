#pragma once

#include "library/StreamHandlerUnit.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Colors.h"
#include "platform/PaletteHandle.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

// The 256-colour palette through which every picture is drawn. It reads and writes a raw 768-byte form
// and an ASCII form beginning "JASC-PAL", and keeps a palette handle made from its entries when first
// asked for. Shared by reference count: made with one reference, destroyed by the last Release. The
// count is a plain integer: palettes live on the one user-interface thread.
class TMy256Palette : public TSubBaseStreamHandler {
public:
    static constexpr std::uint8_t sfAscii = 0;
    static constexpr std::uint8_t sfRaw = 1;

    // Default entries, no handle, SaveFormat 0, one reference (the creator's).
    TMy256Palette();
    ~TMy256Palette() override;
    TMy256Palette(const TMy256Palette&) = delete;
    TMy256Palette& operator=(const TMy256Palette&) = delete;

    // Needs a palette: every caller holds one already.
    static void AddRef(TMy256Palette* palette) {
        assert(palette != nullptr);
        ++palette->FRefCount;
    }
    // Does nothing for null; destroys the palette when this was the last reference.
    static void Release(TMy256Palette* palette);
    std::int32_t RefCount() const { return FRefCount; }

    // Reads either form at the stream's position. On success red, green and blue of all entries are
    // replaced (flags and SaveFormat stay) and the handle is let go; on failure nothing changes.
    // Throws EReadError, ERangeError, or Exception with the texts of the ASCII form's checks.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Writes the form SaveFormat names; throws Exception "TMy256Palette.Save error : unknown save format"
    // before writing anything for another value.
    virtual void Save(TMyWriter& writer);

    // The handle, made from the entries when there is none. It stays the palette's.
    const HPALETTE& GetHandle() {
        if (!FHandle) RebuildHandle();
        return FHandle;
    }
    void RebuildHandle();
    // A new palette of the 256 entries, flags included.
    HPALETTE CreateHPalette() const;
    void FreeHandle();
    // Takes a handle that stays its giver's, and takes its entries (see ConvertHPaletteToEntries);
    // the handle is kept even when that fails.
    void SetHandle(const HPALETTE& foreign);
    // The entries become those of the handle, or the default entries when there is none. Throws Exception
    // "TMy256Palette.ConvertHPaletteToEntries error : Palette contains less then 256 colors" without
    // changing an entry when the handle has fewer.
    void ConvertHPaletteToEntries();
    // A new palette with the same entries, or null for null or an empty palette. Throws Exception
    // "TMy256Palette.CopyPalette error : Source not valid Palette handle" for a handle that is no palette.
    static HPALETTE CopyPalette(const HPALETTE& palette);
    // A new handle with this palette's colours, for the caller (the clipboard) to keep.
    HPALETTE CopyHandle() { return CopyPalette(GetHandle()); }
    // Takes its own copy of the handle (kept even when taking the entries fails) and its entries.
    void AssignHandleCopy(const HPALETTE& foreign);

    // The nearest entry to the colour (red in the lowest byte): least squared distance in red, green and
    // blue, ties to the lowest index. Throws ERangeError when a foreign handle answers past entry 255.
    std::uint8_t NearestIndex(TColor color) {
        return RangeCast<std::uint8_t>(GetNearestPaletteIndex(GetHandle(), color));
    }

    // NearestIndex of every colour, into out (one byte per colour): what a picture's import uses, faster than
    // one call per colour. Throws ERangeError as NearestIndex does.
    void NearestIndices(std::span<const TColor> colors, std::span<std::uint8_t> out) {
        assert(out.size() >= colors.size());
        const HPALETTE& handle = GetHandle();
        if (handle->Count() <= 256) return handle->NearestIndices(colors, out.data());
        for (std::size_t i = 0; i < colors.size(); ++i)
            out[i] = NearestIndex(colors[i]);
    }

    TRGBQuad GetRGBQuad(std::uint8_t index) const {
        const TPaletteEntry& e = FEntries[index];
        return {e.peBlue, e.peGreen, e.peRed, e.peFlags};
    }
    // Red + green * 256 + blue * 65536 + flags * 16777216.
    TColor GetColor(std::uint8_t index) const {
        const TPaletteEntry& e = FEntries[index];
        return RGB(e.peRed, e.peGreen, e.peBlue) | (TColor{e.peFlags} << 24);
    }
    // All entries to the default: entry i is (i, i div 2, 255 - i), flags 0. The handle is let go.
    void SetDefaultEntries();

    const std::array<TPaletteEntry, 256>& Entries() const { return FEntries; }
    const HPALETTE& Handle() const { return FHandle; }
    bool OwnsHandle() const { return FOwnsHandle; }

    std::uint8_t SaveFormat = sfAscii;

private:
    std::array<TPaletteEntry, 256> FEntries;
    HPALETTE FHandle;
    bool FOwnsHandle = true;
    std::int32_t FRefCount = 1;
};

// Holds one reference to a palette and gives it back when it goes.
class TPaletteRef {
public:
    TPaletteRef() = default;
    // Takes a new reference to the palette (none for null).
    explicit TPaletteRef(TMy256Palette* palette) : FPtr(palette) {
        if (FPtr) TMy256Palette::AddRef(FPtr);
    }
    // Takes over a reference the caller already holds, such as the creator's.
    static TPaletteRef Adopt(TMy256Palette* palette) {
        TPaletteRef ref;
        ref.FPtr = palette;
        return ref;
    }
    // A new palette with its creator's reference.
    static TPaletteRef Create() { return Adopt(new TMy256Palette()); }

    TPaletteRef(const TPaletteRef& other) : TPaletteRef(other.FPtr) {}
    TPaletteRef(TPaletteRef&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    TPaletteRef& operator=(TPaletteRef other) noexcept {
        std::swap(FPtr, other.FPtr);
        return *this;
    }
    ~TPaletteRef() { TMy256Palette::Release(FPtr); }

    TMy256Palette* Get() const noexcept { return FPtr; }
    TMy256Palette* operator->() const noexcept { return FPtr; }
    TMy256Palette& operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }

private:
    TMy256Palette* FPtr = nullptr;
};
