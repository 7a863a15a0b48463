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

[[noreturn]] void RefuseOpen(const std::string& path, const std::string& reason) {
  throw EFOpenError("Cannot open file " + path + ": " + reason);
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

std::unique_ptr<TFileBytes> TFileBytes::Open(const std::string& path, TBytesToRead bytesToRead) {
  // Non-blocking, so that a FIFO cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RefuseOpen(path, std::strerror(errno));
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) RefuseOpen(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) RefuseOpen(path, "Not a regular file");

  const auto fileSize = static_cast<std::size_t>(st.st_size);
  const std::size_t size = bytesToRead(fileSize);
  std::shared_ptr<void> buffer = AllocateLarge(size);
  char* const bytes = static_cast<char*>(buffer.get());
  std::size_t done = 0;
  while (done < size) {  // a file cut shorter meanwhile gives what is left
    const ssize_t got = ::read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RefuseOpen(path, std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(buffer), {bytes, done}, fileSize));
}

TFileBytes::TFileBytes(std::shared_ptr<void> buffer, std::string_view bytes, std::size_t fileSize)
    : buffer_(std::move(buffer)), bytes_(bytes), fileSize_(fileSize) {}

TFileBytes::~TFileBytes() = default;

}  // namespace platform
