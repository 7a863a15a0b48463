// Replacing a file by new contents so that a machine that stops at any
// moment leaves either the old file or the new one. One implementation a
// system: ReplaceFile_posix.cpp (POSIX), ReplaceFile_win.cpp (Windows).
#pragma once

#include <cstddef>
#include <string>

namespace xlscheck {

// Replaces the regular file `path` by `bytes` so that a machine that stops
// at any moment leaves either the old file or the new one: writes a new
// sibling file, syncs it and moves it over the original in one step.
//   POSIX: the sibling is created exclusively with the original's owner and
//     mode, renamed over the original, and the folder synced. A symbolic
//     link is followed: its target is replaced.
//   Windows: the sibling is flushed (FlushFileBuffers) and put in the
//     original's place with ReplaceFileW, which keeps the original's
//     attributes, security descriptor and creation time.
// Throws platform::EFOpenError when the file is missing or not a regular
// file, platform::EWriteError "Cannot write file <path>: <reason>" on any
// other failure, in which case the original is untouched and the sibling
// removed. A file that another program holds open for writing is refused
// ("another program has it open for writing"). `expectedSize` guards
// against a writer still at work: when the file no longer has that size,
// nothing is replaced.
void ReplaceFile(const std::string& path, const std::string& bytes,
                 std::size_t expectedSize);

}  // namespace xlscheck
