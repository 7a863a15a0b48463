// Large buffers on Windows: heap memory (large pages need a privilege that
// programs do not have by default).
#include "platform/LargeBuffer.h"

#include <cstdint>

namespace platform {

std::shared_ptr<void> AllocateLarge(std::size_t size) {
  return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

}  // namespace platform
