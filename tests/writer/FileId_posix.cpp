#include <sys/stat.h>

#include "FileId.h"

namespace testing_support {

std::string FileId(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "unknown";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace testing_support
