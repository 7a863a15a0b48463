/// @file
/// TXlsFile writes one worksheet in the BIFF2 record layout, cell by cell.
///
/// Calling order: Open, then any number of Write* and SetColWidth calls in
/// any order (records land in call order), then Close. The writer keeps no
/// model of the sheet.
///
/// Two modes (SetBulkMode):
/// @verbatim
///   write-through (the default): each call hands its record to the file in
///                  one write before it returns.
///   bulk:          records gather in a buffer of kBulkBufferSize bytes owned
///                  by the writer and reach the file, whole, when the next
///                  record would not fit, on Flush and on Close. For programs
///                  that write many cells; records still in the buffer die
///                  with the process.
/// @endverbatim
/// Both modes produce the same bytes, and every write holds whole records,
/// so a process that dies between two writes leaves whole records. One that
/// is killed during a write can leave that write cut at a page boundary of
/// the file, where the system stops it (Linux); bulk mode's writes of many
/// pages make that far likelier than write-through's one record per write.
///
/// Every call either takes whole records or takes nothing and throws a
/// platform::Exception (see platform/Errors.h) whose message is meant for
/// the user:
/// @verbatim
///   EFCreateError  "Cannot create file <name>"               (Open)
///   EWriteError    "Cannot write file <name>: <reason>"      (any call that
///                  writes: the file still ends on its last whole record and
///                  stays open; in bulk mode the unwritten records stay in
///                  the buffer. The call can be repeated once there is room.
///                  From Close also a failure the system reports on
///                  releasing the file; then the file is released)
///   EOverflow      "Floating point overflow"                 (WriteNumber)
///   EOverflow      "Invalid floating point operation"        (WriteNumber,
///                  given a NaN)
///   ERangeError    a row, column or text the file cannot hold, or a call
///                  while no file is open
/// @endverbatim
///
/// The one exception from outside that list: SetBulkMode(true) throws
/// std::bad_alloc when its buffer cannot be had (there may be no file to
/// name in a message), and the mode stays write-through.
///
/// On POSIX systems a file-size limit (`ulimit -f`) raises SIGXFSZ, whose
/// default action ends the process inside the write that crossed it, leaving
/// part of a record. A program using the writer should ignore that signal
/// (`std::signal(SIGXFSZ, SIG_IGN)` at the start of main), as xlsdemo and
/// xlscheck do: the write then fails with EWriteError "Cannot write file
/// <name>: File too large" and the file keeps whole records. The library
/// never changes how the process handles signals.
///
/// Not thread-safe: use one writer from one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "excels/RecordFormat.h"
#include "platform/DateTime.h"

/// The worksheet writer and reader.
namespace excels {

/// Horizontal alignment of a cell. Other byte values are accepted and give
/// the file's "general" alignment.
enum TAlignment : std::uint8_t {
  taLeftJustify = 0,
  taRightJustify = 1,
  taCenter = 2,
};

using platform::TDateTime;  // days since 30 December 1899

/// Where the records go.
class TRecordSink {
 public:
  virtual ~TRecordSink() = default;
  /// Stores all of `bytes` or throws and stores none of them. `bytes` are
  /// whole records: the header, one record, or in bulk mode up to
  /// kBulkBufferSize bytes of them.
  virtual void Append(std::span<const std::uint8_t> bytes) = 0;
  /// Releases the file after the last Append. Throws EWriteError, as Append
  /// does, when the system reports a failure on releasing it; released
  /// either way. The default does nothing.
  virtual void Close() {}
};

/// Creates the sink for a file name; throws if it cannot.
using TSinkFactory = std::function<std::unique_ptr<TRecordSink>(const std::string& fileName)>;

/// Rows are 1..65536, columns 1..256 (stored 0-based).
/// @{
inline constexpr std::int32_t kMaxRow = 65536;
inline constexpr std::int32_t kMaxColumn = 256;
/// @}
/// Longest text a LABEL record holds.
inline constexpr std::size_t kMaxTextLength = record::kMaxTextLength;
/// Bytes the bulk mode gathers before it writes.
inline constexpr std::size_t kBulkBufferSize = std::size_t{64} * 1024;

/// The writer of one worksheet file (see Excels.h).
class TXlsFile {
 public:
  /// Writes files through the platform file stream.
  TXlsFile();
  /// Writes through the sinks that `createSink` makes (tests, other targets).
  explicit TXlsFile(TSinkFactory createSink);

  TXlsFile(const TXlsFile&) = delete;
  TXlsFile& operator=(const TXlsFile&) = delete;

  /// Appends the EOF record (after any buffered records) if a file is still
  /// open, so the file is complete; a failure to do so is swallowed: call
  /// Close to learn of it.
  ~TXlsFile();

  /// Creates (or truncates) `fileName` and appends the 95 header bytes: BOF,
  /// DIMENSIONS and the six FORMAT records, written at once in either mode.
  /// A file already open is closed first, with its EOF record. On failure no
  /// file is open afterwards.
  void Open(const std::string& fileName);

  /// Appends the EOF record (in bulk mode: writes the buffered records and
  /// the EOF record) and releases the file; does nothing when no file is
  /// open. If that cannot be written the file stays open and Close can be
  /// repeated. If the system reports a failure on releasing the file (NFS
  /// reports failed writes only then), Close throws that EWriteError too,
  /// but the file is released: none is open afterwards.
  void Close();

  /// Whether a file is open: from Open until Close succeeds.
  bool IsOpen() const { return FSink != nullptr; }

  /// Switches between bulk (true) and write-through (false) mode.
  /// REQUIRES: nothing; any time, with or without a file open.
  /// Switching bulk mode off flushes first; if that throws EWriteError, the
  /// mode stays bulk. Switching it on throws std::bad_alloc when the buffer
  /// cannot be had; the mode then stays write-through.
  void SetBulkMode(bool bulk);
  /// Whether bulk mode is on.
  bool BulkMode() const { return FBulk; }

  /// Bulk mode: writes the buffered records to the file now, in one write.
  /// REQUIRES: nothing; does nothing in write-through mode, with an empty
  /// buffer or with no file open.
  /// On EWriteError the records stay buffered and Flush can be repeated.
  void Flush();

  /// @name Cells and column widths
  /// REQUIRES (else ERangeError, nothing written): a file is open,
  /// 1 <= row <= kMaxRow, 1 <= column <= kMaxColumn.
  /// @{

  /// LABEL record. `text` is bytes of the file's code page (Windows-1252),
  /// at most kMaxTextLength of them.
  void WriteString(std::int32_t row, std::int32_t column, TAlignment alignment,
                   std::string_view text);
  /// INTEGER record for 0..65535, else a NUMBER record with format 4.
  void WriteInteger(std::int32_t row, std::int32_t column, TAlignment alignment,
                    std::int32_t value);
  void WriteInteger(std::int32_t row, std::int32_t column,
                    std::int32_t value);  ///< right-justified
  /// NUMBER record with format 4; `value` rounded to the nearest double.
  /// Throws EOverflow when that double would not be finite.
  void WriteNumber(std::int32_t row, std::int32_t column, TAlignment alignment, long double value);
  void WriteNumber(std::int32_t row, std::int32_t column,
                   long double value);  ///< right-justified
  /// NUMBER record with format 5 holding `date` unchanged.
  void WriteDate(std::int32_t row, std::int32_t column, TAlignment alignment, TDateTime date);
  void WriteDate(std::int32_t row, std::int32_t column,
                 TDateTime date);  ///< left-justified

  /// COLWIDTH record: `width` characters for `column` (1..kMaxColumn).
  void SetColWidth(std::int32_t column, std::uint8_t width);
  /// @}

 private:
  /// The checked path of each Write* and SetColWidth: everything the inline
  /// bulk path below does not take (write-through, a full buffer, no file,
  /// a bad argument). It checks, throws, flushes and writes.
  void WriteStringChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                          std::string_view text);
  void WriteIntegerChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                           std::int32_t value);
  void WriteNumberChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                          long double value);
  void WriteDateChecked(std::int32_t row, std::int32_t column, TAlignment alignment,
                        TDateTime date);
  void SetColWidthChecked(std::int32_t column, std::uint8_t width);

  /// Whether a record of `size` bytes for this cell can go straight into the
  /// bulk buffer: a valid row and column, bulk mode, a file open, and room.
  bool FitsBulk(std::int32_t row, std::int32_t column, std::size_t size) const;
  /// Takes `size` bytes at FTail for a record that FitsBulk, and returns
  /// where to encode it. Moving FTail before encoding saves reading it back
  /// after the stores (which the compiler must assume may change it).
  std::uint8_t* TakeBulk(std::size_t size);

  /// Checks what every cell and column-width record needs and returns where
  /// a record of `size` bytes is to be encoded.
  std::uint8_t* BeginRecord(std::int32_t row, std::int32_t column, std::size_t size);
  std::uint8_t* StartRecord(std::size_t size);
  /// Hands the record encoded up to `end` to the sink, or keeps it in the
  /// bulk buffer.
  void EmitRecord(std::uint8_t* end);
  std::size_t Buffered() const;
  /// Sets FRoom from the mode, the file and what the buffer holds.
  void ResetRoom();

  TSinkFactory FCreateSink;
  std::unique_ptr<TRecordSink> FSink;  ///< set exactly while a file is open
  bool FBulk = false;
  /// Bulk mode: whole records not yet written, from the start of the
  /// kBulkBufferSize bytes up to FTail; allocated while the mode is on.
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::uint8_t* FTail = nullptr;
  /// Bytes free after FTail while bulk mode is on and a file is open, else 0:
  /// then no record fits and every call takes the checked path.
  std::size_t FRoom = 0;
  /// Write-through: each record is encoded here and handed to the sink in
  /// one write. Holds the header and the longest LABEL record.
  std::uint8_t FRecord[std::max(record::kHeaderSize, record::kLongestLabelSize)] = {};
};

}  // namespace excels

/// The bulk mode's fast path, inline in the caller.
#include "excels/detail/XlsFileInline.h"
