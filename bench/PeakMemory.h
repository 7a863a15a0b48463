// Peak resident set of a process, from /proc.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

// VmHWM of /proc/<pid>/status ("self" for this process) in KiB; 0 when it
// cannot be read. getrusage and wait4 would not do: a child started by
// fork and exec inherits the parent's high-water mark.
inline long PeakRssKiB(const std::string& pid = "self") {
  const std::string path = "/proc/" + pid + "/status";
  FILE* status = std::fopen(path.c_str(), "r");
  if (!status) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

}  // namespace bench
