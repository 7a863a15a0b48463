// Large buffers on Windows: no huge pages (large pages need a privilege
// that programs do not have by default).
#include "System.h"

namespace platform {

std::shared_ptr<void> AllocateHugePages(std::size_t) { return nullptr; }

}  // namespace platform
