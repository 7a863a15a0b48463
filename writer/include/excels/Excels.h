// TXlsFile writes one worksheet in the BIFF2 record layout, cell by cell.
//
// Calling order: Open, then any number of Write* and SetColWidth calls in
// any order (records land in call order), then Close. Each call appends its
// records at once; the writer keeps no model of the sheet.
//
// Every call either appends whole records or appends nothing and throws a
// platform::Exception (see platform/Errors.h) whose message is meant for
// the user:
//   EFCreateError  "Cannot create file <name>"               (Open)
//   EWriteError    "Cannot write file <name>: <reason>"      (any append;
//                  the file still ends on its last whole record and stays
//                  open, so the call can be repeated once there is room)
//   EOverflow      "Floating point overflow"                 (WriteNumber)
//   ERangeError    a row, column or text the file cannot hold, or a call
//                  while no file is open
//
// Not thread-safe: use one writer from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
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
// none of them.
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

class TXlsFile {
 public:
  // Writes files through the platform file stream.
  TXlsFile();
  // Writes through the sinks that `createSink` makes (tests, other targets).
  explicit TXlsFile(TSinkFactory createSink);

  TXlsFile(const TXlsFile&) = delete;
  TXlsFile& operator=(const TXlsFile&) = delete;

  // Appends the EOF record if a file is still open, so the file is
  // complete; a failure to do so is swallowed.
  ~TXlsFile();

  // Creates (or truncates) `fileName` and appends the 95 header bytes: BOF,
  // DIMENSIONS and the six FORMAT records. A file already open is closed
  // first, with its EOF record. On failure no file is open afterwards.
  void Open(const std::string& fileName);

  // Appends the EOF record and releases the file; does nothing when no file
  // is open. If the EOF record cannot be written the file stays open.
  void Close();

  bool IsOpen() const { return FStream != nullptr; }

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
  // The record being encoded; handed to the sink whole by EmitRecord.
  // Large enough for the 95-byte header and the longest LABEL record.
  struct Record {
    std::uint8_t bytes[272];
    std::size_t size = 0;
  };

  void WriteByte(std::uint8_t value);
  void WriteWord(std::uint16_t value);
  void WriteLong(std::uint32_t value);
  void WriteDouble(double value);
  void WriteChars(std::string_view text);
  void WriteCellHeader(std::int32_t row, std::int32_t column,
                       std::uint16_t attributes, std::uint8_t code);
  void WriteCellStart(std::int32_t row, std::int32_t column,
                      std::uint16_t attributes, TAlignment alignment);
  void WriteWordCell(std::int32_t row, std::int32_t column,
                     TAlignment alignment, std::uint16_t value);
  void WriteFormat(std::string_view format);

  void BeginRecord(std::int32_t row, std::int32_t column);
  void EmitRecord();

  TSinkFactory FCreateStream;
  std::unique_ptr<TRecordSink> FStream;  // set exactly while a file is open
  Record FRecord;
};

}  // namespace excels
