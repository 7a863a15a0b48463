// Starting another program without a shell (POSIX only).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::automation {

// Whether `path` names a regular file (links followed) we may execute.
bool IsExecutableFile(const std::string& path);

// The first file named `name` that `accept` takes (by default: an
// executable regular file) in the folders of the PATH environment variable
// (the system's default path when PATH is unset). Only absolute entries
// are searched: an empty or relative entry (".", "bin") would run a
// program from the current folder.
std::optional<std::string> FindOnPath(const std::string& name,
                                      bool (*accept)(const std::string&) = IsExecutableFile);

// Starts `program` (a path) with `args` as its argument vector after
// argv[0], each element passed as it stands, without a shell. The program
// is not waited for and is no child of ours: it runs in a session of its
// own and leaves no zombie behind, with standard input from /dev/null.
// `environment` holds "NAME=value" settings made over our own environment
// for the program (as `env NAME=value program` makes them).
// Returns 0 once the program runs, else the errno of the failed start.
int LaunchDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {});

}  // namespace platform::automation
