/// @file
/// The output file stream: a file created for exclusive writing.
///
/// Create() makes a new file or truncates an existing one and holds it so
/// that no other writer can open it until the stream is destroyed. Each
/// Write() stores all of its bytes or none of them, so a caller that hands
/// over whole records leaves a file of whole records, also when the disk is
/// full or the process dies between two writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace platform {

/// The output file stream (see FileStream.h).
class TFileStream {
 public:
  /// Creates `path` or truncates it to 0 bytes, opened for reading and
  /// writing and held exclusively (on Linux an exclusive lock on the open
  /// file, taken before truncating; the descriptor is close-on-exec).
  /// Throws EFCreateError "Cannot create file <path>" when the folder is
  /// missing, access is denied or another writer holds the file, and
  /// "Cannot create file <path>: not a regular file" for a FIFO, a socket or
  /// a block device (on Windows for anything but a disk file: a pipe, a
  /// device such as NUL); on POSIX systems character devices such as
  /// /dev/null and /dev/full are written as files are. A file held by
  /// another writer, or refused as no regular file, is left untouched.
  static std::unique_ptr<TFileStream> Create(const std::string& path);

  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  /// Releases the file (and its lock) if Close did not; a failure to do
  /// so goes unreported.
  ~TFileStream();

  /// Appends `bytes`. On a failed or short write the file is cut back to its
  /// length before the call and EWriteError "Cannot write file <path>:
  /// <system reason>" is thrown; the stream stays usable.
  void Write(std::span<const std::uint8_t> bytes);

  /// Releases the file (and its lock). Throws EWriteError "Cannot write
  /// file <path>: <system reason>" when the system reports a failure on
  /// closing it (NFS and other network file systems report failed writes
  /// only then): what the writes stored is then uncertain. The file is
  /// released either way; a second call does nothing.
  /// REQUIRES: no Write after Close.
  void Close();

  /// A fault for tests: while set, Close hands the result of releasing the
  /// system's handle (0, or the system's error code: errno, GetLastError())
  /// to `fault` and reports what it returns instead. Returns the previous
  /// one; an empty one reports the system's own result.
  using TCloseFault = std::function<int(int result)>;
  /// Sets the close fault (see above).
  static TCloseFault SetCloseFault(TCloseFault fault);

 private:
  struct THandle;
  TFileStream(std::string path, std::unique_ptr<THandle> handle);

  std::string path_;
  std::unique_ptr<THandle> handle_;
};

/// Makes a file-size limit (`ulimit -f`) a failed write rather than the
/// process's end: on POSIX systems SIGXFSZ is ignored, so that the write
/// crossing the limit throws EWriteError "Cannot write file <path>: File
/// too large" and the file keeps its whole records; nothing elsewhere.
/// For a program's start, before any file is written.
void IgnoreFileSizeSignal();

}  // namespace platform
