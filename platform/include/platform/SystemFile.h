/// @file
/// The one owner of an open file or folder of the system: a descriptor on
/// POSIX systems, a HANDLE on Windows.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

/// An open file or folder, -1 (INVALID_HANDLE_VALUE) when none; closed
/// with its owner.
class TSystemFile {
 public:
  /// No file.
  TSystemFile() = default;
  /// Takes `native` (a descriptor or HANDLE, -1 for none) to close it.
  explicit TSystemFile(std::intptr_t native) : native_(native) {}
  /// Ownership moves; the file moved from holds none.
  /// @{
  TSystemFile(TSystemFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
  TSystemFile& operator=(TSystemFile&& other) noexcept {
    std::swap(native_, other.native_);
    return *this;
  }
  /// @}
  ~TSystemFile() { (void)Close(); }

  /// Whether it holds a file.
  bool IsOpen() const { return native_ != -1; }
  /// The descriptor or HANDLE, -1 when none.
  std::intptr_t Native() const { return native_; }
  /// Gives the file up unclosed, to an owner of another kind.
  std::intptr_t Release() { return std::exchange(native_, -1); }

  /// Closes the file, once: 0, or the system's error code.
  int Close();

 private:
  std::intptr_t native_ = -1;
};

/// On POSIX systems: the descriptor `file` holds, -1 when none.
inline int Fd(const TSystemFile& file) { return static_cast<int>(file.Native()); }

}  // namespace platform
