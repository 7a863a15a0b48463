// A full disk for FileChoiceTest on Windows: none, no limit on a file's
// size is the process's own.
#include <cstdint>
#include <memory>

namespace window_test {

std::shared_ptr<void> LimitFileSize(std::uint64_t) { return nullptr; }

}  // namespace window_test
