// Replacing a file on Linux and other POSIX systems.
#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/Errors.h"

namespace xlscheck {

namespace {

[[noreturn]] void FailWrite(const std::string& path, const std::string& reason) {
  throw platform::EWriteError("Cannot write file " + path + ": " + reason);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The folder and name of `realPath` (absolute, no links).
std::string FolderOf(const std::string& realPath) {
  const std::size_t slash = realPath.rfind('/');
  return slash == 0 ? "/" : realPath.substr(0, slash);
}

std::string NameOf(const std::string& realPath) {
  return realPath.substr(realPath.rfind('/') + 1);
}

// Creates a new hidden file beside `realPath` with mode `mode`; sets `fd`.
std::string CreateSibling(const std::string& realPath, mode_t mode, Fd& fd,
                          const std::string& path) {
  std::random_device seed;
  std::mt19937 random(seed());
  const std::string stem = FolderOf(realPath) + "/." + NameOf(realPath) + ".xlscheck-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string sibling = stem + std::to_string(random() % 1000000);
    fd.fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd.fd >= 0) return sibling;
    if (errno != EEXIST) FailWrite(path, std::strerror(errno));
  }
  FailWrite(path, "no free name for a file beside it");
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) FailWrite(path, std::strerror(wrote < 0 ? errno : EIO));
    done += static_cast<std::size_t>(wrote);
  }
}

// Writes `bytes` to the new sibling, with the original's owner and
// permissions, and syncs it.
void FillSibling(Fd& fd, const struct stat& original, const std::string& bytes,
                 const std::string& path) {
  // Giving a file to another owner needs privileges; without them the new
  // file belongs to the caller, as any file the caller writes.
  [[maybe_unused]] const int owned = ::fchown(fd.fd, original.st_uid, original.st_gid);
  // After fchown, which clears set-id bits; the mode given to open() was
  // narrowed by the umask.
  if (::fchmod(fd.fd, original.st_mode & 07777) != 0) FailWrite(path, std::strerror(errno));
  WriteAll(fd.fd, bytes, path);
  if (::fsync(fd.fd) != 0) FailWrite(path, std::strerror(errno));
  const int closed = ::close(fd.fd);
  fd.fd = -1;
  if (closed != 0) FailWrite(path, std::strerror(errno));
}

void SyncFolder(const std::string& folder, const std::string& path) {
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0 || ::fsync(dir.fd) != 0) FailWrite(path, std::strerror(errno));
}

}  // namespace

void ReplaceFile(const std::string& path, const std::string& bytes,
                 std::size_t expectedSize) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    throw platform::EFOpenError("Cannot open file " + path + ": " + std::strerror(errno));
  }
  const std::string realPath = resolved;
  std::free(resolved);

  // The lock that the writer holds while its file is open: a file still
  // being written is left alone.
  Fd original{::open(realPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat info {};
  if (original.fd < 0 || ::fstat(original.fd, &info) != 0) {
    throw platform::EFOpenError("Cannot open file " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    throw platform::EFOpenError("Cannot open file " + path + ": Not a regular file");
  }
  if (::flock(original.fd, LOCK_EX | LOCK_NB) != 0) {
    FailWrite(path, errno == EWOULDBLOCK ? "another program has it open for writing"
                                         : std::strerror(errno));
  }
  if (static_cast<std::size_t>(info.st_size) != expectedSize) {
    FailWrite(path, "it changed while it was being read");
  }

  Fd sibling;
  const std::string siblingPath = CreateSibling(realPath, info.st_mode & 0777, sibling, path);
  try {
    FillSibling(sibling, info, bytes, path);
    if (::rename(siblingPath.c_str(), realPath.c_str()) != 0) {
      FailWrite(path, std::strerror(errno));
    }
  } catch (...) {
    ::unlink(siblingPath.c_str());
    throw;
  }
  SyncFolder(FolderOf(realPath), path);
}

}  // namespace xlscheck
