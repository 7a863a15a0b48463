// TXlsFile writes one worksheet in the BIFF2 record layout, cell by cell.
//
// Calling order: Open, then any number of Write* and SetColWidth calls in
// any order (records land in call order), then Close. The writer keeps no
// model of the sheet.
//
// Two modes (SetBulkMode):
//   write-through (the default): each call hands its record to the file in
//                  one write before it returns.
//   bulk:          records gather in a buffer of kBulkBufferSize bytes owned
//                  by the writer and reach the file, whole, when the next
//                  record would not fit, on Flush and on Close. For programs
//                  that write many cells; records still in the buffer die
//                  with the process.
// Both modes produce the same bytes, and every write holds whole records,
// so a process that dies between two writes leaves whole records. One that
// is killed during a write can leave that write cut at a page boundary of
// the file, where the system stops it (Linux); bulk mode's writes of many
// pages make that far likelier than write-through's one record per write.
//
// Every call either takes whole records or takes nothing and throws a
// platform::Exception (see platform/Errors.h) whose message is meant for
// the user:
//   EFCreateError  "Cannot create file <name>"               (Open)
//   EWriteError    "Cannot write file <name>: <reason>"      (any call that
//                  writes: the file still ends on its last whole record and
//                  stays open; in bulk mode the unwritten records stay in
//                  the buffer. The call can be repeated once there is room)
//   EOverflow      "Floating point overflow"                 (WriteNumber)
//   ERangeError    a row, column or text the file cannot hold, or a call
//                  while no file is open
//
// Not thread-safe: use one writer from one thread.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace excels {

// Horizontal alignment of a cell. Other byte values are accepted and give
// the file's "general" alignment.
enum TAlignment : std::uint8_t {
  taLeftJustify = 0,
  taRightJustify = 1,
  taCenter = 2,
};

// Days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

// Where the records go. Append stores all of `bytes` or throws and stores
// none of them. `bytes` are whole records: the header, one record, or in
// bulk mode up to kBulkBufferSize bytes of them.
class TRecordSink {
 public:
  virtual ~TRecordSink() = default;
  virtual void Append(std::span<const std::uint8_t> bytes) = 0;
};

// Creates the sink for a file name; throws if it cannot.
using TSinkFactory =
    std::function<std::unique_ptr<TRecordSink>(const std::string& fileName)>;

// Rows are 1..65536, columns 1..256 (stored 0-based).
inline constexpr std::int32_t kMaxRow = 65536;
inline constexpr std::int32_t kMaxColumn = 256;
// Longest text a LABEL record holds.
inline constexpr std::size_t kMaxTextLength = 255;
// Bytes the bulk mode gathers before it writes.
inline constexpr std::size_t kBulkBufferSize = 64 * 1024;

class TXlsFile {
 public:
  // Writes files through the platform file stream.
  TXlsFile();
  // Writes through the sinks that `createSink` makes (tests, other targets).
  explicit TXlsFile(TSinkFactory createSink);

  TXlsFile(const TXlsFile&) = delete;
  TXlsFile& operator=(const TXlsFile&) = delete;

  // Appends the EOF record (after any buffered records) if a file is still
  // open, so the file is complete; a failure to do so is swallowed: call
  // Close to learn of it.
  ~TXlsFile();

  // Creates (or truncates) `fileName` and appends the 95 header bytes: BOF,
  // DIMENSIONS and the six FORMAT records, written at once in either mode.
  // A file already open is closed first, with its EOF record. On failure no
  // file is open afterwards.
  void Open(const std::string& fileName);

  // Appends the EOF record (in bulk mode: writes the buffered records and
  // the EOF record) and releases the file; does nothing when no file is
  // open. If that cannot be written the file stays open and Close can be
  // repeated.
  void Close();

  bool IsOpen() const { return FStream != nullptr; }

  // Switches between bulk (true) and write-through (false) mode.
  // REQUIRES: nothing; any time, with or without a file open.
  // Switching bulk mode off flushes first; if that throws EWriteError, the
  // mode stays bulk.
  void SetBulkMode(bool bulk);
  bool BulkMode() const { return FBulk; }

  // Bulk mode: writes the buffered records to the file now, in one write.
  // REQUIRES: nothing; does nothing in write-through mode, with an empty
  // buffer or with no file open.
  // On EWriteError the records stay buffered and Flush can be repeated.
  void Flush();

  // REQUIRES (else ERangeError, nothing written): a file is open,
  // 1 <= row <= kMaxRow, 1 <= column <= kMaxColumn.

  // LABEL record. `text` is bytes of the file's code page (Windows-1252),
  // at most kMaxTextLength of them.
  void WriteString(std::int32_t row, std::int32_t column, TAlignment alignment,
                   std::string_view text);
  // INTEGER record for 0..65535, else a NUMBER record with format 4.
  void WriteInteger(std::int32_t row, std::int32_t column,
                    TAlignment alignment, std::int32_t value);
  void WriteInteger(std::int32_t row, std::int32_t column,
                    std::int32_t value);  // right-justified
  // NUMBER record with format 4; `value` rounded to the nearest double.
  // Throws EOverflow when that double would not be finite.
  void WriteNumber(std::int32_t row, std::int32_t column, TAlignment alignment,
                   long double value);
  void WriteNumber(std::int32_t row, std::int32_t column,
                   long double value);  // right-justified
  // NUMBER record with format 5 holding `date` unchanged.
  void WriteDate(std::int32_t row, std::int32_t column, TAlignment alignment,
                 TDateTime date);
  void WriteDate(std::int32_t row, std::int32_t column,
                 TDateTime date);  // left-justified

  // COLWIDTH record: `width` characters for `column` (1..kMaxColumn).
  void SetColWidth(std::int32_t column, std::uint8_t width);

 private:
  // The checked path of each Write* and SetColWidth: everything the inline
  // bulk path below does not take (write-through, a full buffer, no file,
  // a bad argument). It checks, throws, flushes and writes.
  void WriteStringChecked(std::int32_t row, std::int32_t column,
                          TAlignment alignment, std::string_view text);
  void WriteIntegerChecked(std::int32_t row, std::int32_t column,
                           TAlignment alignment, std::int32_t value);
  void WriteNumberChecked(std::int32_t row, std::int32_t column,
                          TAlignment alignment, long double value);
  void WriteDateChecked(std::int32_t row, std::int32_t column,
                        TAlignment alignment, TDateTime date);
  void SetColWidthChecked(std::int32_t column, std::uint8_t width);

  // Whether a record of `size` bytes for this cell can go straight into the
  // bulk buffer: a valid row and column, bulk mode, a file open, and room.
  bool FitsBulk(std::int32_t row, std::int32_t column, std::size_t size) const;
  // Takes `size` bytes at FTail for a record that FitsBulk, and returns
  // where to encode it. Moving FTail before encoding saves reading it back
  // after the stores (which the compiler must assume may change it).
  std::uint8_t* TakeBulk(std::size_t size);

  // Checks what every cell and column-width record needs and returns where
  // a record of `size` bytes is to be encoded.
  std::uint8_t* BeginRecord(std::int32_t row, std::int32_t column,
                            std::size_t size);
  std::uint8_t* StartRecord(std::size_t size);
  // Hands the record encoded up to `end` to the sink, or keeps it in the
  // bulk buffer.
  void EmitRecord(std::uint8_t* end);
  std::size_t Buffered() const;
  // Sets FRoom from the mode, the file and what the buffer holds.
  void ResetRoom();

  TSinkFactory FCreateStream;
  std::unique_ptr<TRecordSink> FStream;  // set exactly while a file is open
  bool FBulk = false;
  // Bulk mode: whole records not yet written, from the start of the
  // kBulkBufferSize bytes up to FTail; allocated while the mode is on.
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::uint8_t* FTail = nullptr;
  // Bytes free after FTail while bulk mode is on and a file is open, else 0:
  // then no record fits and every call takes the checked path.
  std::size_t FRoom = 0;
  // Write-through: each record is encoded here and handed to the sink in
  // one write. Holds the 95-byte header and the longest LABEL record.
  std::uint8_t FRecord[272] = {};
};


// ---- Inline definitions ----
//
// Bulk mode's fast path. Its records are 8 to 267 bytes, mostly under 20:
// beside them a call, its checks and the buffer's bookkeeping would cost as
// much as writing the bytes. So each Write* tests, in the caller's code,
// the one condition of the common case (valid cell, bulk mode with a file
// open and room in the buffer) and encodes the record straight into the
// buffer; anything else takes the checked path, out of line. Both paths
// encode with the same functions, so they produce the same bytes.

namespace detail {

// Record ids and sizes (4-byte record header included).
inline constexpr std::uint16_t kIntegerId = 0x0002;
inline constexpr std::uint16_t kNumberId = 0x0003;
inline constexpr std::uint16_t kLabelId = 0x0004;
inline constexpr std::uint16_t kColWidthId = 0x0024;
inline constexpr std::size_t kIntegerSize = 13;
inline constexpr std::size_t kNumberSize = 19;
inline constexpr std::size_t kLabelSize = 12;  // plus the text
inline constexpr std::size_t kColWidthSize = 8;

// Cell attribute words: byte 0 always 0, byte 1 the number format index.
inline constexpr std::uint16_t kGeneralFormat = 0x0000;  // "General"
inline constexpr std::uint16_t kNumberFormat = 0x0400;   // "# ### ##0.00"
inline constexpr std::uint16_t kDateFormat = 0x0500;     // "yyyy/mm/dd"

// Stores `value` little-endian at `out`; returns the end of what it stored.
template <std::unsigned_integral T>
inline std::uint8_t* Put(std::uint8_t* out, T value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, sizeof value);  // one move
    return out + sizeof value;
  } else {
    for (std::size_t i = 0; i < sizeof value; ++i) {
      *out++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return out;
  }
}

// The primitives: each stores its value little-endian at `out` and returns
// the end of what it stored.
inline std::uint8_t* WriteByte(std::uint8_t* out, std::uint8_t value) {
  return Put(out, value);
}
inline std::uint8_t* WriteWord(std::uint8_t* out, std::uint16_t value) {
  return Put(out, value);
}
inline std::uint8_t* WriteLong(std::uint8_t* out, std::uint32_t value) {
  return Put(out, value);
}
// IEEE 754 double, little-endian whatever the host's byte order.
inline std::uint8_t* WriteDouble(std::uint8_t* out, double value) {
  return Put(out, std::bit_cast<std::uint64_t>(value));
}

// 1 left, 3 right, 2 centre, 0 general for any other byte.
constexpr std::uint8_t AlignmentCode(TAlignment alignment) {
  return alignment < 3 ? static_cast<std::uint8_t>(0x020301u >> (8 * alignment))
                       : std::uint8_t{0};
}

// Both 1-based and in range, in one test: row-1 below 2^16, column-1
// below 2^8 (wrapping makes a value below 1 huge).
constexpr bool ValidCell(std::int32_t row, std::int32_t column) {
  static_assert(kMaxRow == 1 << 16 && kMaxColumn == 1 << 8);
  const std::uint32_t rowIndex = static_cast<std::uint32_t>(row) - 1u;
  const std::uint32_t columnIndex = static_cast<std::uint32_t>(column) - 1u;
  return ((rowIndex >> 16) | (columnIndex >> 8)) == 0;
}

// Record id and body length: the 4 bytes every record starts with.
inline std::uint8_t* WriteRecordStart(std::uint8_t* out, std::uint16_t id,
                                      std::size_t size) {
  out = WriteWord(out, id);
  return WriteWord(out, static_cast<std::uint16_t>(size - 4));
}

// 7 bytes: row-1, column-1 (words), attribute word, alignment code.
inline std::uint8_t* WriteCellHeader(std::uint8_t* out, std::int32_t row,
                                     std::int32_t column,
                                     std::uint16_t attributes,
                                     std::uint8_t code) {
  out = WriteWord(out, static_cast<std::uint16_t>(row - 1));
  out = WriteWord(out, static_cast<std::uint16_t>(column - 1));
  out = WriteWord(out, attributes);
  return WriteByte(out, code);
}

// The cell header with the alignment mapped to its code.
inline std::uint8_t* WriteCellStart(std::uint8_t* out, std::int32_t row,
                                    std::int32_t column,
                                    std::uint16_t attributes,
                                    TAlignment alignment) {
  return WriteCellHeader(out, row, column, attributes,
                         AlignmentCode(alignment));
}

// LABEL: id, 8+n, cell start, n, n characters
inline std::uint8_t* PutLabel(std::uint8_t* out, std::int32_t row,
                              std::int32_t column, TAlignment alignment,
                              std::string_view text) {
  out = WriteRecordStart(out, kLabelId, kLabelSize + text.size());
  out = WriteCellStart(out, row, column, kGeneralFormat, alignment);
  out = WriteByte(out, static_cast<std::uint8_t>(text.size()));
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// INTEGER: id, 9, cell start, value 0..65535
inline std::uint8_t* WriteWordCell(std::uint8_t* out, std::int32_t row,
                                   std::int32_t column, TAlignment alignment,
                                   std::uint16_t value) {
  out = WriteRecordStart(out, kIntegerId, kIntegerSize);
  out = WriteCellStart(out, row, column, kGeneralFormat, alignment);
  return WriteWord(out, value);
}

// NUMBER: id, 15, cell start (attributes give the format), double
inline std::uint8_t* PutNumber(std::uint8_t* out, std::int32_t row,
                               std::int32_t column, std::uint16_t attributes,
                               TAlignment alignment, double value) {
  out = WriteRecordStart(out, kNumberId, kNumberSize);
  out = WriteCellStart(out, row, column, attributes, alignment);
  return WriteDouble(out, value);
}

// COLWIDTH: id, 4, first column, last column, width*255+225
inline std::uint8_t* PutColWidth(std::uint8_t* out, std::int32_t column,
                                 std::uint8_t width) {
  const auto index = static_cast<std::uint8_t>(column - 1);
  out = WriteRecordStart(out, kColWidthId, kColWidthSize);
  out = WriteByte(out, index);
  out = WriteByte(out, index);
  return WriteWord(out, static_cast<std::uint16_t>(width * 255 + 225));
}

}  // namespace detail

inline bool TXlsFile::FitsBulk(std::int32_t row, std::int32_t column,
                               std::size_t size) const {
  return detail::ValidCell(row, column) && size <= FRoom;
}

inline std::uint8_t* TXlsFile::TakeBulk(std::size_t size) {
  std::uint8_t* const out = FTail;
  FTail = out + size;
  FRoom -= size;
  return out;
}

inline void TXlsFile::WriteString(std::int32_t row, std::int32_t column,
                                  TAlignment alignment, std::string_view text) {
  const std::size_t size = detail::kLabelSize + text.size();
  if (text.size() <= kMaxTextLength && FitsBulk(row, column, size)) [[likely]] {
    detail::PutLabel(TakeBulk(size), row, column, alignment, text);
  } else {
    WriteStringChecked(row, column, alignment, text);
  }
}

inline void TXlsFile::WriteInteger(std::int32_t row, std::int32_t column,
                                   TAlignment alignment, std::int32_t value) {
  if (static_cast<std::uint32_t>(value) <= 0xFFFF &&
      FitsBulk(row, column, detail::kIntegerSize)) [[likely]] {
    detail::WriteWordCell(TakeBulk(detail::kIntegerSize), row, column, alignment,
                       static_cast<std::uint16_t>(value));
  } else {
    WriteIntegerChecked(row, column, alignment, value);
  }
}

inline void TXlsFile::WriteInteger(std::int32_t row, std::int32_t column,
                                   std::int32_t value) {
  WriteInteger(row, column, taRightJustify, value);
}

inline void TXlsFile::WriteNumber(std::int32_t row, std::int32_t column,
                                  TAlignment alignment, long double value) {
  if (FitsBulk(row, column, detail::kNumberSize)) [[likely]] {
    const double narrowed = static_cast<double>(value);
    if (std::isfinite(narrowed)) [[likely]] {
      detail::PutNumber(TakeBulk(detail::kNumberSize), row, column,
                        detail::kNumberFormat, alignment, narrowed);
      return;
    }
  }
  WriteNumberChecked(row, column, alignment, value);
}

inline void TXlsFile::WriteNumber(std::int32_t row, std::int32_t column,
                                  long double value) {
  WriteNumber(row, column, taRightJustify, value);
}

inline void TXlsFile::WriteDate(std::int32_t row, std::int32_t column,
                                TAlignment alignment, TDateTime date) {
  if (FitsBulk(row, column, detail::kNumberSize)) [[likely]] {
    detail::PutNumber(TakeBulk(detail::kNumberSize), row, column,
                      detail::kDateFormat, alignment, date);
  } else {
    WriteDateChecked(row, column, alignment, date);
  }
}

inline void TXlsFile::WriteDate(std::int32_t row, std::int32_t column,
                                TDateTime date) {
  WriteDate(row, column, taLeftJustify, date);
}

inline void TXlsFile::SetColWidth(std::int32_t column, std::uint8_t width) {
  if (FitsBulk(1, column, detail::kColWidthSize)) [[likely]] {
    detail::PutColWidth(TakeBulk(detail::kColWidthSize), column, width);
  } else {
    SetColWidthChecked(column, width);
  }
}

}  // namespace excels
