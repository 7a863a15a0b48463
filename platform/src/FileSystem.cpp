// Steps on files by name built on the system's own, the same on every
// system.
#include "platform/FileSystem.h"

namespace platform {

bool CanCreateFileIn(const std::string& folder) {
  // One separator at the end is the one CreateUniqueFile adds; a root
  // ("/", "C:\") keeps its own.
  std::string parent = folder;
  if (!parent.empty() && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
  const TNewFile probe = CreateUniqueFile(parent, ".xlsdemo-", TNewFileAccess::kOwnerOnly);
  if (probe.error != 0) return false;
  RemoveFile(probe.path);
  return true;
}

}  // namespace platform
