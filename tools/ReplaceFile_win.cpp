#include "ReplaceFile.h"

#include <windows.h>
// windows.h names ReplaceFileA or ReplaceFileW so; ours is not that.
#undef ReplaceFile

#include <algorithm>
#include <random>
#include <system_error>

#include "platform/Errors.h"

namespace xlscheck {

namespace {

std::string LastErrorText() {
  return std::system_category().message(static_cast<int>(::GetLastError()));
}

[[noreturn]] void FailOpen(const std::string& path, const std::string& reason) {
  throw platform::EFOpenError("Cannot open file " + path + ": " + reason);
}

[[noreturn]] void FailWrite(const std::string& path, const std::string& reason) {
  throw platform::EWriteError("Cannot write file " + path + ": " + reason);
}

// The reason for a failed call: a sharing violation means that another
// program has the file open, the writer holding it exclusively.
std::string FailureText() {
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? "another program has it open for writing"
                                                    : LastErrorText();
}

struct Handle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Handle() { Close(); }
  bool Close() {
    const bool closed = handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return closed;
  }
};

// File names come in the ANSI code page, as the reader opens them.
std::wstring Wide(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::wstring FullPathOf(const std::wstring& path, const std::string& shownPath) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) FailOpen(shownPath, LastErrorText());
  full.resize(length);
  return full;
}

// Opens the original for reading while refusing to share it with a writer:
// fails while another program has it open for writing, and keeps new
// writers out until closed. Deleting stays shared, for ReplaceFileW.
void OpenOriginal(const std::wstring& fullPath, Handle& original, std::size_t expectedSize,
                  const std::string& path) {
  original.handle = ::CreateFileW(fullPath.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (original.handle == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_SHARING_VIOLATION) FailWrite(path, FailureText());
    FailOpen(path, LastErrorText());
  }
  LARGE_INTEGER size{};
  if (::GetFileType(original.handle) != FILE_TYPE_DISK || !::GetFileSizeEx(original.handle, &size)) {
    FailOpen(path, "Not a regular file");
  }
  if (static_cast<std::size_t>(size.QuadPart) != expectedSize) {
    FailWrite(path, "it changed while it was being read");
  }
}

// Creates a new file beside `fullPath`; sets `sibling`.
std::wstring CreateSibling(const std::wstring& fullPath, Handle& sibling,
                           const std::string& path) {
  const std::size_t slash = fullPath.find_last_of(L"\\/");
  const std::wstring stem =
      fullPath.substr(0, slash + 1) + L"." + fullPath.substr(slash + 1) + L".xlscheck-";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = stem + std::to_wstring(random() % 1000000);
    sibling.handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (sibling.handle != INVALID_HANDLE_VALUE) return name;
    if (::GetLastError() != ERROR_FILE_EXISTS) FailWrite(path, LastErrorText());
  }
  FailWrite(path, "no free name for a file beside it");
}

// Writes `bytes` to the sibling, flushes it to the disk and closes it.
void FillSibling(Handle& sibling, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
    DWORD wrote = 0;
    if (!::WriteFile(sibling.handle, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) {
      FailWrite(path, LastErrorText());
    }
    done += wrote;
  }
  if (!::FlushFileBuffers(sibling.handle) || !sibling.Close()) FailWrite(path, LastErrorText());
}

}  // namespace

void ReplaceFile(const std::string& path, const std::string& bytes,
                 std::size_t expectedSize) {
  const std::wstring fullPath = FullPathOf(Wide(path), path);
  Handle original;
  OpenOriginal(fullPath, original, expectedSize, path);

  Handle sibling;
  const std::wstring siblingPath = CreateSibling(fullPath, sibling, path);
  try {
    FillSibling(sibling, bytes, path);
    // ReplaceFileW needs the original unshared; a writer that opens it from
    // here on holds it exclusively and makes ReplaceFileW fail.
    original.Close();
    if (!::ReplaceFileW(fullPath.c_str(), siblingPath.c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      FailWrite(path, FailureText());
    }
  } catch (...) {
    sibling.Close();
    ::DeleteFileW(siblingPath.c_str());
    throw;
  }
}

}  // namespace xlscheck
