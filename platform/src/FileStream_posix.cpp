// Creating the output file on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "System.h"

namespace platform {

TOpened CreateToWrite(const std::string& path) {
  const auto refused = [](TRefusal refusal, int error) {
    return TOpened{{}, 0, true, refusal, error};
  };
  // No O_TRUNC: the lock must be ours before a byte of the file is touched,
  // so that a file held by another writer stays intact. O_NONBLOCK: opening
  // a FIFO or a device must not wait for its other end before it is
  // refused; it is cleared again for the writes.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  // ENXIO: a socket, or a device without its driver.
  if (fd < 0 && errno == ENXIO) return refused(TRefusal::kNotRegular, errno);
  if (fd < 0) return refused(TRefusal::kCannotOpen, errno);
  TOpened opened;
  opened.file = TSystemFile(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refused(TRefusal::kCannotOpen, errno);
  // A FIFO (or socket) blocks the writes for ever once nothing reads it; a
  // block device would be overwritten. Character devices such as
  // /dev/null and /dev/full are kept.
  opened.regular = S_ISREG(st.st_mode);
  if (!opened.regular && !S_ISCHR(st.st_mode)) return refused(TRefusal::kNotRegular, 0);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0 || (opened.regular && ::ftruncate(fd, 0) != 0))
    return refused(TRefusal::kCannotOpen, errno);
  return opened;
}

void IgnoreFileSizeSignal() {
  (void)std::signal(SIGXFSZ, SIG_IGN);  // cannot fail for a signal that exists
}

}  // namespace platform
