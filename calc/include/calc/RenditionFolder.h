// The user's private folder for renditions, so that nothing of a sheet lies
// readable by others.
#pragma once

#include <chrono>
#include <string>

namespace calc {

// How long a rendition is kept after it was written: long enough for a
// LibreOffice that is just starting to load it (once loaded as a new
// untitled document it no longer needs the file).
inline constexpr std::chrono::seconds kRenditionKept{60};

// The folder: $XDG_RUNTIME_DIR/xlsdemo, created with mode 0700 when
// missing, when XDG_RUNTIME_DIR is an absolute path and that folder is a
// real folder of the user's (its mode is then made 0700); otherwise a
// fresh folder (mode 0700) from mkdtemp in $TMPDIR or /tmp, made once per
// process and made again if it has gone. Throws EFCreateError "Cannot
// create file <folder>" when no folder can be made.
// Such folders that earlier processes left (private, the user's) lose
// their renditions as RemoveOldRenditions says, and once empty and
// unchanged for kRenditionKept they are removed.
std::string RenditionFolder();

// Removes the renditions (regular files "sheet-*.xlsx") in `folder` last
// written more than `kept` ago; others are left alone. Errors are ignored:
// a rendition left over is removed at a later hand-off.
void RemoveOldRenditions(const std::string& folder,
                         std::chrono::seconds kept = kRenditionKept);

// Creates a new empty rendition file "sheet-XXXXXX.xlsx" (mode 0600) in
// `folder` and returns its full path. Throws EFCreateError
// "Cannot create file <path>".
std::string NewRenditionFile(const std::string& folder);

}  // namespace calc
