/// @file
/// Memory for a large buffer that is filled once and then read through.
///
/// Fresh memory costs a page fault for every page first touched, which for
/// tens of megabytes can cost more than what is done with it. On Linux a
/// large buffer is therefore placed on huge pages where the system grants
/// them (2 MiB each: a few faults, few TLB misses); elsewhere, and for small
/// sizes, it is ordinary heap memory.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

/// `size` bytes, uninitialised, freed when the last owner lets go. Throws
/// std::bad_alloc when the memory cannot be had.
std::shared_ptr<void> AllocateLarge(std::size_t size);

}  // namespace platform
