// The steps on an open file on Linux and other POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "System.h"

namespace platform {

int TSystemFile::Close() {
  if (!IsOpen()) return 0;
  // No retry on EINTR: Linux releases the descriptor whatever close says.
  return ::close(static_cast<int>(std::exchange(native_, -1))) == 0 ? 0 : errno;
}

TMoved ReadSomeAt(const TSystemFile& file, std::size_t offset, char* out, std::size_t count) {
  for (;;) {
    const ssize_t got = ::pread(Fd(file), out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {0, errno};
    return {static_cast<std::size_t>(got), 0};
  }
}

TMoved WriteSomeAt(const TSystemFile& file, std::size_t offset, const char* bytes,
                   std::size_t count) {
  for (;;) {
    const ssize_t wrote = ::pwrite(Fd(file), bytes, count, static_cast<off_t>(offset));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return {0, wrote < 0 ? errno : EIO};
    return {static_cast<std::size_t>(wrote), 0};
  }
}

TMoved WriteSome(const TSystemFile& file, const char* bytes, std::size_t count) {
  for (;;) {
    const ssize_t wrote = ::write(Fd(file), bytes, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return {0, wrote < 0 ? errno : ENOSPC};
    return {static_cast<std::size_t>(wrote), 0};
  }
}

int FlushFile(const TSystemFile& file) { return ::fsync(Fd(file)) == 0 ? 0 : errno; }

int CutFile(const TSystemFile& file, std::size_t length) {
  int result = 0;
  while (::ftruncate(Fd(file), static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) {
      result = errno;
      break;
    }
  }
  // Also when the cut failed: the next write starts at the length.
  (void)::lseek(Fd(file), static_cast<off_t>(length), SEEK_SET);
  return result;
}

}  // namespace platform
