// Junctions for the tests of what a path's reparse points do.
#pragma once

#include <windows.h>
// After windows.h:
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A junction named `at` to the folder `target`; false when the system
// makes none (wine has no reparse points). RemoveJunction takes it away
// without touching its target.
inline bool MakeJunction(const std::filesystem::path& at, const std::filesystem::path& target) {
  std::filesystem::create_directory(at);
  HANDLE handle = CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // REPARSE_DATA_BUFFER's mount point form: the target as the system
  // names it, then an empty name to print.
  const std::wstring name = L"\\??\\" + target.wstring();
  const auto nameBytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  std::vector<BYTE> buffer(8 + 8 + nameBytes + 2 * sizeof(wchar_t));
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const USHORT dataLength = static_cast<USHORT>(buffer.size() - 8);
  const USHORT offsets[4] = {0, nameBytes, static_cast<USHORT>(nameBytes + sizeof(wchar_t)), 0};
  std::memcpy(buffer.data(), &tag, 4);
  std::memcpy(buffer.data() + 4, &dataLength, 2);
  std::memcpy(buffer.data() + 8, offsets, 8);
  std::memcpy(buffer.data() + 16, name.data(), nameBytes);
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  if (!made) std::filesystem::remove(at);
  return made;
}

inline void RemoveJunction(const std::filesystem::path& at) { RemoveDirectoryW(at.c_str()); }

}  // namespace testing_support
