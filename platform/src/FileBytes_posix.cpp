// A file's bytes on Linux and other POSIX systems: read into a large
// buffer. Copying pages of the page cache costs less than mapping them
// (every mapped 4 KiB page costs a page-table entry and TLB misses), and a
// copy cannot be cut short under the reader by a writer truncating the file.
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

struct TFileBytes::Handle {
  std::shared_ptr<void> buffer;
};

std::unique_ptr<TFileBytes> TFileBytes::Open(const std::string& path) {
  // Non-blocking, so that a FIFO cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RefuseOpen(path, std::strerror(errno));
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) RefuseOpen(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) RefuseOpen(path, "Not a regular file");

  auto handle = std::make_unique<Handle>();
  const auto size = static_cast<std::size_t>(st.st_size);
  handle->buffer = AllocateLarge(size);
  char* const bytes = static_cast<char*>(handle->buffer.get());
  std::size_t done = 0;
  while (done < size) {  // a file cut shorter meanwhile gives what is left
    const ssize_t got = ::read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RefuseOpen(path, std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(handle), {bytes, done}));
}

TFileBytes::TFileBytes(std::unique_ptr<Handle> handle, std::string_view bytes)
    : handle_(std::move(handle)), bytes_(bytes) {}

TFileBytes::~TFileBytes() = default;

}  // namespace platform
