#pragma once

#include <cstdint>

// The game's files store their integers little-endian, whatever the machine's own order.

inline std::int32_t GetLE32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 4; i-- > 0;)
        v = (v << 8) | at[i];
    return static_cast<std::int32_t>(v);
}

inline void PutLE32(std::uint8_t* at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
