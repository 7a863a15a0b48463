// A file's bytes on Windows: read with ReadFile while the file is shared
// with readers only.
#include "platform/FileBytes.h"

#include <windows.h>

#include <algorithm>

#include "platform/Errors.h"
#include "platform/LargeBuffer.h"

namespace platform {

namespace {

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { ::CloseHandle(handle); }
};

}  // namespace

std::unique_ptr<TFileBytes> TFileBytes::Open(const std::string& path, TBytesToRead bytesToRead) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw CannotOpen(path, LastSystemError());
  HandleCloser closer{file};
  LARGE_INTEGER fileSize{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &fileSize)) {
    throw CannotOpen(path, "Not a regular file");
  }

  const std::size_t size = bytesToRead(static_cast<std::size_t>(fileSize.QuadPart));
  std::shared_ptr<void> buffer = AllocateLarge(size);
  char* const bytes = static_cast<char*>(buffer.get());
  std::size_t done = 0;
  while (done < size) {  // a file cut shorter meanwhile gives what is left
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size - done, DWORD{1} << 30));
    DWORD got = 0;
    if (!::ReadFile(file, bytes + done, want, &got, nullptr))
      throw CannotOpen(path, LastSystemError());
    if (got == 0) break;
    done += got;
  }
  return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(buffer), {bytes, done},
                                                    static_cast<std::size_t>(fileSize.QuadPart)));
}

TFileBytes::TFileBytes(std::shared_ptr<void> buffer, std::string_view bytes, std::size_t fileSize)
    : buffer_(std::move(buffer)), bytes_(bytes), fileSize_(fileSize) {}

TFileBytes::~TFileBytes() = default;

struct TFileReader::Handle {
  HANDLE handle;
  ~Handle() { ::CloseHandle(handle); }
};

std::unique_ptr<TFileReader> TFileReader::Open(const std::string& path) {
  const HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw CannotOpen(path, LastSystemError());
  std::unique_ptr<Handle> handle(new Handle{file});
  LARGE_INTEGER fileSize{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &fileSize)) {
    throw CannotOpen(path, "Not a regular file");
  }
  return std::unique_ptr<TFileReader>(
      new TFileReader(path, std::move(handle), static_cast<std::size_t>(fileSize.QuadPart)));
}

TFileReader::TFileReader(std::string path, std::unique_ptr<Handle> handle, std::size_t fileSize)
    : path_(std::move(path)), handle_(std::move(handle)), fileSize_(fileSize) {}

TFileReader::~TFileReader() = default;

std::size_t TFileReader::ReadAt(std::size_t offset, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset + done) >> 32);
    const auto want = static_cast<DWORD>(std::min<std::size_t>(count - done, DWORD{1} << 30));
    DWORD got = 0;
    if (!::ReadFile(handle_->handle, out + done, want, &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      throw CannotOpen(path_, LastSystemError());
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace platform
