// Reading an open file through to the count asked, the same on every
// system.
#include "System.h"
#include "platform/Errors.h"

namespace platform {

std::size_t ReadFully(const TSystemFile& file, const std::string& path, std::size_t offset,
                      char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const TMoved got = ReadSomeAt(file, offset + done, out + done, count - done);
    if (got.error != 0) throw CannotOpen(path, TSystemError{got.error});
    if (got.count == 0) break;
    done += got.count;
  }
  return done;
}

}  // namespace platform
