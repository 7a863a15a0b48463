/// @file
/// Reads a worksheet file of the BIFF2 record layout back: its cells, column
/// widths and number formats, in file order.
///
/// The reader walks the records from the BOF record to the EOF record. It
/// understands what the writer writes (BOF, DIMENSIONS, FORMAT, LABEL,
/// INTEGER, NUMBER, COLWIDTH, EOF) and skips every other record by its
/// length, as spreadsheet programs do, so files of other programs read too.
///
/// Whatever the bytes, reading never reads outside them and never crashes;
/// its memory is the file's bytes (see platform/FileBytes.h) and one offset
/// for each cell. A file larger than kMaxFileSize is refused from its size
/// and first bytes, without being read. Before it trusts a record's length
/// it looks at what the file is: another format (a compound document, a zip
/// archive, text) or another version of the record layout (BIFF3 and later)
/// is foreign, named in the problem. Otherwise a file is damaged when its
/// first record is not a worksheet's BOF record, a record runs past the end
/// of the file or is too short for what it must hold, or the file is larger
/// than kMaxFileSize; it is unterminated when it ends on a whole record that
/// is not its EOF record (a writer that died with its file open).
///
/// Two ways to read:
/// @verbatim
///   InspectSheet / InspectXlsFile  give everything up to the first problem
///                                  and the problem itself (checking tools);
///   ReadSheet / ReadXlsFile        refuse a foreign, damaged or
///                                  unterminated file with
///                                  platform::EReadError.
/// @endverbatim
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "excels/RecordFormat.h"
#include "platform/Errors.h"

namespace excels {

/// Largest file the reader takes: 4 GiB - 1 (cells are found by 32-bit
/// offsets). The largest sheet of distinct cells takes about 1 GiB.
inline constexpr std::size_t kMaxFileSize = 0xFFFFFFFF;

/// What a cell holds. Files of this library hold the first three; other
/// programs' files also hold blanks, booleans, errors and formulas, whose
/// cached result is a number, a text (from the STRING record that follows
/// the formula), a boolean or an error.
enum class TCellKind : std::uint8_t {
  kText,     ///< LABEL record, or a formula's text result
  kInteger,  ///< INTEGER record: 0..65535
  kNumber,   ///< NUMBER record: any double (dates are numbers with a date format)
  kBlank,    ///< BLANK record: formatting only
  kBoolean,  ///< BOOLERR record holding a boolean: value 0 or 1
  kError,    ///< BOOLERR record holding an error: value is its code (ErrorName)
};

/// The number of cell kinds (TSheet::cellsOfKind's size).
inline constexpr std::size_t kCellKinds = 6;

/// The text a spreadsheet shows for the error code `code` of an error cell
/// ("#DIV/0!", "#N/A", ...), or nothing for a code no program defines.
std::optional<std::string_view> ErrorName(std::uint8_t code);

/// Horizontal alignment codes of the file (TCell::alignment).
using record::kAlignCentre;
using record::kAlignGeneral;
using record::kAlignLeft;
using record::kAlignRight;

/// One cell as the file holds it.
struct TCell {
  std::int32_t row = 0;     ///< 1-based: the stored row + 1
  std::int32_t column = 0;  ///< 1-based: the stored column + 1
  /// What it holds.
  TCellKind kind = TCellKind::kText;
  /// A FORMULA record's cached result: `kind` is the result's kind (never
  /// kInteger or kBlank); the formula itself is not kept.
  bool formula = false;
  std::uint8_t xf = 0;         ///< XF index (first attribute byte, low 6 bits)
  std::uint8_t format = 0;     ///< number-format index (second attribute byte, low 6 bits)
  std::uint8_t alignment = 0;  ///< alignment code (third attribute byte, low 3 bits)
  double value = 0;            ///< integer, number, boolean and error cells
  /// Text cells: the file's bytes (Windows-1252), viewing the sheet's bytes.
  std::string_view text;
};

/// The cells of a sheet in file order. Each is decoded from the file's bytes
/// when asked for, so a sheet costs the file's bytes and one offset a cell.
/// Cells come as values, made afresh at each step: `for (const TCell& cell :
/// sheet.cells)` is fine, but keep a TCell or its index beyond the step,
/// never a pointer to one.
class TCells {
 public:
  /// The number of cells, a cell by its index, and the cells in file order.
  /// @{
  using iterator = class TCellIterator;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// REQUIRES: i < size()
  TCell operator[](std::size_t i) const { return Decode(offsets_[i]); }
  TCellIterator begin() const;
  TCellIterator end() const;
  /// @}

 private:
  friend class TCellIterator;
  friend class TSheetReader;
  TCell Decode(std::uint32_t offset) const;

  const std::uint8_t* bytes_ = nullptr;  ///< the sheet's bytes
  /// The offset of each cell record; shared by copies of the sheet.
  std::shared_ptr<const std::uint32_t[]> offsets_;
  std::size_t size_ = 0;
};

/// Steps through TCells, giving each cell as a value (an input iterator).
class TCellIterator {
 public:
  /// An input iterator's types and operations.
  /// @{
  using iterator_category = std::input_iterator_tag;
  using value_type = TCell;
  using difference_type = std::ptrdiff_t;
  using reference = TCell;
  using pointer = void;
  TCellIterator() = default;
  TCell operator*() const { return cells_->Decode(*at_); }
  TCellIterator& operator++() {
    ++at_;
    return *this;
  }
  TCellIterator operator++(int) {
    TCellIterator old = *this;
    ++at_;
    return old;
  }
  bool operator==(const TCellIterator& other) const { return at_ == other.at_; }
  /// @}

 private:
  friend class TCells;
  TCellIterator(const TCells* cells, const std::uint32_t* at) : cells_(cells), at_(at) {}
  const TCells* cells_ = nullptr;
  const std::uint32_t* at_ = nullptr;
};

inline TCellIterator TCells::begin() const { return {this, offsets_.get()}; }
inline TCellIterator TCells::end() const { return {this, offsets_.get() + size_}; }

/// A COLWIDTH record: one width for a range of columns.
struct TColWidth {
  std::int32_t firstColumn = 0;  ///< 1-based
  std::int32_t lastColumn = 0;   ///< 1-based; a range may be given backwards
  std::uint16_t width = 0;       ///< in 1/256 of a character
};

/// How reading ended.
enum class TSheetState : std::uint8_t {
  kComplete,      ///< on the EOF record
  kUnterminated,  ///< whole records up to the end of the file, but no EOF record
  kDamaged,       ///< on a record that is not what it must be (see `problem`)
  kForeign,       ///< not a worksheet in this record layout (`problem` says what it is)
};

/// What the reader found in a file.
struct TSheet {
  TCells cells;  ///< in file order
  /// How many of the cells are of each kind, indexed by TCellKind.
  std::array<std::size_t, kCellKinds> cellsOfKind{};
  std::vector<TColWidth> colWidths;       ///< in file order
  std::vector<std::string_view> formats;  ///< FORMAT strings; a format's index is its position
  std::size_t records = 0;                ///< whole records read, BOF and EOF included
  std::size_t wholeLength = 0;            ///< bytes up to the end of the last whole record read
  /// How reading ended.
  TSheetState state = TSheetState::kDamaged;
  /// What is wrong when the state is not kComplete, without the file's name,
  /// and the byte where it lies. Reading stops there.
  /// @{
  std::string problem;
  std::size_t problemOffset = 0;
  /// @}
  /// The file's size: that of `bytes`, or more for a file too large to be
  /// read whole.
  std::size_t fileSize = 0;
  /// The file's bytes, which the cells and `formats` view; `storage` keeps
  /// them (the bytes given, or those of the file), shared so that copies of
  /// a sheet stay valid.
  /// @{
  std::string_view bytes;
  std::shared_ptr<const void> storage;
  /// @}

  /// The cell last written at `row`, `column` (1-based), if any. Looks
  /// through the cells from the last: O(cells).
  std::optional<TCell> CellAt(std::int32_t row, std::int32_t column) const;

  /// The FORMAT string that `cell` refers to, or nothing when the file
  /// defines no format of that index.
  std::optional<std::string_view> FormatOf(const TCell& cell) const;
};

/// Reads `bytes` up to the EOF record or the first problem. Never throws on
/// the bytes' account.
TSheet InspectSheet(std::string bytes);

/// How many of a file's first bytes reading needs: all of them, or for a
/// file larger than kMaxFileSize those that name a foreign format.
std::size_t BytesToInspect(std::size_t fileSize);

/// As InspectSheet, for the first BytesToInspect(fileSize) bytes of a file
/// of `fileSize` bytes.
TSheet InspectSheet(std::string bytes, std::size_t fileSize);

/// Reads the file `fileName` as InspectSheet does, reading no more of it
/// than BytesToInspect says. Throws EFOpenError "Cannot open file <name>:
/// <reason>" when it cannot be read (missing, no access, not a regular
/// file, a failed read), or NotEnoughMemoryFor(fileName).
TSheet InspectXlsFile(const std::string& fileName);

/// What reading says when a file's bytes or cells do not fit in memory:
/// EFOpenError "Cannot open file <name>: Not enough memory".
platform::EFOpenError NotEnoughMemoryFor(const std::string& fileName);

/// As InspectSheet, but a foreign, damaged or unterminated file is refused
/// with EReadError "<name>: <problem>", for example "Demo.XLS: the record at
/// byte 112 runs past the end of the file (24 bytes left)" or "a.xlsx: the
/// file is a zip archive, the format of Excel 2007 and later workbooks,
/// which this reader does not read".
/// @{
TSheet ReadSheet(std::string bytes, std::string_view name);
TSheet ReadXlsFile(const std::string& fileName);
/// @}

}  // namespace excels
