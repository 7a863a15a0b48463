#include "calc/RenditionFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace calc {
namespace {

constexpr std::string_view kPrefix = "sheet-";
constexpr std::string_view kSuffix = ".xlsx";
constexpr std::string_view kTempName = "xlsdemo-";

// A real folder (no symbolic link) of this user's, made private.
bool IsOwnFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::string();
  std::string folder = std::string(runtime) + "/xlsdemo";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return IsOwnFolder(folder) ? folder : std::string();
}

std::string TempParent() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
}

std::string TempFolder() {
  std::string pattern = TempParent() + "/" + std::string(kTempName) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw platform::EFCreateError("Cannot create file " + pattern);
  return pattern;
}

bool IsRenditionName(std::string_view name) {
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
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
    if (folder == current || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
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

std::string RenditionFolder() {
  static std::mutex mutex;
  static std::string made;  // this process's, reused while it lasts
  const std::lock_guard lock(mutex);
  std::string folder = RuntimeFolder();
  if (folder.empty()) {
    if (made.empty() || !IsOwnFolder(made)) made = TempFolder();
    folder = made;
  }
  RemoveEarlierTempFolders(made);
  return folder;
}

void RemoveOldRenditions(const std::string& folder, std::chrono::seconds kept) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> old;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsRenditionName(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && now - st.st_mtime > kept.count()) old.emplace_back(entry->d_name);
  }
  for (const std::string& name : old) ::unlinkat(::dirfd(dir), name.c_str(), 0);
  ::closedir(dir);
}

std::string NewRenditionFile(const std::string& folder) {
  std::string path = folder + "/" + std::string(kPrefix) + "XXXXXX" + std::string(kSuffix);
  const int fd = ::mkostemps(path.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (fd < 0) throw platform::EFCreateError("Cannot create file " + path);
  ::fchmod(fd, 0600);  // mkstemp's mode already, whatever the umask
  ::close(fd);
  return path;
}

}  // namespace calc
