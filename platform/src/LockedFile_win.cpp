// A file mended in place on Windows.
#include "platform/LockedFile.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

namespace {

// Whether `path` names no file on a disk, told by the name alone, so that
// nothing is opened: a pipe or a device (\\.\pipe\x, \\.\COM1), a
// reserved device name (NUL, CON, COM1.txt in any folder: their full path
// is \\.\NUL), or a path of the NT namespace other than a drive's or a
// share's (\\?\pipe\x, \\?\GLOBALROOT\...).
bool NamesADevice(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  const std::string name = length > 0 && length < sizeof full ? std::string(full, length) : path;
  const auto startsWith = [&](const char* prefix) {
    return ::_strnicmp(name.c_str(), prefix, std::strlen(prefix)) == 0;
  };
  if (startsWith("\\\\.\\") || startsWith("//./")) return true;
  if (!startsWith("\\\\?\\")) return false;
  const std::string rest = name.substr(4);
  const bool drive =
      rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
  return !drive && ::_strnicmp(rest.c_str(), "UNC\\", 4) != 0;
}

// Whether `path` can be opened for reading with `share`: tells what the
// programs that have it open allow, without touching it.
bool OpensForReading(const std::string& path, DWORD share) {
  const HANDLE probe =
      ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(probe);
  return true;
}

// Which kind of program holds the file that refused to be shared: one that
// writes it (or shares it with no one, as the writer does), or one that
// only reads it and shares it with no writer (a viewer).
const char* Holder(const std::string& path) {
  const bool readersWelcome =
      OpensForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  const bool noWriter = OpensForReading(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
  return readersWelcome && noWriter ? "another program has it open for reading"
                                    : "another program has it open for writing";
}

// Why CreateFile failed. A folder cannot be opened as a file; the
// attributes only choose the words, nothing is done with it.
[[noreturn]] void FailToOpen(const std::string& path) {
  switch (::GetLastError()) {
    case ERROR_SHARING_VIOLATION: throw CannotWrite(path, Holder(path));
    case ERROR_ACCESS_DENIED: {
      const DWORD attributes = ::GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw CannotOpen(path, "Not a regular file");
      }
      ::SetLastError(ERROR_ACCESS_DENIED);
      throw CannotWrite(path, LastSystemError());
    }
    default: throw CannotOpen(path, LastSystemError());
  }
}

// The OVERLAPPED that places a read or write at `offset` of a handle
// opened for synchronous use.
OVERLAPPED At(std::size_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

constexpr std::size_t kLargestCall = std::size_t{1} << 30;

}  // namespace

TLockedFile::TLockedFile(const std::string& path) : path_(path) {
  // Opening a pipe connects to its server, and a device may wait or act.
  if (NamesADevice(path)) throw CannotOpen(path, "Not a regular file");
  // Readers (a viewer) may go on reading; no other writer gets in.
  handle_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) FailToOpen(path);
  LARGE_INTEGER size{};
  if (::GetFileType(handle_) != FILE_TYPE_DISK || !::GetFileSizeEx(handle_, &size)) {
    ::CloseHandle(handle_);
    throw CannotOpen(path, "Not a regular file");
  }
  size_ = static_cast<std::size_t>(size.QuadPart);
}

TLockedFile::~TLockedFile() { ::CloseHandle(handle_); }

std::size_t TLockedFile::ReadAt(std::size_t offset, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = At(offset + done);
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min(count - done, kLargestCall));
    if (!::ReadFile(handle_, out + done, want, &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      throw CannotOpen(path_, LastSystemError());
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void TLockedFile::WriteAt(std::size_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at = At(offset + done);
    DWORD wrote = 0;
    const auto want = static_cast<DWORD>(std::min(bytes.size() - done, kLargestCall));
    if (!::WriteFile(handle_, bytes.data() + done, want, &wrote, &at)) {
      throw CannotWrite(path_, LastSystemError());
    }
    if (wrote == 0) throw CannotWrite(path_, "nothing was written");
    done += wrote;
  }
}

void TLockedFile::Flush() {
  if (!::FlushFileBuffers(handle_)) throw CannotWrite(path_, LastSystemError());
}

void TLockedFile::Cut(std::size_t length) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle_)) {
    throw CannotWrite(path_, LastSystemError());
  }
}

}  // namespace platform
