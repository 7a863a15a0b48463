// Large buffers: huge pages where the system gives them, else the heap.
#include "platform/LargeBuffer.h"

#include <cstdint>

#include "System.h"

namespace platform {

std::shared_ptr<void> AllocateLarge(std::size_t size) {
  if (std::shared_ptr<void> pages = AllocateHugePages(size)) return pages;
  return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

}  // namespace platform
