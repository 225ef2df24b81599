#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> Pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

} // namespace

// Blocks of library size live on mappings of their own: every byte, the last ones included, reads back, and
// windows at the block's end and a stream's own copy outlive the block's other owners.
TEST(SharedBlock, LargeBlocksKeepEveryByte) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    for (const std::size_t count : {2 * kMB - 1, 2 * kMB, 2 * kMB + 4097, 5 * kMB + 3}) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> bytes = Pattern(count + 16);
        TMemoryStream source(bytes);
        source.SetPosition(16);
        TSharedBlock block = ReadSharedBlock(source, count);
        EXPECT_EQ(source.Position(), static_cast<std::int64_t>(count + 16));
        EXPECT_TRUE(std::equal(block.get(), block.get() + count, bytes.begin() + 16));

        TMemoryStream tail(block, count - 5, 5), changed(block, 0, 3);
        block.reset();
        std::uint8_t last[5] = {};
        tail.ReadBuffer(last, sizeof last);
        EXPECT_TRUE(std::equal(last, last + 5, bytes.end() - 5));
        changed.Memory()[0] ^= 1;
        EXPECT_EQ(changed.Bytes()[1], bytes[17]);

        TMemoryStream shortSource(bytes);
        shortSource.SetPosition(17);
        EXPECT_THROW(ReadSharedBlock(shortSource, count), EReadError);
    }
}
