/// @file
/// The bytes of a file, read-only, for as long as a TFileBytes lives: what
/// the file held when it was opened.
///
/// Each system gets them the cheapest way it offers. Linux reads them into a
/// large buffer (platform/LargeBuffer.h); the file is not held afterwards.
/// Windows maps the file (MapViewOfFile) and shares it with readers only
/// while it is mapped, so no writer can open it until the TFileBytes is gone.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// A file's bytes, read-only (see FileBytes.h).
class TFileBytes {
 public:
  /// Reads or maps the regular file `path`. Throws EFOpenError "Cannot
  /// open file <path>: <system reason>" when it is missing, cannot be read
  /// or is not a regular file (a FIFO or device is refused without
  /// blocking).
  static std::unique_ptr<TFileBytes> Open(const std::string& path);

  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;

  /// Frees the bytes (Windows: unmaps the file and releases it).
  ~TFileBytes();

  /// The file's bytes as they were when it was opened.
  std::string_view Bytes() const { return bytes_; }

 private:
  struct Handle;
  TFileBytes(std::unique_ptr<Handle> handle, std::string_view bytes);

  std::unique_ptr<Handle> handle_;
  std::string_view bytes_;
};

}  // namespace platform
