/// @file
/// A file opened to be mended in place, with the user's own rights, and
/// kept from every other writer while it is open. Its owner, group, mode,
/// links and identity stay: nothing is written beside it or renamed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// An open, locked regular file (see LockedFile.h).
class TLockedFile {
 public:
  /// Opens the regular file `path` (a symbolic link is followed) for reading
  /// and writing and locks it: on POSIX systems an exclusive flock on the
  /// descriptor, as the writer holds on its open file; on Windows shared
  /// with readers only, so that a viewer may go on reading it. Throws
  /// EFOpenError "Cannot open file <path>: <reason>" when it is missing or
  /// not a regular file (a FIFO or device is refused without blocking; on
  /// Windows a pipe or device name, `\\.\pipe\x` or `NUL`, without being
  /// opened), EWriteError "Cannot write file <path>: <reason>" when the user
  /// may not write it ("Permission denied") or another program has it open:
  /// "another program has it open for writing" (a writer), or on Windows
  /// "another program has it open for reading" (a reader that shares it
  /// with no writer).
  explicit TLockedFile(const std::string& path);
  TLockedFile(const TLockedFile&) = delete;
  TLockedFile& operator=(const TLockedFile&) = delete;
  /// Unlocks and closes the file.
  ~TLockedFile();

  /// The file's size when it was opened and locked.
  std::size_t Size() const;

  /// Reads up to `count` bytes at byte `offset` into `out`, through the
  /// locked descriptor: how many it read, fewer only at the end of the
  /// file. Throws EFOpenError "Cannot open file <path>: <reason>" on a
  /// failed read.
  std::size_t ReadAt(std::size_t offset, char* out, std::size_t count);

  /// @name Mending
  /// Each throws EWriteError "Cannot write file <path>: <reason>" on
  /// failure, whatever part of the work was done.
  /// @{
  /// Writes `bytes` at byte `offset`.
  void WriteAt(std::size_t offset, std::string_view bytes);
  /// Waits until what was written is on the disk (fsync, FlushFileBuffers).
  void Flush();
  /// Cuts the file to `length` bytes.
  void Cut(std::size_t length);
  /// @}

 private:
  struct Handle;
  std::string path_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
