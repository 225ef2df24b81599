#pragma once

#include "platform/Bitmap.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TMy256Palette;
class TStream;

// An ordered list of objects that frees its items, from the last to the first, when it is destroyed.
// With OwnsItems cleared it lets go of its items without freeing them: for items that someone else frees.
template <class T> class TMyList {
public:
    TMyList() = default;
    ~TMyList() {
        if (OwnsItems)
            FreeItems();
        else
            for (auto& item : FItems)
                static_cast<void>(item.release());
    }
    TMyList(const TMyList&) = delete;
    TMyList& operator=(const TMyList&) = delete;

    std::size_t Count() const { return FItems.size(); }
    // Throws ERangeError for an index outside the list.
    T* operator[](std::size_t index) const { return FItems.at(Check(index)).get(); }
    T* Items(std::size_t index) const { return (*this)[index]; }

    std::size_t Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return FItems.size() - 1;
    }
    void Insert(std::size_t index, std::unique_ptr<T> item) {
        if (index > FItems.size()) throw ERangeError();
        FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    }
    // Takes the item out of the list and hands it to the caller.
    std::unique_ptr<T> Extract(std::size_t index) {
        std::unique_ptr<T> item = std::move(FItems.at(Check(index)));
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
        return item;
    }
    // Removes the item, freeing it when the list owns its items.
    void Delete(std::size_t index) {
        std::unique_ptr<T> item = Extract(index);
        if (!OwnsItems) static_cast<void>(item.release());
    }
    std::ptrdiff_t IndexOf(const T* item) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == item) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    // Frees every item, the last first; the list is empty afterwards.
    void FreeItems() {
        while (!FItems.empty()) {
            FItems.back().reset();
            FItems.pop_back();
        }
    }

    bool OwnsItems = true;

private:
    std::size_t Check(std::size_t index) const {
        if (index >= FItems.size()) throw ERangeError();
        return index;
    }
    std::vector<std::unique_ptr<T>> FItems;
};

// An 8-bit bitmap of width x height pixels whose colour table is the palette's entries at the time of
// the call, filled from width x height palette indices at the stream's position (rows top to bottom).
// The stream then stands after those bytes. Throws EReadError ("Stream read error") when the stream holds
// fewer bytes, and Exception "Create256ColorBitmapFromStream error : could not create handle for bitmap"
// when no bitmap of that size can be made.
std::unique_ptr<TBitmap> Create256ColorBitmapFromStream(TStream& stream, TMy256Palette& palette,
                                                        std::int32_t width, std::int32_t height);

// Throw EIntOverflow when the difference does not fit.
inline std::int32_t RectWidth(const TRect& r) {
    return CheckedSub(r.Right, r.Left);
}
inline std::int32_t RectHeight(const TRect& r) {
    return CheckedSub(r.Bottom, r.Top);
}
