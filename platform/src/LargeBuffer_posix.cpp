// Large buffers on Linux and other POSIX systems: huge pages where granted.
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "System.h"

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

std::shared_ptr<void> AllocateHugePages(std::size_t size) {
  if (size < 2 * kHugePage) return nullptr;
  // Huge pages need an aligned range: take one page more and trim.
  const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* const raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  if (const std::size_t tail = kHugePage - (aligned - start); tail > 0) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): huge-page trimming is address arithmetic
    ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): huge-page trimming is address arithmetic
  void* const memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  (void)::madvise(memory, length, MADV_HUGEPAGE);  // a hint: without it, 4 KiB pages
#endif
  return std::shared_ptr<void>(memory, [length](void* p) { ::munmap(p, length); });
}

}  // namespace platform
