/// @file
/// Completing a worksheet file that ends without its EOF record.
///
/// A writer that dies with its file open leaves whole records and no EOF
/// record (unterminated), or, when the system stopped it inside a write,
/// whole records and the first part of one more (a torn tail). Both are
/// mended by keeping the whole records and appending the EOF record. A
/// FORMULA record with a text result at the end, whose STRING record never
/// came or came in part, is part of the tail: it is cut too, and the plan's
/// problem says so, since the EOF record right after it would be damage.
///
/// Anything else is damage that cutting would not mend, or a file of another
/// format, and is refused: a file that does not start with a whole worksheet
/// BOF record, and a record that is whole by its length but too short for
/// what it must hold (everything after it would be lost). A record that runs
/// past the end of the file is a torn tail only when the length it claims is
/// one the format allows for its kind; a larger one is a damaged length
/// field, and the bytes after it may well be whole records.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "excels/XlsReader.h"

namespace excels {

/// How a worksheet file ends.
enum class TEnding {
  kComplete,      ///< ends on the EOF record
  kUnterminated,  ///< whole records, no EOF record
  kTorn,          ///< whole records, then part of one
  kDamaged,       ///< damage that completing would not mend
  kForeign,       ///< not a worksheet in this record layout
};

/// What completing a file would do.
struct TCompletionPlan {
  TEnding ending = TEnding::kDamaged;  ///< how the file ends
  /// kUnterminated, kTorn: the bytes to keep before the EOF record is
  /// appended.
  std::size_t keep = 0;
  std::size_t tornBytes = 0;  ///< kTorn: how many bytes of the cut record there are
  /// What is wrong (the sheet's problem, or more where the reader's own
  /// words would suggest a torn tail); empty for kComplete.
  std::string problem;
};

/// Classifies how `sheet` (read by a walk, InspectSheet or InspectXlsFile)
/// ends.
TCompletionPlan PlanCompletion(const TSheetSummary& sheet);

/// The steps of completing a file in place, in order. A machine that stops
/// after any of them leaves either the old file or a complete one: until
/// the EOF record is written the file is as it was; once it is, the file
/// ends on it, followed until the cut by what is left of a torn record,
/// which readers ignore.
enum class TStep {
  kChecked,     ///< opened, locked, read and found to be completable
  kEofWritten,  ///< the EOF record written at the end of the whole records
  kFlushed,     ///< on the disk
  kCut,         ///< cut just after the EOF record
  kCutFlushed,  ///< that on the disk too
};

/// What CompleteFile found, and did.
struct TCompletion {
  TCompletionPlan plan;     ///< completed when kUnterminated or kTorn
  std::size_t records = 0;  ///< whole records before the EOF record
  std::size_t cells = 0;    ///< cells in those records
};

/// Completes the file `path` in place when it is unterminated or torn, and
/// tells what it found; leaves any other file as it was. The file is opened
/// for reading and writing with the user's own rights and locked (see
/// platform::TLockedFile), walked block by block and checked through that
/// one descriptor (memory: a block and a record, whatever the file's size),
/// and mended by the steps of TStep, each followed by a call of `afterStep`
/// (a test stops the work there by throwing). Throws what TLockedFile
/// throws, and NotEnoughMemoryFor(path) when not even a block fits in
/// memory. A mending step that fails (a full disk, a file-size limit) puts
/// back the bytes it overwrote and cuts the file to its old length before
/// its EWriteError is thrown, so the file is byte for byte as it was.
TCompletion CompleteFile(const std::string& path, const std::function<void(TStep)>& afterStep = {});

}  // namespace excels
