#include "platform/BitmapFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Judges any bytes as a Windows bitmap file, as every bitmap file and clipboard bitmap is judged before Qt's
// reader sees it: the check reads no byte outside them, overflows nothing and ends (the sanitizers and the
// time limit tell). Qt's reader itself is not in this build.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    static_cast<void>(BitmapFileCutShort(bytes));
    return 0;
}
