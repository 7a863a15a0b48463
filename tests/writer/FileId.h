// Which file a name leads to, whatever its names: one source a system
// (FileId_posix.cpp, FileId_win.cpp).
#pragma once

#include <string>

namespace testing_support {

// The file's volume and number on it ("device:inode", or "volume serial:
// file index"), or "unknown" when it cannot be told.
std::string FileId(const std::string& path);

}  // namespace testing_support
