// The system's error codes and words on Linux and other POSIX systems.
#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

TSystemError LastSystemError() { return {errno}; }

TSystemError InvalidArgumentError() { return {EINVAL}; }

std::string SystemErrorText(long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace platform
