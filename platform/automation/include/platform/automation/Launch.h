// Starting another program without a shell (POSIX only).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::automation {

// The first executable regular file named `name` in the folders of the
// PATH environment variable (the system's default path when PATH is
// unset). Only absolute entries are searched: an empty or relative entry
// (".", "bin") would run a program from the current folder.
std::optional<std::string> FindOnPath(const std::string& name);

// Whether `path` names a regular file (links followed) we may execute.
bool IsExecutableFile(const std::string& path);

// Starts `program` (a path) with `args` as its argument vector after
// argv[0], each element passed as it stands, without a shell. The program
// is not waited for and is no child of ours: it runs in a session of its
// own and leaves no zombie behind, with standard input from /dev/null.
// Returns 0 once the program runs, else the errno of the failed start.
int LaunchDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform::automation
