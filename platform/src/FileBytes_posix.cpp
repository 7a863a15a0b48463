// A file's bytes on Linux and other POSIX systems.
#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "platform/LargeBuffer.h"

namespace platform {

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

std::unique_ptr<TFileBytes> TFileBytes::Open(const std::string& path, TBytesToRead bytesToRead) {
  // Non-blocking, so that a FIFO cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw CannotOpen(path, LastSystemError());
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw CannotOpen(path, LastSystemError());
  if (!S_ISREG(st.st_mode)) throw CannotOpen(path, "Not a regular file");

  const auto fileSize = static_cast<std::size_t>(st.st_size);
  const std::size_t size = bytesToRead(fileSize);
  std::shared_ptr<void> buffer = AllocateLarge(size);
  char* const bytes = static_cast<char*>(buffer.get());
  std::size_t done = 0;
  while (done < size) {  // a file cut shorter meanwhile gives what is left
    const ssize_t got = ::read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CannotOpen(path, LastSystemError());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(buffer), {bytes, done}, fileSize));
}

TFileBytes::TFileBytes(std::shared_ptr<void> buffer, std::string_view bytes, std::size_t fileSize)
    : buffer_(std::move(buffer)), bytes_(bytes), fileSize_(fileSize) {}

TFileBytes::~TFileBytes() = default;

struct TFileReader::Handle {
  int fd;
  ~Handle() { ::close(fd); }
};

std::unique_ptr<TFileReader> TFileReader::Open(const std::string& path) {
  // Non-blocking, so that a FIFO cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw CannotOpen(path, LastSystemError());
  std::unique_ptr<Handle> handle(new Handle{fd});
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw CannotOpen(path, LastSystemError());
  if (!S_ISREG(st.st_mode)) throw CannotOpen(path, "Not a regular file");
  // Read front to back: the kernel reads ahead the more.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::unique_ptr<TFileReader>(
      new TFileReader(path, std::move(handle), static_cast<std::size_t>(st.st_size)));
}

TFileReader::TFileReader(std::string path, std::unique_ptr<Handle> handle, std::size_t fileSize)
    : path_(std::move(path)), handle_(std::move(handle)), fileSize_(fileSize) {}

TFileReader::~TFileReader() = default;

std::size_t TFileReader::ReadAt(std::size_t offset, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(handle_->fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CannotOpen(path_, LastSystemError());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace platform
