#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "FolderNames.h"
#include "System.h"
#include "platform/Folder.h"

namespace platform {
namespace folder {

const char kSeparator = '/';

void FillRandom(unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t got = ::getrandom(bytes, count, 0);
    if (got < 0 && errno != EINTR) std::abort();  // no kernel that lacks it is supported
    if (got > 0) {
      bytes += got;
      count -= static_cast<std::size_t>(got);
    }
  }
}

}  // namespace folder

namespace {

using folder::Joined;
using folder::TMade;

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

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

// What became of making an entry: `result` a descriptor, or 0 / -1.
TMade Outcome(int result) {
  return result >= 0 ? TMade::kMade : errno == EEXIST ? TMade::kTaken : TMade::kFailed;
}

}  // namespace

std::optional<TFolder> TFolder::OpenRoot(const std::string& path, std::size_t& partsAt) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  partsAt = 1;
  return TFolder(::open("/", kFolderFlags), "/");
}

// Only the user or root can change what it holds.
bool TFolder::PassesOpen() const {
  struct stat st {};
  return Fd(handle_) >= 0 && ::fstat(Fd(handle_), &st) == 0 && IsClosedFolder(st);
}

TFolder::~TFolder() {
  if (Fd(handle_) >= 0) ::close(Fd(handle_));
}

TFolder::TEntry TFolder::Self() const {
  struct stat st {};
  ::fstat(Fd(handle_), &st);
  return EntryOf(folder::LastPart(path_), st);
}

std::optional<TFolder> TFolder::Existing(const std::string& name) const {
  const int fd = ::openat(Fd(handle_), name.c_str(), kFolderFlags);
  if (fd < 0) return std::nullopt;
  return TFolder(fd, Joined(path_, name));
}

std::optional<TFolder> TFolder::Made(const std::string& name) const {
  if (::mkdirat(Fd(handle_), name.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  return Existing(name);
}

std::optional<TFolder> TFolder::OwnFolder(const std::string& name) const {
  std::optional<TFolder> folder = Made(name);
  if (!folder) return std::nullopt;
  const TEntry self = folder->Self();
  if (!self.ours || (self.mode != 0700 && ::fchmod(Fd(folder->handle_), 0700) != 0))
    return std::nullopt;
  return folder;
}

std::optional<TFolder> TFolder::MakeFresh(const std::string& prefix) const {
  const std::optional<std::string> name =
      folder::FreshName(prefix, "", [&](const std::string& fresh) {
        return Outcome(::mkdirat(Fd(handle_), fresh.c_str(), 0700));
      });
  return name ? OwnFolder(*name) : std::nullopt;
}

std::optional<std::string> TFolder::CreateFresh(const std::string& prefix,
                                                const std::string& suffix) const {
  return folder::FreshName(prefix, suffix, [&](const std::string& fresh) {
    const TSystemFile file(::openat(Fd(handle_), fresh.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.IsOpen()) ::fchmod(Fd(file), 0600);  // whatever the umask
    return Outcome(Fd(file));
  });
}

std::vector<TFolder::TEntry> TFolder::Entries() const {
  std::vector<TEntry> entries;
  TSystemFile listed(::openat(Fd(handle_), ".", kFolderFlags));
  DIR* dir = listed.IsOpen() ? ::fdopendir(Fd(listed)) : nullptr;
  if (dir == nullptr) return entries;
  listed.Release();  // closedir closes it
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
  if (::fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return EntryOf(name, st);
}

void TFolder::Remove(const std::string& name) const { ::unlinkat(Fd(handle_), name.c_str(), 0); }

// What is checked is what goes: the entry is read through a descriptor,
// and the name is removed only while it still names that file.
void TFolder::RemoveIfStill(const std::string& name,
                            const std::function<bool(const TEntry&)>& still) const {
  const TSystemFile file(
      ::openat(Fd(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) return;
  struct stat opened {
  }, named{};
  if (::fstat(Fd(file), &opened) == 0 && still(EntryOf(name, opened)) &&
      ::fstatat(Fd(handle_), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    ::unlinkat(Fd(handle_), name.c_str(), 0);
}

void TFolder::RemoveFolder(const std::string& name) const {
  ::unlinkat(Fd(handle_), name.c_str(), AT_REMOVEDIR);
}

int TFolder::Seal(const std::string& name, const std::string& newName) const {
  {
    const TSystemFile file(::openat(Fd(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsOpen()) return errno;
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0 || !S_ISREG(st.st_mode)) return EINVAL;
    if (::fchmod(Fd(file), 0400) != 0) return errno;
  }
  if (::renameat2(Fd(handle_), name.c_str(), Fd(handle_), newName.c_str(), RENAME_NOREPLACE) != 0)
    return errno;
  return 0;
}

std::string TFolder::PinnedPath(const std::string& name) const {
  std::string path = "/proc/self/fd/" + std::to_string(Fd(handle_));
  return name.empty() ? path : path + "/" + name;
}

bool TFolder::StillAtPath() const {
  const std::optional<TFolder> again = Open(path_);
  struct stat mine {
  }, theirs{};
  return again && ::fstat(Fd(handle_), &mine) == 0 && ::fstat(Fd(again->handle_), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

}  // namespace platform
