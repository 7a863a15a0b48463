// Opening a file to read on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "System.h"

namespace platform {

TOpened OpenToRead(const std::string& path) {
  TOpened opened;
  // Non-blocking, so that a FIFO cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {{}, 0, true, TRefusal::kCannotOpen, errno};
  opened.file = TSystemFile(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {{}, 0, true, TRefusal::kCannotOpen, errno};
  if (!S_ISREG(st.st_mode)) return {{}, 0, true, TRefusal::kNotRegular, 0};
  // Read front to back: the kernel reads ahead the more.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  opened.size = static_cast<std::size_t>(st.st_size);
  return opened;
}

}  // namespace platform
