// Opening and locking a file to mend on Windows.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "System.h"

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
TRefusal HeldBy(const std::string& path) {
  const bool readersWelcome =
      OpensForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  const bool noWriter = OpensForReading(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
  return readersWelcome && noWriter ? TRefusal::kHeldByReader : TRefusal::kHeldByWriter;
}

TOpened Refused(TRefusal refusal, int error) { return {{}, 0, true, refusal, error}; }

// Why CreateFile failed. A folder cannot be opened as a file; the
// attributes only choose the words, nothing is done with it.
TOpened FailedToOpen(const std::string& path) {
  const DWORD error = ::GetLastError();
  switch (error) {
    case ERROR_SHARING_VIOLATION: return Refused(HeldBy(path), 0);
    case ERROR_ACCESS_DENIED: {
      const DWORD attributes = ::GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Refused(TRefusal::kNotRegular, 0);
      }
      return Refused(TRefusal::kCannotWrite, ERROR_ACCESS_DENIED);
    }
    default: return Refused(TRefusal::kCannotOpen, static_cast<int>(error));
  }
}

}  // namespace

TOpened OpenToMend(const std::string& path) {
  // Opening a pipe connects to its server, and a device may wait or act.
  if (NamesADevice(path)) return Refused(TRefusal::kNotRegular, 0);
  // Readers (a viewer) may go on reading; no other writer gets in.
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailedToOpen(path);
  TOpened opened;
  opened.file = TSystemFile(reinterpret_cast<std::intptr_t>(file));
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    return Refused(TRefusal::kNotRegular, 0);
  }
  opened.size = static_cast<std::size_t>(size.QuadPart);
  return opened;
}

}  // namespace platform
