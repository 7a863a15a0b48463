// File access as a user without root's rights: one source a system
// (FileRights_posix.cpp, FileRights_win.cpp).
#pragma once

namespace testing_support {

// While it lives, this thread's file access is checked as for a user who
// owns nothing here: on Linux run as root, the file system's user and group
// become nobody's (65534), so that a read-only file is one that cannot be
// written. Elsewhere it changes nothing.
class TWithoutRootsFileRights {
 public:
  TWithoutRootsFileRights();
  ~TWithoutRootsFileRights();
  TWithoutRootsFileRights(const TWithoutRootsFileRights&) = delete;
  TWithoutRootsFileRights& operator=(const TWithoutRootsFileRights&) = delete;

  // Whether a read-only file surely cannot be written while this lives.
  bool RefusesReadOnlyFiles() const;

 private:
  bool dropped_ = false;
};

}  // namespace testing_support
