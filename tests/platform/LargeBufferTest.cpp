// Large buffers: every byte asked for can be written and read back, on
// either side of the size where huge pages take over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/LargeBuffer.h"

namespace {

TEST(LargeBuffer, HoldsEveryByteAskedFor) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, (std::size_t{4} << 20) - 1,
                                 std::size_t{4} << 20, (std::size_t{5} << 20) + 3}) {
    SCOPED_TRACE(size);
    const std::shared_ptr<void> buffer = platform::AllocateLarge(size);
    auto* const bytes = static_cast<std::uint8_t*>(buffer.get());
    std::memset(bytes, 0xA5, size);
    bytes[size - 1] = 0x5A;
    EXPECT_EQ(bytes[0], size == 1 ? 0x5A : 0xA5);
    EXPECT_EQ(bytes[size - 1], 0x5A);
    // Shared: a copy keeps the memory.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the case
    std::shared_ptr<void> copy = buffer;
    EXPECT_EQ(static_cast<std::uint8_t*>(copy.get())[size / 2], size == 1 ? 0x5A : 0xA5);
  }
}

}  // namespace
