#include "calc/RenditionFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "HomeFolder.h"
#include "platform/Errors.h"

namespace calc {
namespace {

constexpr std::string_view kPrefix = "sheet-";
constexpr std::string_view kSuffix = ".xlsx";
constexpr std::size_t kUniqueLength = 6;  // mkstemp's XXXXXX
constexpr std::string_view kTempName = "xlsdemo-";
constexpr const char* kFolderName = "xlsdemo";

[[noreturn]] void RefuseCreate(const std::string& path) {
  throw platform::EFCreateError("Cannot create file " + path);
}

bool IsPrivate(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A real folder (no symbolic link) of this user's, made private.
bool IsOwnFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

// `parent`/xlsdemo, made when missing, when it is a real folder of the
// user's.
std::optional<std::string> OwnFolderIn(const std::string& parent) {
  std::string folder = parent + "/" + kFolderName;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsOwnFolder(folder)) return std::nullopt;
  return folder;
}

// A runtime folder of another user's (XDG_RUNTIME_DIR kept by `su`) is
// refused: that user could swap its xlsdemo between the check and the write.
std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/' || !IsPrivateFolder(runtime)) return std::string();
  return OwnFolderIn(runtime).value_or(std::string());
}

// $TMPDIR when no other user can change what it holds (a real folder of
// the user's or root's that no one else may write, unless it is sticky),
// else /tmp: the owner of a TMPDIR kept by `su` could swap the folder made
// in it.
std::string TempParent() {
  const char* tmp = std::getenv("TMPDIR");
  struct stat st {};
  const bool safe = tmp != nullptr && tmp[0] == '/' && ::lstat(tmp, &st) == 0 &&
                    S_ISDIR(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
                    ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
  return safe ? tmp : "/tmp";
}

std::string TempFolder() {
  std::string pattern = TempParent() + "/" + std::string(kTempName) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) RefuseCreate(pattern);
  return pattern;
}

// ~/snap/<snap>/common/xlsdemo, the part of the home a Snap may read. The
// home must be the user's, and each folder below it a real folder of the
// user's that no one else may write.
std::string SnapFolder(const std::string& snap) {
  const std::string home = HomeFolder();
  const std::string common = home + "/snap/" + snap + "/common";
  const std::string wanted = common + "/" + kFolderName;
  struct stat st {};
  if (home.empty() || snap.empty() || snap.find('/') != std::string::npos || snap.front() == '.' ||
      ::stat(home.c_str(), &st) != 0 || st.st_uid != ::geteuid())
    RefuseCreate(wanted);
  // NOLINTNEXTLINE(performance-inefficient-string-concatenation): three paths, built once
  for (const std::string& folder : {home + "/snap", home + "/snap/" + snap, common}) {
    ::mkdir(folder.c_str(), 0700);  // a Snap makes them on its first start
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 022) != 0)
      RefuseCreate(wanted);
  }
  std::optional<std::string> folder = OwnFolderIn(common);
  if (!folder) RefuseCreate(wanted);
  return *folder;
}

// "sheet-XXXXXX.xlsx" as NewRenditionFile makes it: XXXXXX.
std::optional<std::string_view> UniquePart(std::string_view name) {
  if (name.size() != kPrefix.size() + kUniqueLength + kSuffix.size() ||
      !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  return name.substr(kPrefix.size(), kUniqueLength);
}

// The size recorded in a sealed rendition's name "sheet-XXXXXX-<size>.xlsx".
std::optional<off_t> RecordedSize(std::string_view name) {
  const std::size_t sizeAt = kPrefix.size() + kUniqueLength + 1;
  if (name.size() <= sizeAt + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix) || name[sizeAt - 1] != '-')
    return std::nullopt;
  const std::string_view digits = name.substr(sizeAt, name.size() - sizeAt - kSuffix.size());
  off_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return size;
}

// Whether the entry is a rendition as WriteRendition left it, written more
// than `kept` ago.
bool IsOldRendition(const char* name, const struct stat& st, std::time_t now,
                    std::chrono::seconds kept) {
  const std::optional<off_t> size = RecordedSize(name);
  return size && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0400 &&
         st.st_nlink == 1 && st.st_size == *size && now - st.st_mtime > kept.count();
}

// The fallback folders that earlier processes left in $TMPDIR: their old
// renditions go as the current folder's do, and a folder that is then
// empty and was left unchanged for as long goes too.
void RemoveEarlierTempFolders(const std::string& current) {
  const std::string parent = TempParent();
  DIR* dir = ::opendir(parent.c_str());
  if (dir == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::vector<std::pair<std::string, bool>> earlier;  // folder, unchanged for long
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != kTempName.size() + 6 || !name.starts_with(kTempName)) continue;
    const std::string folder = parent + "/" + entry->d_name;
    struct stat st {};
    if (folder == current || ::lstat(folder.c_str(), &st) != 0 || !IsPrivate(st) ||
        (st.st_mode & 07777) != 0700)
      continue;
    earlier.emplace_back(folder, now - st.st_mtime > kRenditionKept.count());
  }
  ::closedir(dir);
  for (const auto& [folder, unchanged] : earlier) {
    RemoveOldRenditions(folder);
    if (unchanged) ::rmdir(folder.c_str());  // fails unless empty
  }
}

}  // namespace

std::string RenditionFolder(const std::string& snap) {
  static std::mutex mutex;
  static std::string made;  // this process's, reused while it lasts
  const std::lock_guard lock(mutex);
  std::string folder = snap.empty() ? RuntimeFolder() : SnapFolder(snap);
  if (folder.empty()) {
    if (made.empty() || !IsOwnFolder(made)) made = TempFolder();
    folder = made;
  }
  RemoveEarlierTempFolders(made);
  return folder;
}

bool IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && IsPrivate(st);
}

void RemoveOldRenditions(const std::string& folder, std::chrono::seconds kept) {
  // The folder is read and its entries removed through one descriptor of
  // the private folder itself, never through a link.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat folderStat {};
  DIR* dir = ::fstat(fd, &folderStat) == 0 && IsPrivate(folderStat) ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> old;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsOldRendition(entry->d_name, st, now, kept))
      old.emplace_back(entry->d_name);
  }
  for (const std::string& name : old) ::unlinkat(fd, name.c_str(), 0);
  ::closedir(dir);
}

std::string NewRenditionFile(const std::string& folder) {
  std::string path = folder + "/" + std::string(kPrefix) + "XXXXXX" + std::string(kSuffix);
  const int fd = ::mkostemps(path.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (fd < 0) RefuseCreate(path);
  ::fchmod(fd, 0600);  // mkstemp's mode already, whatever the umask
  ::close(fd);
  return path;
}

void CheckFreshRendition(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  struct stat st {};
  const bool fresh = slash != std::string::npos && IsPrivateFolder(path.substr(0, slash)) &&
                     ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                     st.st_uid == ::geteuid() && st.st_nlink == 1 && st.st_size == 0;
  if (!fresh) RefuseCreate(path);
}

std::string SealRendition(const std::string& path) {
  const auto refuse = [&](int error) {
    return platform::EWriteError("Cannot write file " + path + ": " + std::strerror(error));
  };
  const std::size_t slash = path.find_last_of('/');
  const std::optional<std::string_view> unique =
      UniquePart(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
  if (!unique) throw refuse(EINVAL);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw refuse(errno);
  struct stat st {};
  // Read-only: a program given the rendition itself (not as a template, as
  // LibreOffice is) then asks for another place to save the user's edits,
  // instead of saving them into a file that a later hand-off removes.
  const bool sealed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0400) == 0;
  const int error = errno;
  ::close(fd);
  if (!sealed) throw refuse(error);
  std::string sealedPath = path.substr(0, slash + 1) + std::string(kPrefix) + std::string(*unique) +
                           "-" + std::to_string(st.st_size) + std::string(kSuffix);
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, sealedPath.c_str(), RENAME_NOREPLACE) != 0)
    throw refuse(errno);
  return sealedPath;
}

}  // namespace calc
