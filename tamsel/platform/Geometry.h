#pragma once

#include <cstdint>

// A rectangle: right and bottom edges excluded.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};
