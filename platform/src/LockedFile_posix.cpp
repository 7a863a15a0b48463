// A file mended in place on Linux and other POSIX systems.
#include "platform/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

namespace {

// Whether a failed open for writing means that the user may not write the
// file (rather than that there is no file to open).
bool MayNotWrite(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

}  // namespace

TLockedFile::TLockedFile(const std::string& path) : path_(path) {
  // Non-blocking, so that a FIFO cannot hold the caller; no terminal
  // becomes the process's own.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    if (MayNotWrite(errno)) throw CannotWrite(path, LastSystemError());
    if (errno == EISDIR) throw CannotOpen(path, "Not a regular file", errno);
    throw CannotOpen(path, LastSystemError());
  }
  try {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) throw CannotOpen(path, LastSystemError());
    if (!S_ISREG(info.st_mode)) throw CannotOpen(path, "Not a regular file");
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        throw CannotWrite(path, "another program has it open for writing", errno);
      throw CannotWrite(path, LastSystemError());
    }
    // Only now: a writer may have added to it until the lock was had.
    if (::fstat(fd_, &info) != 0) throw CannotOpen(path, LastSystemError());
    size_ = static_cast<std::size_t>(info.st_size);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

TLockedFile::~TLockedFile() { ::close(fd_); }

std::size_t TLockedFile::ReadAt(std::size_t offset, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CannotOpen(path_, LastSystemError());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void TLockedFile::WriteAt(std::size_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw CannotWrite(path_, TSystemError{wrote < 0 ? errno : EIO});
    done += static_cast<std::size_t>(wrote);
  }
}

void TLockedFile::Flush() {
  if (::fsync(fd_) != 0) throw CannotWrite(path_, LastSystemError());
}

void TLockedFile::Cut(std::size_t length) {
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) throw CannotWrite(path_, LastSystemError());
  }
}

}  // namespace platform
