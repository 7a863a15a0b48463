#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/SystemFile.h"
#include "TrustedFiles.h"
#include "platform/Launch.h"

namespace handoff {
namespace {

using platform::TSystemFile;

// Enough for any real chain of links, as the kernel's own limit.
constexpr int kMaxLinks = 40;

bool OfUserOrRoot(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

bool IsClosedFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && OfUserOrRoot(st) &&
         ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

void PushParts(std::deque<std::string>& parts, const std::string& path) {
  std::vector<std::string> split;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) split.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  parts.insert(parts.begin(), split.begin(), split.end());
}

std::optional<std::string> LinkTarget(int linkFd) {
  std::string target(4096, '\0');
  const ssize_t size = ::readlinkat(linkFd, "", target.data(), target.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(size));
  return target;
}

// The file at `path`, opened with O_PATH, with its status, when trusted.
// The walk keeps the folders it went through, so that ".." (in the path
// or in a link's target) goes back to a folder already checked.
std::optional<TSystemFile> OpenTrusted(const std::string& path, struct stat& st) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<TSystemFile> walked;
  std::deque<std::string> parts;
  PushParts(parts, path);
  int links = 0;
  walked.emplace_back(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  while (true) {
    const int current = platform::Fd(walked.back());
    if (current < 0 || ::fstat(current, &st) != 0) return std::nullopt;
    if (parts.empty()) break;
    if (!IsClosedFolder(st)) return std::nullopt;
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (walked.size() > 1) walked.pop_back();
      continue;
    }
    TSystemFile next(::openat(current, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat nextSt {};
    if (platform::Fd(next) < 0 || ::fstat(platform::Fd(next), &nextSt) != 0 ||
        !OfUserOrRoot(nextSt))
      return std::nullopt;
    if (!S_ISLNK(nextSt.st_mode)) {
      walked.push_back(std::move(next));
      continue;
    }
    const std::optional<std::string> target = LinkTarget(platform::Fd(next));
    if (!target || ++links > kMaxLinks) return std::nullopt;
    while (target->front() == '/' && walked.size() > 1) walked.pop_back();
    PushParts(parts, *target);
  }
  if (walked.size() == 1 || !OfUserOrRoot(st) || (st.st_mode & 022) != 0) return std::nullopt;
  return std::move(walked.back());
}

}  // namespace

std::string PasswdHome() {
  const passwd* user = ::getpwuid(::geteuid());
  return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  return PasswdHome();
}

bool IsTrustedPath(const std::string& path) {
  struct stat st {};
  return OpenTrusted(path, st).has_value();
}

std::optional<std::string> ReadTrustedFile(const std::string& path) {
  struct stat st {};
  const std::optional<TSystemFile> trusted = OpenTrusted(path, st);
  if (!trusted || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::string self = "/proc/self/fd/" + std::to_string(platform::Fd(*trusted));
  const TSystemFile file(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (platform::Fd(file) < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  ssize_t got;
  while ((got = ::read(platform::Fd(file), buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  if (got < 0) return std::nullopt;
  return text;
}

namespace {

// The trusted program `path`, opened with O_PATH, when we may execute it.
std::optional<TSystemFile> OpenTrustedProgram(const std::string& path) {
  struct stat st {};
  std::optional<TSystemFile> trusted = OpenTrusted(path, st);
  if (!trusted || !S_ISREG(st.st_mode) ||
      ::access(("/proc/self/fd/" + std::to_string(platform::Fd(*trusted))).c_str(), X_OK) != 0)
    return std::nullopt;
  return trusted;
}

}  // namespace

bool IsTrustedProgram(const std::string& path) { return OpenTrustedProgram(path).has_value(); }

int LaunchTrustedProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
  const std::optional<TSystemFile> trusted = OpenTrustedProgram(path);
  if (!trusted) return EACCES;
  return platform::LaunchDetachedFile(platform::Fd(*trusted), path, args, environment);
}

}  // namespace handoff
