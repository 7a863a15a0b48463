// A file's bytes on Windows: mapped, the file shared with readers only.
#include "platform/FileBytes.h"

#include <windows.h>

#include <system_error>

#include "platform/Errors.h"

namespace platform {

namespace {

[[noreturn]] void RefuseOpen(const std::string& path, const std::string& reason) {
  throw EFOpenError("Cannot open file " + path + ": " + reason);
}

[[noreturn]] void RefuseOpenForLastError(const std::string& path) {
  RefuseOpen(path, std::system_category().message(static_cast<int>(::GetLastError())));
}

}  // namespace

struct TFileBytes::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;  // shared for reading only while mapped
  const void* view = nullptr;
  ~Handle() {
    if (view != nullptr) ::UnmapViewOfFile(view);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
};

std::unique_ptr<TFileBytes> TFileBytes::Open(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  handle->file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->file == INVALID_HANDLE_VALUE) RefuseOpenForLastError(path);
  LARGE_INTEGER size{};
  if (::GetFileType(handle->file) != FILE_TYPE_DISK || !::GetFileSizeEx(handle->file, &size)) {
    RefuseOpen(path, "Not a regular file");
  }
  if (size.QuadPart == 0) {
    return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(handle), {}));
  }
  // The view keeps the mapping object alive once its handle is closed.
  const HANDLE mapping = ::CreateFileMappingA(handle->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) RefuseOpenForLastError(path);
  handle->view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  const DWORD error = ::GetLastError();
  ::CloseHandle(mapping);
  if (handle->view == nullptr) {
    ::SetLastError(error);
    RefuseOpenForLastError(path);
  }
  const std::string_view bytes(static_cast<const char*>(handle->view),
                               static_cast<std::size_t>(size.QuadPart));
  return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(handle), bytes));
}

TFileBytes::TFileBytes(std::unique_ptr<Handle> handle, std::string_view bytes)
    : handle_(std::move(handle)), bytes_(bytes) {}

TFileBytes::~TFileBytes() = default;

}  // namespace platform
