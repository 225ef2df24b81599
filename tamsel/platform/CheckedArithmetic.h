#pragma once

#include "platform/Exceptions.h"

#include <concepts>
#include <utility>

// The tool's own arithmetic runs with range and overflow checking: these raise "Integer overflow" and
// "Range check error" where unchecked arithmetic would wrap or truncate.

template <std::integral T> T CheckedAdd(T a, T b) {
    T r;
    if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}

template <std::integral T> T CheckedSub(T a, T b) {
    T r;
    if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}

template <std::integral T> T CheckedMul(T a, T b) {
    T r;
    if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}

// Converts to a narrower or differently signed type; raises ERangeError when the value does not fit.
template <std::integral To, std::integral From> To RangeCast(From value) {
    if (!std::in_range<To>(value)) throw ERangeError();
    return static_cast<To>(value);
}

// Raises ERangeError unless low <= value <= high.
template <std::integral T> T CheckRange(T value, T low, T high) {
    if (value < low || value > high) throw ERangeError();
    return value;
}
