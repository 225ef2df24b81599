#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Hands the fuzz input to the reader as it is and, when it is a WAD2 file, each of its entries too, so that
// sample libraries seed the picture, mip texture and palette readers with real entries.
template <class F> void ForEachGraphicInput(const std::uint8_t* data, std::size_t size, F read) {
    const std::span<const std::uint8_t> input(data, size);
    read(input);
    if (size < 12 || data[0] != 'W' || data[1] != 'A' || data[2] != 'D' || data[3] != '2') return;
    auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                                         std::uint32_t{data[at + 2]} << 16 |
                                         std::uint32_t{data[at + 3]} << 24);
    };
    const std::int32_t count = i32(4);
    const std::int32_t directory = i32(8);
    if (count < 0 || directory < 0 || static_cast<std::size_t>(directory) > size) return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) && i < 4096; ++i) {
        const std::size_t record = static_cast<std::size_t>(directory) + 32 * i;
        if (record > size || 32 > size - record) return;
        const std::int32_t pos = i32(record);
        const std::int32_t length = i32(record + 4);
        if (pos < 0 || length < 0 || static_cast<std::size_t>(pos) > size ||
            static_cast<std::size_t>(length) > size - static_cast<std::size_t>(pos))
            continue;
        read(input.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(length)));
    }
}
