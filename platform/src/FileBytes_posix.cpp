// A file's bytes on Linux and other POSIX systems: mapped under a shared
// lock, or copied when a writer holds the file.
#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

#ifndef MAP_POPULATE  // Linux's
#define MAP_POPULATE 0
#endif

namespace platform {

namespace {

[[noreturn]] void RefuseOpen(const std::string& path, const std::string& reason) {
  throw EFOpenError("Cannot open file " + path + ": " + reason);
}

// The rest of the file from the current position, as far as it is written
// now: the size is a hint, the file may grow or shrink while it is read.
std::string ReadToEnd(int fd, std::size_t expected, const std::string& path) {
  std::string bytes(expected, '\0');
  std::size_t done = 0;
  char more[4096];
  for (;;) {
    const bool full = done == bytes.size();
    char* const into = full ? more : bytes.data() + done;
    const ssize_t got = ::read(fd, into, full ? sizeof more : bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RefuseOpen(path, std::strerror(errno));
    if (got == 0) break;
    if (full) bytes.append(more, static_cast<std::size_t>(got));
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

struct TFileBytes::Handle {
  int fd = -1;  // holds the shared lock while the file is mapped
  void* map = MAP_FAILED;
  std::size_t length = 0;
  std::string copy;  // the bytes of a file a writer holds
  ~Handle() {
    if (map != MAP_FAILED) ::munmap(map, length);
    if (fd >= 0) ::close(fd);
  }
};

std::unique_ptr<TFileBytes> TFileBytes::Open(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  // Non-blocking, so that a FIFO cannot hold the caller.
  handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle->fd < 0) RefuseOpen(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(handle->fd, &st) != 0) RefuseOpen(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) RefuseOpen(path, "Not a regular file");

  // A file cut shorter while it is mapped would fault on the pages past its
  // end: map only what no writer of ours can cut.
  if (::flock(handle->fd, LOCK_SH | LOCK_NB) != 0) {
    handle->copy = ReadToEnd(handle->fd, static_cast<std::size_t>(st.st_size), path);
    const std::string_view bytes = handle->copy;
    return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(handle), bytes));
  }
  handle->length = static_cast<std::size_t>(st.st_size);
  if (handle->length == 0) {
    return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(handle), {}));
  }
  // MAP_POPULATE maps the pages of the page cache at once, not one fault
  // at a time.
  handle->map = ::mmap(nullptr, handle->length, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                       handle->fd, 0);
  if (handle->map == MAP_FAILED) RefuseOpen(path, std::strerror(errno));
  const std::string_view bytes(static_cast<const char*>(handle->map), handle->length);
  return std::unique_ptr<TFileBytes>(new TFileBytes(std::move(handle), bytes));
}

TFileBytes::TFileBytes(std::unique_ptr<Handle> handle, std::string_view bytes)
    : handle_(std::move(handle)), bytes_(bytes) {}

TFileBytes::~TFileBytes() = default;

}  // namespace platform
