// Opening and locking a file to mend on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "System.h"

namespace platform {

namespace {

// Whether a failed open for writing means that the user may not write the
// file (rather than that there is no file to open).
bool MayNotWrite(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

TOpened Refused(TRefusal refusal, int error) { return {{}, 0, true, refusal, error}; }

}  // namespace

TOpened OpenToMend(const std::string& path) {
  // Non-blocking, so that a FIFO cannot hold the caller; no terminal
  // becomes the process's own.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (MayNotWrite(errno)) return Refused(TRefusal::kCannotWrite, errno);
    if (errno == EISDIR) return Refused(TRefusal::kNotRegular, errno);
    return Refused(TRefusal::kCannotOpen, errno);
  }
  TOpened opened;
  opened.file = TSystemFile(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Refused(TRefusal::kCannotOpen, errno);
  if (!S_ISREG(info.st_mode)) return Refused(TRefusal::kNotRegular, 0);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Refused(TRefusal::kHeldByWriter, errno);
    return Refused(TRefusal::kCannotWrite, errno);
  }
  // Only now: a writer may have added to it until the lock was had.
  if (::fstat(fd, &info) != 0) return Refused(TRefusal::kCannotOpen, errno);
  opened.size = static_cast<std::size_t>(info.st_size);
  return opened;
}

}  // namespace platform
