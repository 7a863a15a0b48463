#include <sys/fsuid.h>
#include <unistd.h>

#include "FileRights.h"

namespace testing_support {

namespace {

constexpr int kNobody = 65534;

}  // namespace

// Only the file system's IDs change (not the process's), so root's are
// back when it ends.
TWithoutRootsFileRights::TWithoutRootsFileRights() : dropped_(::geteuid() == 0) {
  if (!dropped_) return;
  (void)::setfsgid(kNobody);
  (void)::setfsuid(kNobody);
}

TWithoutRootsFileRights::~TWithoutRootsFileRights() {
  if (!dropped_) return;
  (void)::setfsuid(0);
  (void)::setfsgid(0);
}

bool TWithoutRootsFileRights::RefusesReadOnlyFiles() const { return true; }

}  // namespace testing_support
