// Creating the output file on Windows.
#include <windows.h>

#include <cstdint>

#include "System.h"

namespace platform {

TOpened CreateToWrite(const std::string& path) {
  const auto refused = [](TRefusal refusal, int error) {
    return TOpened{{}, 0, true, refusal, error};
  };
  // No sharing, so no other writer (or reader) gets the file while it is
  // ours. OPEN_ALWAYS rather than CREATE_ALWAYS: the file is truncated only
  // once it is ours, so one held by another program stays intact. The
  // handle is not inheritable (no security attributes).
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return refused(TRefusal::kCannotOpen, static_cast<int>(::GetLastError()));
  }
  TOpened opened;
  opened.file = TSystemFile(reinterpret_cast<std::intptr_t>(file));
  // A pipe blocks the writes for ever once nothing reads it; a device is
  // no file to keep.
  if (::GetFileType(file) != FILE_TYPE_DISK) return refused(TRefusal::kNotRegular, 0);
  if (const int error = CutFile(opened.file, 0); error != 0) {
    return refused(TRefusal::kCannotOpen, error);
  }
  return opened;
}

// Windows limits no file's size per process.
void IgnoreFileSizeSignal() {}

}  // namespace platform
