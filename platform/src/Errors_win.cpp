// The system's error codes and words on Windows.
#include <windows.h>

#include "platform/Errors.h"

namespace platform {

TSystemError LastSystemError() { return {static_cast<int>(GetLastError())}; }

TSystemError InvalidArgumentError() { return {ERROR_INVALID_PARAMETER}; }

std::string SystemErrorText(long code) {
  char buffer[1024];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  while (length > 0) {
    const auto c = static_cast<unsigned char>(buffer[length - 1]);
    if (c > ' ' && c != '.' && c != 0x7F) break;
    --length;
  }
  return std::string(buffer, length);
}

}  // namespace platform
