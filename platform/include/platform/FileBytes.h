/// @file
/// The first bytes of a file, or all of them, read into memory once: what
/// the file held when it was read. The file is not held afterwards.
///
/// The bytes are read into a large buffer (platform/LargeBuffer.h), as
/// many as the caller asks for given the file's size, so that a file too
/// large for the caller costs no more memory than the few bytes it looks at.
/// Copying pages of the page cache costs less than mapping them (every
/// mapped 4 KiB page costs a page-table entry and TLB misses), a copy cannot
/// be cut short under the reader by a writer truncating the file, and a
/// failed read is an error rather than a fault on a mapped page.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// A file's bytes, read-only (see FileBytes.h).
class TFileBytes {
 public:
  /// How many of a file's first bytes to read, given its size.
  using TBytesToRead = std::size_t (*)(std::size_t fileSize);

  /// Reads the first bytesToRead(size) bytes of the regular file `path`
  /// (fewer when it was cut shorter meanwhile). Throws EFOpenError "Cannot
  /// open file <path>: <system reason>" when it is missing, cannot be read
  /// or is not a regular file (a FIFO or device is refused without
  /// blocking), and std::bad_alloc when the bytes do not fit in memory.
  static std::unique_ptr<TFileBytes> Open(const std::string& path, TBytesToRead bytesToRead);

  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;
  /// Frees the bytes.
  ~TFileBytes();

  /// The bytes read.
  std::string_view Bytes() const { return bytes_; }
  /// The file's size when it was opened.
  std::size_t FileSize() const { return fileSize_; }

 private:
  TFileBytes(std::shared_ptr<void> buffer, std::string_view bytes, std::size_t fileSize);

  std::shared_ptr<void> buffer_;
  std::string_view bytes_;
  std::size_t fileSize_;
};

/// A regular file read from its start, a block at a time, into the
/// caller's memory: for readers whose memory must not grow with the file.
class TFileReader {
 public:
  /// Opens the regular file `path` for reading. Throws EFOpenError as
  /// TFileBytes::Open does.
  static std::unique_ptr<TFileReader> Open(const std::string& path);

  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;
  /// Closes the file.
  ~TFileReader();

  /// The file's size when it was opened.
  std::size_t FileSize() const { return fileSize_; }

  /// Reads up to `count` bytes at byte `offset` into `out`: how many it
  /// read, fewer at the end of the file. Throws EFOpenError "Cannot open
  /// file <path>: <system reason>" on a failed read.
  std::size_t ReadAt(std::size_t offset, char* out, std::size_t count);

 private:
  struct THandle;
  TFileReader(std::string path, std::unique_ptr<THandle> handle, std::size_t fileSize);

  std::string path_;
  std::unique_ptr<THandle> handle_;
  std::size_t fileSize_;
};

}  // namespace platform
