// The user's private folder for renditions, so that nothing of a sheet lies
// readable by others and no other user can swap a rendition's path.
//
// libxlsxwriter writes a rendition by its name, so what keeps the write
// safe is a folder that only the user can change, in a parent that no
// other user can change either (the user's checked runtime folder, the
// sticky /tmp, a Snap's folder in the user's home), checked again right
// before the write, and a file name that is fresh.
#pragma once

#include <chrono>
#include <string>

namespace calc {

// How long a rendition is kept after it was written: long enough for a
// LibreOffice that is just starting to load it (once loaded as a new
// untitled document it no longer needs the file).
inline constexpr std::chrono::seconds kRenditionKept{60};

// The folder, for a program outside a Snap (`snap` empty):
// $XDG_RUNTIME_DIR/xlsdemo, created with mode 0700 when missing, when
// XDG_RUNTIME_DIR is an absolute path to a real folder (no link) of the
// effective user's with no permission for group or others, and its
// xlsdemo is a real folder of the user's (its mode is then made 0700);
// otherwise a fresh folder (mode 0700) from mkdtemp in $TMPDIR (when it is
// a real folder of the user's or root's that no one else may write, unless
// it is sticky) or /tmp, made once per process and made again if it has
// gone.
// For a Snap's program (`snap`: the Snap's name), which sees neither of
// those: ~/snap/<snap>/common/xlsdemo (missing folders made 0700), when
// the home is the user's, ~/snap, ~/snap/<snap> and its common are real
// folders of the user's that no one else may write, and xlsdemo a real
// folder of the user's (made 0700).
// Throws EFCreateError "Cannot create file <folder>" when no folder can be
// made or used.
// Fallback folders that earlier processes left (private, the user's) lose
// their renditions as RemoveOldRenditions says, and once empty and
// unchanged for kRenditionKept they are removed.
std::string RenditionFolder(const std::string& snap = {});

// Whether `folder` is a real folder (no link) of the effective user's with
// no permission for group or others.
bool IsPrivateFolder(const std::string& folder);

// Removes from the private `folder` the renditions last written more than
// `kept` ago that are still what WriteRendition left: a file of the user's
// named as SealRendition names it, regular, mode 0400, one link, of the
// size its name records. Anything else stays (a file that a program saved
// at a rendition's name, for one). Errors are ignored: a rendition left
// over is removed at a later hand-off.
void RemoveOldRenditions(const std::string& folder, std::chrono::seconds kept = kRenditionKept);

// Creates a new empty rendition file "sheet-XXXXXX.xlsx" (mode 0600) in
// `folder` and returns its full path. Throws EFCreateError
// "Cannot create file <path>".
std::string NewRenditionFile(const std::string& folder);

// Checks, right before it is written by name, that the file `path` made by
// NewRenditionFile is still that fresh empty file of the user's (one link,
// no link itself) in a folder that is still private. Throws EFCreateError
// "Cannot create file <path>".
void CheckFreshRendition(const std::string& path);

// Makes the written rendition `path` read-only (0400) and renames it to
// "sheet-XXXXXX-<size>.xlsx", recording the size it was written with;
// returns the new path. Throws EWriteError "Cannot write file <path>:
// <reason>".
std::string SealRendition(const std::string& path);

}  // namespace calc
