// The system calls that the platform's shared code builds on, each defined
// once per system in <Name>_posix.cpp and <Name>_win.cpp: an open file and
// the steps on it (SystemFile), opening for each file class (FileBytes,
// LockedFile, FileStream), huge pages (LargeBuffer), local time (Locale). What the classes check,
// repeat and report lives in <Name>.cpp, the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "platform/SystemFile.h"

namespace platform {

// Why a file was not opened as asked, the system's code beside it.
enum class TRefusal {
  kNone,
  kCannotOpen,    // the system's reason
  kNotRegular,    // a folder, a FIFO, a device, a pipe
  kCannotWrite,   // the user's rights, the lock: the system's reason
  kHeldByWriter,  // another program writes it (or shares it with no one)
  kHeldByReader,  // another program reads it and shares it with no writer
};

// A file opened by the steps below, or why not.
struct TOpened {
  TSystemFile file;
  std::size_t size = 0;  // its size once opened
  bool regular = true;   // false for a device written as a file
  TRefusal refusal = TRefusal::kNone;
  int error = 0;  // the system's code, 0 when it gave none
};

// Opens the regular file `path` to read it front to back; others may read
// it too. A FIFO or device is refused without blocking.
TOpened OpenToRead(const std::string& path);

// Opens the regular file `path` for reading and writing in place, kept
// from every other writer (see platform/LockedFile.h).
TOpened OpenToMend(const std::string& path);

// Creates `path` or truncates it, held by this writer alone (see
// platform/FileStream.h); a character device is kept, not regular.
TOpened CreateToWrite(const std::string& path);

// One read or write: the bytes moved (0 at the end of the file), or the
// system's code. An interrupted call is repeated; one call moves at most
// what the system takes at once.
struct TMoved {
  std::size_t count = 0;
  int error = 0;
};

// Reads up to `count` bytes at `offset`.
TMoved ReadSomeAt(const TSystemFile& file, std::size_t offset, char* out, std::size_t count);
// Writes up to `count` bytes at `offset`; nothing written is the system's
// error for it where it has one (EIO), else a count of 0.
TMoved WriteSomeAt(const TSystemFile& file, std::size_t offset, const char* bytes,
                   std::size_t count);
// Writes up to `count` bytes where the last write ended; nothing written
// is a full disk's error.
TMoved WriteSome(const TSystemFile& file, const char* bytes, std::size_t count);

// Waits until what was written is on the disk: 0, or the system's code.
int FlushFile(const TSystemFile& file);
// Cuts the file to `length` bytes, the next write there: 0, or the
// system's code.
int CutFile(const TSystemFile& file, std::size_t length);

// Reads `count` bytes at `offset` into `out`, fewer only at the end of the
// file: how many. Throws EFOpenError "Cannot open file <path>: <reason>"
// on a failed read (SystemFile.cpp).
std::size_t ReadFully(const TSystemFile& file, const std::string& path, std::size_t offset,
                      char* out, std::size_t count);

// At least `size` bytes on huge pages (LargeBuffer_<system>.cpp); null
// where the system gives none for a buffer of that size, the heap's then.
// Throws std::bad_alloc when the pages cannot be had.
std::shared_ptr<void> AllocateHugePages(std::size_t size);

// `time` in local time.
std::tm LocalTime(std::time_t time);

}  // namespace platform
