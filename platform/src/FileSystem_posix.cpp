// Steps on files by name on Linux and other POSIX systems.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "System.h"

namespace platform {
namespace {

constexpr std::size_t kPiece = std::size_t{64} * 1024;  // copied at a time

// Writes all of `count` bytes; false with errno set on a failure.
bool WriteAll(int fd, const char* bytes, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const ssize_t written = ::write(fd, bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The scratch folder removed when a signal ends the process: its path
// (empty for none) and the signals whose handler removes it.
char gScratch[PATH_MAX];
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool gHandled[std::size(kEndingSignals)] = {};

// Removes the files of the folder `path` (none of its own folders), then
// the folder; only calls that are safe in a signal handler.
void EmptyAndRemove(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(dirent64) char entries[4096];
    for (ssize_t n; (n = ::getdents64(fd, entries, sizeof entries)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        ::unlinkat(fd, entry->d_name, 0);  // "." and ".." fail
        at += entry->d_reclen;
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

void RemoveScratchAndEnd(int signal) {
  if (gScratch[0] != '\0') EmptyAndRemove(gScratch);
  (void)::signal(signal, SIG_DFL);
  (void)::raise(signal);
}

// Blocks the ending signals while the scratch folder's record changes.
class TSignalsBlocked {
 public:
  TSignalsBlocked() {
    sigset_t blocked;
    ::sigemptyset(&blocked);
    for (const int signal : kEndingSignals) ::sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old_);
  }
  ~TSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

TScratchFolder::TScratchFolder(const std::string& folder, const std::string& prefix) {
  const TSignalsBlocked blocked;
  std::string path = folder + "/" + prefix + "XXXXXX";
  if (path.size() >= sizeof gScratch) {
    error_ = ENAMETOOLONG;
    return;
  }
  if (::mkdtemp(path.data()) == nullptr) {
    error_ = errno;
    return;
  }
  path_ = std::move(path);
  std::memcpy(gScratch, path_.c_str(), path_.size() + 1);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction old {};
    ::sigaction(kEndingSignals[i], nullptr, &old);
    gHandled[i] = old.sa_handler == SIG_DFL;
    if (gHandled[i]) (void)::signal(kEndingSignals[i], RemoveScratchAndEnd);
  }
}

TScratchFolder::~TScratchFolder() {
  if (path_.empty()) return;
  const TSignalsBlocked blocked;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (gHandled[i]) (void)::signal(kEndingSignals[i], SIG_DFL);
  gScratch[0] = '\0';
  EmptyAndRemove(path_.c_str());
}

bool ScratchWorkInterrupted() { return false; }

TNewFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                          TNewFileAccess access) {
  TNewFile made{folder + "/" + prefix + "XXXXXX"};
  const TSystemFile fd(::mkstemp(made.path.data()));
  if (!fd.IsOpen()) return {"", errno};
  if (access == TNewFileAccess::kOwnerOnly) return made;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(Fd(fd), 0666 & ~mask) != 0) {
    const int error = errno;
    ::unlink(made.path.c_str());
    return {"", error};
  }
  return made;
}

int SyncFile(const std::string& path) {
  const TSystemFile fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd.IsOpen() && ::fsync(Fd(fd)) == 0 ? 0 : errno;
}

int RenameFile(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system without it: a second link fails as well when `to`
  // exists.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

int CopyFileInto(const std::string& from, const std::string& to) {
  const TSystemFile in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.IsOpen()) return errno;
  TSystemFile out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.IsOpen()) return errno;
  std::vector<char> piece(kPiece);
  for (;;) {
    const ssize_t n = ::read(Fd(in), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (!WriteAll(Fd(out), piece.data(), static_cast<std::size_t>(n))) return errno;
  }
  return out.Close();
}

TFileKind FileKindOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return TFileKind::kMissing;
  return S_ISREG(status.st_mode) ? TFileKind::kRegular : TFileKind::kOther;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int TakeAccessOf(const std::string& from, const std::string& to) {
  struct stat model {};
  if (::lstat(from.c_str(), &model) != 0) return errno;
  const TSystemFile fd(::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsOpen()) return errno;
  mode_t mode = model.st_mode & 0777;
  // The group's bits, kept for a group the file does not get, would go to
  // the user's own group. (The owner's go to the user, who may change
  // them anyway.)
  const int native = static_cast<int>(fd.Native());
  if (::fchown(native, model.st_uid, model.st_gid) != 0 &&
      ::fchown(native, static_cast<uid_t>(-1), model.st_gid) != 0)
    mode &= ~mode_t{0070};
  return ::fchmod(native, mode) == 0 ? 0 : errno;
}

TDescriptor OpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 ? TDescriptor{fd, 0} : TDescriptor{-1, errno};
}

void CloseDescriptor(int fd) { ::close(fd); }

std::string RunningProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.has_parent_path()) return "";
  return program.parent_path().native() + "/";
}

}  // namespace platform
