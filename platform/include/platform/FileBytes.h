// The bytes of a file, read-only, for as long as a TFileBytes lives.
//
// The file is mapped into memory (mmap; MapViewOfFile on Windows), so
// reading it costs neither a copy nor memory beyond the system's page
// cache. While it is mapped the file is held against TFileStream, which
// cannot create (truncate) it then: on Linux by a shared lock, beside which
// no writer's exclusive lock is granted; on Windows by the sharing mode. A file that a
// writer holds open at the moment is copied into memory instead, up to
// where it is written (Linux; Windows refuses it, as the writer shares it
// with no one).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TFileBytes {
 public:
  // Maps (or copies) the regular file `path`. Throws EFOpenError "Cannot
  // open file <path>: <system reason>" when it is missing, cannot be read
  // or is not a regular file (a FIFO or device is refused without
  // blocking).
  static std::unique_ptr<TFileBytes> Open(const std::string& path);

  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;

  // Unmaps the file and releases it.
  ~TFileBytes();

  // The file's bytes as they were when it was opened.
  std::string_view Bytes() const { return bytes_; }

 private:
  struct Handle;
  TFileBytes(std::unique_ptr<Handle> handle, std::string_view bytes);

  std::unique_ptr<Handle> handle_;
  std::string_view bytes_;
};

}  // namespace platform
