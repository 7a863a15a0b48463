/// @file
/// Steps on files by name that the standard library lacks: a new file of
/// a name no other has, its bytes made durable, a rename that never
/// replaces, a copy into a file that stays the file it is, and a
/// descriptor for C libraries that take one.
///
/// A step that can fail returns the system's error code (errno on POSIX
/// systems, GetLastError() on Windows), 0 when done; SystemReason gives the
/// words for it, so that each caller names the file as its user knows it.
#pragma once

#include <string>

#include "platform/Errors.h"

namespace platform {

/// Who may read and write a new file.
enum class TNewFileAccess {
  kOwnerOnly,  // its owner only (0600)
  kAsUsual,    // as any new file (0666 less the umask; on Windows both
               // are the folder's inherited access)
};

/// A new file: its path, or the error code when none was made.
struct TNewFile {
  std::string path;  ///< the file made
  int error = 0;     ///< the system's code when it could not be made
};

/// Makes the new empty file "<folder>/<prefix>XXXXXX" (six random letters
/// and digits) with `access`, and closes it. No file is left on failure.
TNewFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                          TNewFileAccess access);

/// Writes what the file `path` holds through to the disk (a link is not
/// followed). Returns 0, else the error code.
int SyncFile(const std::string& path);

/// Gives the file `from` the name `to`, replacing a file there only when
/// `replace`. Where the file system cannot rename without replacing, `to`
/// is made a second link and `from` removed. Returns 0, else the error
/// code (EEXIST, ERROR_ALREADY_EXISTS when `to` exists and not `replace`).
int RenameFile(const std::string& from, const std::string& to, bool replace);

/// Removes the file `path`; a failure goes unreported.
void RemoveFile(const std::string& path);

/// Whether a file can be created in `folder` (its path by its bytes, with
/// or without a separator at its end): tried with a new file
/// "<folder>/.xlsdemo-XXXXXX", removed at once, since permission bits do
/// not tell (an administrator, access control lists, Windows).
bool CanCreateFileIn(const std::string& folder);

/// The running program's folder by its bytes, ending in "/", where the
/// system names it so (Linux: /proc/self/exe); empty elsewhere (Windows),
/// where the caller asks its framework.
std::string RunningProgramFolder();

/// Replaces the content of the file `to` (made when missing, with mode
/// 0666 less the umask) with that of the file `from`; `to` stays the file
/// it is (its inode, owner and mode). Links are not followed. Returns 0,
/// else the error code of the step that failed, also of closing `to`.
int CopyFileInto(const std::string& from, const std::string& to);

/// What a name stands for, a link not followed.
enum class TFileKind {
  kMissing,  ///< nothing, or nothing that can be looked at (the steps that follow say why)
  kRegular,  ///< a regular file
  kOther,    ///< a link, folder, FIFO, device, socket
};

/// The kind of the file `path`, a link not followed.
TFileKind FileKindOf(const std::string& path);

/// Whether `a` and `b` name one file (POSIX systems: device and inode;
/// Windows: volume and file index), links followed; false when either
/// cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);

/// Gives the file `to` (a link not followed) the owner and group of the
/// file `from` where the system permits, and `from`'s permission bits
/// (read, write, run; never set-id or sticky), the group's bits cleared
/// when the group could not be given, so that no other group gains access. Returns 0,
/// else the error code. On Windows it does nothing: a new file takes its
/// folder's inherited access.
int TakeAccessOf(const std::string& from, const std::string& to);

/// A private folder "<folder>/<prefix>XXXXXX" (mode 0700) for a step's
/// temporary files. It goes with its files when its owner goes, and on
/// Linux also when SIGINT, SIGTERM or SIGHUP ends the process, which the
/// signal then ends as it would have (a signal the process ignores or
/// handles is left to it). On Windows, where no open file can be removed,
/// Ctrl+C, Ctrl+Break and closing the console ask the step to stop
/// (ScratchWorkInterrupted) and end the process once the folder is gone.
/// One at a time in a process.
class TScratchFolder {
 public:
  /// Makes the folder: Path() empty and Error() the system's code when
  /// none could be made.
  TScratchFolder(const std::string& folder, const std::string& prefix);
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  /// The folder, empty when none was made.
  const std::string& Path() const { return path_; }
  /// The system's code when no folder was made, else 0.
  int Error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

/// Whether the console asked the step of the TScratchFolder that exists to
/// stop (Windows); the step's long loops end with a failure then. Always
/// false on Linux, where the signal itself removes the folder.
bool ScratchWorkInterrupted();

/// A descriptor of the C runtime library: the descriptor, or -1 and the
/// error code.
struct TDescriptor {
  int fd = -1;    ///< the descriptor, -1 on failure
  int error = 0;  ///< the system's code on failure
};

/// Opens the file `path` for reading in binary mode, a link not followed,
/// not inherited by started programs, as a C runtime descriptor for
/// libraries that take one (libzip's zip_fdopen).
TDescriptor OpenForReading(const std::string& path);

/// Closes a descriptor OpenForReading gave; a failure goes unreported.
void CloseDescriptor(int fd);

}  // namespace platform
