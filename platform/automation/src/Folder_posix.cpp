#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

#include "platform/automation/Folder.h"

namespace platform::automation {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool OfUserOrRoot(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

// No one but its owner may change what the folder holds.
bool IsClosedFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && OfUserOrRoot(st) &&
         ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

TFolder::TEntry EntryOf(std::string name, const struct stat& st) {
  TFolder::TEntry entry;
  entry.name = std::move(name);
  entry.regular = S_ISREG(st.st_mode);
  entry.folder = S_ISDIR(st.st_mode);
  entry.ours = st.st_uid == ::geteuid();
  entry.mode = st.st_mode & 07777;
  entry.links = st.st_nlink;
  entry.size = st.st_size;
  entry.modified = st.st_mtime;
  return entry;
}

std::string RandomPart() {
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
  std::string part(6, ' ');
  for (char& c : part) c = kChars[pick(random)];
  return part;
}

constexpr int kFreshTries = 100;

}  // namespace

std::optional<TFolder> TFolder::Open(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  TFolder folder(::open("/", kFolderFlags), "/");
  for (std::size_t start = 1;;) {
    struct stat st {};
    if (folder.fd_ < 0 || ::fstat(folder.fd_, &st) != 0 || !IsClosedFolder(st)) return std::nullopt;
    if (start >= path.size()) return folder;
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    std::optional<TFolder> next = folder.Existing(part);
    if (!next) return std::nullopt;
    folder = std::move(*next);
  }
}

TFolder::TFolder(TFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

TFolder& TFolder::operator=(TFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

TFolder::~TFolder() {
  if (fd_ >= 0) ::close(fd_);
}

TFolder::TEntry TFolder::Self() const {
  struct stat st {};
  ::fstat(fd_, &st);
  return EntryOf(path_.substr(path_.find_last_of('/') + 1), st);
}

bool TFolder::IsPrivate() const {
  const TEntry self = Self();
  return self.folder && self.ours && (self.mode & 077) == 0;
}

std::optional<TFolder> TFolder::Existing(const std::string& name) const {
  const int fd = ::openat(fd_, name.c_str(), kFolderFlags);
  if (fd < 0) return std::nullopt;
  return TFolder(fd, path_ + (path_ == "/" ? "" : "/") + name);
}

std::optional<TFolder> TFolder::Made(const std::string& name) const {
  if (::mkdirat(fd_, name.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  return Existing(name);
}

std::optional<TFolder> TFolder::OwnFolder(const std::string& name) const {
  std::optional<TFolder> folder = Made(name);
  if (!folder) return std::nullopt;
  const TEntry self = folder->Self();
  if (!self.ours || (self.mode != 0700 && ::fchmod(folder->fd_, 0700) != 0)) return std::nullopt;
  return folder;
}

std::optional<TFolder> TFolder::MakeFresh(const std::string& prefix) const {
  for (int i = 0; i < kFreshTries; ++i) {
    const std::string name = prefix + RandomPart();
    if (::mkdirat(fd_, name.c_str(), 0700) == 0) return OwnFolder(name);
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> TFolder::CreateFresh(const std::string& prefix,
                                                const std::string& suffix) const {
  for (int i = 0; i < kFreshTries; ++i) {
    std::string name = prefix;
    name += RandomPart();
    name += suffix;
    const int fd =
        ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // whatever the umask
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<TFolder::TEntry> TFolder::Entries() const {
  std::vector<TEntry> entries;
  const int fd = ::openat(fd_, ".", kFolderFlags);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) ::close(fd);
    return entries;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (std::optional<TEntry> found = Stat(entry->d_name)) entries.push_back(std::move(*found));
  }
  ::closedir(dir);
  return entries;
}

std::optional<TFolder::TEntry> TFolder::Stat(const std::string& name) const {
  struct stat st {};
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return EntryOf(name, st);
}

void TFolder::Remove(const std::string& name) const { ::unlinkat(fd_, name.c_str(), 0); }

// What is checked is what goes: the entry is read through a descriptor,
// and the name is removed only while it still names that file.
void TFolder::RemoveIfStill(const std::string& name,
                            const std::function<bool(const TEntry&)>& still) const {
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {
  }, named{};
  if (::fstat(fd, &opened) == 0 && still(EntryOf(name, opened)) &&
      ::fstatat(fd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    ::unlinkat(fd_, name.c_str(), 0);
  ::close(fd);
}

void TFolder::RemoveFolder(const std::string& name) const {
  ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
}

int TFolder::Seal(const std::string& name, const std::string& newName) const {
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  const bool sealed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0400) == 0;
  const int error = sealed ? 0 : S_ISREG(st.st_mode) ? errno : EINVAL;
  ::close(fd);
  if (!sealed) return error;
  if (::renameat2(fd_, name.c_str(), fd_, newName.c_str(), RENAME_NOREPLACE) != 0) return errno;
  return 0;
}

std::string TFolder::PinnedPath(const std::string& name) const {
  std::string path = "/proc/self/fd/" + std::to_string(fd_);
  return name.empty() ? path : path + "/" + name;
}

bool TFolder::StillAtPath() const {
  const std::optional<TFolder> again = Open(path_);
  struct stat mine {
  }, theirs{};
  return again && ::fstat(fd_, &mine) == 0 && ::fstat(again->fd_, &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

}  // namespace platform::automation
