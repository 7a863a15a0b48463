#include "platform/Errors.h"
#include "platform/FileStream.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>

#include <system_error>

namespace platform {

namespace {

[[noreturn]] void RefuseOpen(const std::string& path, const std::string& reason) {
  throw EFOpenError("Cannot open file " + path + ": " + reason);
}

std::string LastErrorText() {
  return std::system_category().message(static_cast<int>(::GetLastError()));
}

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { ::CloseHandle(handle); }
};

}  // namespace

std::string ReadWholeFile(const std::string& path, const TReadProgress& progress) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) RefuseOpen(path, LastErrorText());
  HandleCloser closer{file};
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size))
    RefuseOpen(path, "Not a regular file");
  const std::size_t expected = static_cast<std::size_t>(size.QuadPart);
  const std::size_t part = progress ? kReadPartSize : std::size_t{1} << 30;
  std::string bytes(expected, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, part));
    if (!::ReadFile(file, bytes.data() + done, want, &got, nullptr)) RefuseOpen(path, LastErrorText());
    if (got == 0) break;  // shorter than it was a moment ago
    done += got;
    if (progress) progress(std::string_view(bytes.data(), done), expected);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace platform

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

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

std::string ReadWholeFile(const std::string& path, const TReadProgress& progress) {
  // Non-blocking, so that a FIFO cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RefuseOpen(path, std::strerror(errno));
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) RefuseOpen(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) RefuseOpen(path, "Not a regular file");

  // The size is a hint: the file may grow while it is read.
  const std::size_t expected = static_cast<std::size_t>(st.st_size);
  const std::size_t part = progress ? kReadPartSize : SIZE_MAX;
  std::string bytes(expected, '\0');
  std::size_t done = 0;
  char more[4096];
  for (;;) {
    const bool full = done == bytes.size();
    char* const into = full ? more : bytes.data() + done;
    const ssize_t got =
        ::read(fd, into, full ? sizeof more : std::min(bytes.size() - done, part));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RefuseOpen(path, std::strerror(errno));
    if (got == 0) break;
    if (full) bytes.append(more, static_cast<std::size_t>(got));
    done += static_cast<std::size_t>(got);
    if (progress) progress(std::string_view(bytes.data(), done), expected);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace platform

#endif
