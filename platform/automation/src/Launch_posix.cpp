#include "platform/automation/Launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace platform::automation {
namespace {

std::string SearchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  std::string fallback(size, '\0');
  if (size > 0) ::confstr(_CS_PATH, fallback.data(), size);
  return fallback.c_str();
}

// Between fork and exec only async-signal-safe calls are allowed: the
// caller may have other threads (the GUI toolkit's) holding locks.
[[noreturn]] void ReportAndExit(int pipeFd, int error) {
  (void)!::write(pipeFd, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void RunDetachedChild(const char* program, char* const argv[], int pipeFd) {
  ::setsid();  // out of our session: no signals from our terminal
  const pid_t grandchild = ::fork();
  if (grandchild < 0) ReportAndExit(pipeFd, errno);
  if (grandchild > 0) ::_exit(0);  // orphans the program: init reaps it

  const int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull >= 0 && devNull != STDIN_FILENO) {
    ::dup2(devNull, STDIN_FILENO);
    ::close(devNull);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(program, argv);
  ReportAndExit(pipeFd, errno);
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const std::string folders = SearchPath();
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string_view folder(folders.data() + start, end - start);
    if (folder.starts_with('/')) {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

int LaunchDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The program's exec closes this pipe; a failed start writes its errno.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return error;
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    RunDetachedChild(program.c_str(), argv.data(), pipeFds[1]);
  }
  ::close(pipeFds[1]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  while ((got = ::read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(pipeFds[0]);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace platform::automation
