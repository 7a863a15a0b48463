// The output file stream on Linux and other POSIX systems.
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Errors.h"

namespace platform {
namespace {

constexpr const char* kNotRegular = "not a regular file";

TFileStream::TCloseFault& CloseFault() {
  static TFileStream::TCloseFault fault;
  return fault;
}

}  // namespace

struct TFileStream::Handle {
  int fd = -1;
  off_t length = 0;  // bytes stored by completed writes
  bool regular = false;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

std::unique_ptr<TFileStream> TFileStream::Create(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  // No O_TRUNC: the lock must be ours before a byte of the file is touched,
  // so that a file held by another writer stays intact. O_NONBLOCK: opening
  // a FIFO or a device must not wait for its other end before it is
  // refused; it is cleared again for the writes.
  handle->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  // ENXIO: a socket, or a device without its driver.
  if (handle->fd < 0 && errno == ENXIO) throw CannotCreate(path, kNotRegular, errno);
  if (handle->fd < 0) throw CannotCreate(path, errno);
  struct stat st {};
  if (::fstat(handle->fd, &st) != 0) throw CannotCreate(path, errno);
  // A FIFO (or socket) blocks the writes for ever once nothing reads it; a
  // block device would be overwritten. Character devices such as
  // /dev/null and /dev/full are kept.
  handle->regular = S_ISREG(st.st_mode);
  if (!handle->regular && !S_ISCHR(st.st_mode)) throw CannotCreate(path, kNotRegular);
  const int flags = ::fcntl(handle->fd, F_GETFL);
  if (flags < 0 || ::fcntl(handle->fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ::flock(handle->fd, LOCK_EX | LOCK_NB) != 0 ||
      (handle->regular && ::ftruncate(handle->fd, 0) != 0))
    throw CannotCreate(path, errno);
  return std::unique_ptr<TFileStream>(new TFileStream(path, std::move(handle)));
}

TFileStream::TFileStream(std::string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}

TFileStream::~TFileStream() = default;

void TFileStream::Close() {
  if (handle_->fd < 0) return;
  // No retry on EINTR: Linux releases the descriptor whatever close says.
  int result = ::close(handle_->fd) == 0 ? 0 : errno;
  handle_->fd = -1;
  if (CloseFault()) result = CloseFault()(result);
  if (result != 0) throw CannotWrite(path_, TSystemError{result});
}

TFileStream::TCloseFault TFileStream::SetCloseFault(TCloseFault fault) {
  return std::exchange(CloseFault(), std::move(fault));
}

void TFileStream::Write(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(handle_->fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // Drop the part of this write that did get stored.
      if (handle_->regular) {
        // Should the cut fail, the next write still starts at the length.
        [[maybe_unused]] const int cut = ::ftruncate(handle_->fd, handle_->length);
        (void)::lseek(handle_->fd, handle_->length, SEEK_SET);
      }
      throw CannotWrite(path_, TSystemError{error});
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  handle_->length += static_cast<off_t>(bytes.size());
}

}  // namespace platform
