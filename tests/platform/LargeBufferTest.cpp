// Large buffers: every byte asked for is memory of its own, on either side
// of the size where huge pages take over. The huge-page path maps a larger
// range and trims it: a trim that cut into the buffer would let the next
// buffer land on its bytes, or leave it shorter than asked for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/LargeBuffer.h"

namespace {

// A byte that differs between neighbouring positions and between buffers.
std::uint8_t Pattern(std::size_t position, std::uint8_t buffer) {
  return static_cast<std::uint8_t>((position * 131 + (position >> 12)) ^ buffer);
}

void Fill(const std::shared_ptr<void>& memory, std::size_t size, std::uint8_t buffer) {
  auto* const bytes = static_cast<std::uint8_t*>(memory.get());
  for (std::size_t i = 0; i < size; ++i) bytes[i] = Pattern(i, buffer);
}

// The first position that does not hold its pattern, or `size`.
std::size_t FirstChanged(const std::shared_ptr<void>& memory, std::size_t size,
                         std::uint8_t buffer) {
  const auto* const bytes = static_cast<const std::uint8_t*>(memory.get());
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != Pattern(i, buffer)) return i;
  }
  return size;
}

TEST(LargeBuffer, EveryByteIsItsOwnWhileOtherBuffersAreWritten) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, (std::size_t{4} << 20) - 1,
                                 std::size_t{4} << 20, (std::size_t{5} << 20) + 3}) {
    SCOPED_TRACE(size);
    std::shared_ptr<void> first = platform::AllocateLarge(size);
    Fill(first, size, 0x00);
    // Buffers made while the first lives, and one freed again in between.
    platform::AllocateLarge(size).reset();
    const std::shared_ptr<void> second = platform::AllocateLarge(size);
    Fill(second, size, 0xFF);
    EXPECT_EQ(FirstChanged(first, size, 0x00), size);
    EXPECT_EQ(FirstChanged(second, size, 0xFF), size);
    // Shared: a copy keeps the memory after the first owner lets go.
    const std::shared_ptr<void> copy = first;
    first.reset();
    EXPECT_EQ(FirstChanged(copy, size, 0x00), size);
  }
}

}  // namespace
