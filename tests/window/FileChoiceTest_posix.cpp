// A full disk for FileChoiceTest on POSIX systems: a file size limit.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <memory>

namespace window_test {
namespace {

// Files of this process cannot grow past `bytes` while it lives.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    (void)std::signal(SIGXFSZ, handler_);  // restoring what was set cannot fail
  }

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
};

}  // namespace

std::shared_ptr<void> LimitFileSize(std::uint64_t bytes) {
  return std::make_shared<TFileSizeLimit>(static_cast<rlim_t>(bytes));
}

}  // namespace window_test
