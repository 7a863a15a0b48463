#include "FileRights.h"

namespace testing_support {

// Windows has no root; under wine run as root a read-only file is written
// anyway, and the case that needs it is left out there.
TWithoutRootsFileRights::TWithoutRootsFileRights() = default;
TWithoutRootsFileRights::~TWithoutRootsFileRights() = default;

bool TWithoutRootsFileRights::RefusesReadOnlyFiles() const { return false; }

}  // namespace testing_support
