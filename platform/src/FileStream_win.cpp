// The output file stream on Windows.
#include "platform/FileStream.h"

#include <windows.h>

#include <cstdint>
#include <utility>

#include "platform/Errors.h"

namespace platform {
namespace {

bool SetLength(HANDLE file, std::int64_t length) {
  LARGE_INTEGER position;
  position.QuadPart = length;
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

TFileStream::TCloseFault& CloseFault() {
  static TFileStream::TCloseFault fault;
  return fault;
}

}  // namespace

struct TFileStream::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::int64_t length = 0;  // bytes stored by completed writes
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

std::unique_ptr<TFileStream> TFileStream::Create(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  // No sharing, so no other writer (or reader) gets the file while it is
  // ours. OPEN_ALWAYS rather than CREATE_ALWAYS: the file is truncated only
  // once it is ours, so one held by another program stays intact. The
  // handle is not inheritable (no security attributes).
  handle->file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->file == INVALID_HANDLE_VALUE) throw CannotCreate(path, LastSystemError().code);
  // A pipe blocks the writes for ever once nothing reads it; a device is
  // no file to keep.
  if (GetFileType(handle->file) != FILE_TYPE_DISK) throw CannotCreate(path, "not a regular file");
  if (!SetLength(handle->file, 0)) throw CannotCreate(path, LastSystemError().code);
  return std::unique_ptr<TFileStream>(new TFileStream(path, std::move(handle)));
}

TFileStream::TFileStream(std::string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}

TFileStream::~TFileStream() = default;

void TFileStream::Close() {
  if (handle_->file == INVALID_HANDLE_VALUE) return;
  DWORD result = CloseHandle(handle_->file) ? 0 : GetLastError();
  handle_->file = INVALID_HANDLE_VALUE;
  if (CloseFault()) result = static_cast<DWORD>(CloseFault()(static_cast<int>(result)));
  if (result != 0) throw CannotWrite(path_, TSystemError{static_cast<int>(result)});
}

TFileStream::TCloseFault TFileStream::SetCloseFault(TCloseFault fault) {
  return std::exchange(CloseFault(), std::move(fault));
}

void TFileStream::Write(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    const BOOL ok = WriteFile(handle_->file, p, chunk, &written, nullptr);
    if (!ok || written == 0) {
      const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
      // Drop the part of this write that did get stored.
      (void)SetLength(handle_->file, handle_->length);
      throw CannotWrite(path_, TSystemError{static_cast<int>(error)});
    }
    p += written;
    left -= written;
  }
  handle_->length += static_cast<std::int64_t>(bytes.size());
}

}  // namespace platform
