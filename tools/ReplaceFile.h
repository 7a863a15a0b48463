// Replacing a file safely, so that a machine that stops at any moment
// leaves either the old file or the new one.
#pragma once

#include <cstddef>
#include <string>

namespace xlscheck {

// Replaces the regular file `path` by `bytes` so that a machine that stops
// at any moment leaves either the old file or the new one: writes a new
// sibling file (created exclusively, with the original's owner and mode),
// syncs it, renames it over the original and syncs the folder. A symbolic
// link is followed: its target is replaced. Throws platform::EFOpenError
// when the file is missing or not a regular file, platform::EWriteError
// "Cannot write file <path>: <reason>" on any other failure, in which case
// the original is untouched and the sibling removed. `expectedSize` guards
// against a writer still at work: when the file no longer has that size,
// nothing is replaced.
void ReplaceFile(const std::string& path, const std::string& bytes,
                 std::size_t expectedSize);

}  // namespace xlscheck
