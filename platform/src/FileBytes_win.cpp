// Opening a file to read on Windows: shared with readers only.
#include <windows.h>

#include <cstdint>

#include "System.h"

namespace platform {

TOpened OpenToRead(const std::string& path) {
  const HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {{}, 0, true, TRefusal::kCannotOpen, static_cast<int>(::GetLastError())};
  }
  TOpened opened;
  opened.file = TSystemFile(reinterpret_cast<std::intptr_t>(file));
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    return {{}, 0, true, TRefusal::kNotRegular, 0};
  }
  opened.size = static_cast<std::size_t>(size.QuadPart);
  return opened;
}

}  // namespace platform
