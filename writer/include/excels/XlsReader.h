/// @file
/// Reads a worksheet file of the BIFF2 record layout back: its cells, column
/// widths and number formats, in file order, and what the file says about
/// its sheet besides (excels/SheetLook.h).
///
/// The reader walks the records from the BOF record to the EOF record as it
/// reads them, block by block: the walk's memory is a block and the longest
/// record, whatever the file's size. It understands what the writer writes
/// (BOF, DIMENSIONS, FORMAT, LABEL, INTEGER, NUMBER, COLWIDTH, EOF), the
/// cell records other programs write (BLANK, BOOLERR, FORMULA with the
/// STRING record of a text result; a formula's tokens are kept, and
/// excels/Formula.h turns them into its text) and their date system (1904)
/// and code page (CODEPAGE); the look and settings of the sheet into a
/// TSheetLook: fonts (FONT, FONTCOLOR), cell styles (XF, IXFE, and each
/// cell's attribute bytes), rows and columns (ROW, DEFAULTROWHEIGHT,
/// COLUMNDEFAULT, DEFCOLWIDTH), the window and view (WINDOW1, WINDOW2, PANE,
/// SELECTION), the printed page (HEADER, FOOTER, LEFTMARGIN, RIGHTMARGIN,
/// TOPMARGIN, BOTTOMMARGIN, PRINTHEADERS, PRINTGRIDLINES,
/// HORIZONTALPAGEBREAKS, VERTICALPAGEBREAKS), defined names (NAME),
/// protection (PROTECT, PASSWORD, WINDOWPROTECT), cell notes (NOTE and its
/// continuations), calculation settings (CALCCOUNT, CALCMODE, PRECISION,
/// REFMODE, DELTA, ITERATION), array formulas (ARRAY) and tables of multiple
/// operations (TABLEOP, TABLEOP2); such a record too short for its layout,
/// or referring to what the file lacks, is counted as not used
/// (TSheetSummary::malformedRecords) and the file stays whole. It refuses
/// an encrypted file (FILEPASS); it skips every other record (external
/// references, FONT2, CONTINUE, INDEX, BACKUP, FORMATCOUNT, kinds no
/// description names) by its length, as spreadsheet programs do, and counts
/// the records it skipped by id, so that nothing goes unnoticed.
///
/// Whatever the bytes, reading never reads outside them and never crashes.
/// A file larger than kMaxFileSize is refused from its size and first
/// bytes, without being read. Before it trusts a record's length it looks
/// at what the file is: another format (a compound document, a zip archive,
/// OpenDocument, Lotus 1-2-3, dBASE, text) or another version of the record
/// layout (BIFF3 and later) is foreign, named in the problem. Otherwise a
/// file is damaged when its first record is not a worksheet's BOF record, a
/// record runs past the end of the file or is too short for what it must
/// hold, or a formula's text result has no STRING record after it; it is
/// unterminated when it ends on a whole record that is not its EOF record
/// (a writer that died with its file open).
///
/// Three ways to read:
/// @verbatim
///   WalkSheet / WalkXlsFile        hand each cell, width and format to a
///                                  TSheetVisitor as it is read, and give
///                                  the summary (memory: one block);
///   InspectSheet / InspectXlsFile  give everything up to the first problem
///                                  and the problem itself, in a TSheet
///                                  (memory: the cells, widths and formats);
///   ReadSheet / ReadXlsFile        refuse a foreign, damaged or
///                                  unterminated file with
///                                  platform::EReadError.
/// @endverbatim
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "excels/RecordFormat.h"
#include "excels/SheetLook.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"

namespace excels {

/// Largest file the reader takes: 4 GiB - 1 (a sheet's cells are found by
/// 32-bit offsets).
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
  kBoolean,  ///< BOOLERR record holding a boolean: value 0 (FALSE) or 1 (TRUE, any byte but 0)
  kError,    ///< BOOLERR record holding an error: value is its code (ErrorName)
};

/// The number of cell kinds (TSheet::cellsOfKind's size).
inline constexpr std::size_t kCellKinds = 6;

/// `count` records of id `id` that a walk skipped (TSheetSummary::
/// skippedRecords), in words: "2 cell notes (NOTE)", "1 STRING record",
/// "3 records of id 0x00FF" for an id no description names.
std::string SkippedRecordsText(std::uint16_t id, std::size_t count);

/// `count` records of id `id` that a walk did not use because they are too
/// short for their layout or refer to what the file does not hold
/// (TSheetSummary::malformedRecords), in words: "1 font colour
/// (FONTCOLOR): too short or referring to what the file lacks, not used".
std::string MalformedRecordsText(std::uint16_t id, std::size_t count);

/// Whether records of id `id` hold nothing an .xlsx workbook has a place
/// for (INDEX, BACKUP, FORMATCOUNT, ...): reading them uses them up.
bool HoldsNothingToCarry(std::uint16_t id);

/// The text a spreadsheet shows for the error code `code` of an error cell
/// ("#DIV/0!", "#N/A", ...), or nothing for a code no program defines.
std::optional<std::string_view> ErrorName(std::uint8_t code);

/// Horizontal alignment codes of the file (TCell::alignment).
using record::kAlignCentre;
using record::kAlignGeneral;
using record::kAlignLeft;
using record::kAlignRight;

/// How many number formats a cell can refer to: its format index has 6 bits.
inline constexpr std::size_t kFormatIndexes = 64;

/// One cell as the file holds it.
struct TCell {
  std::int32_t row = 0;     ///< 1-based: the stored row + 1
  std::int32_t column = 0;  ///< 1-based: the stored column + 1
  /// What it holds.
  TCellKind kind = TCellKind::kText;
  /// A FORMULA record's cached result: `kind` is the result's kind (never
  /// kInteger or kBlank); `tokens` holds the formula (FormulaOf in
  /// excels/Formula.h gives its text).
  bool formula = false;
  /// XF index: the first attribute byte's low 6 bits, or when they are 63
  /// the index of the IXFE record before the cell.
  std::uint16_t xf = 0;
  std::uint8_t format = 0;     ///< number-format index (second attribute byte, low 6 bits)
  std::uint8_t alignment = 0;  ///< alignment code (third attribute byte, low 3 bits)
  std::uint8_t font = 0;       ///< FONT index (second attribute byte, bits 6-7)
  std::uint8_t borders = 0;    ///< kBorder* bits (third attribute byte, bits 3-6)
  bool shaded = false;         ///< shaded background (third attribute byte, bit 7)
  bool locked = true;          ///< locked (first attribute byte, bit 6)
  bool hidden = false;         ///< formula hidden (first attribute byte, bit 7)
  double value = 0;            ///< integer, number, boolean and error cells
  /// Text cells: the file's bytes (in the code page of
  /// TSheetSummary::TextCodePage), viewing the sheet's own
  /// copy (TSheet) or the walk's block (TSheetVisitor::Cell).
  std::string_view text;
  /// Formula cells: the FORMULA record's parsed expression, its tokens as
  /// the file holds them (at most 255 bytes), viewing as `text` does.
  std::string_view tokens;
};

/// The cells of a sheet in file order, kept in a compact form: about the
/// bytes of their records. Cells come as values, made afresh at each step:
/// `for (const TCell& cell : sheet.cells)` is fine, but keep a TCell or its
/// index beyond the step, never a pointer to one. A cell's text lives as
/// long as the sheet or a copy of it.
class TCells {
 public:
  /// The number of cells, a cell by its index, and the cells in file order.
  /// @{
  using iterator = class TCellIterator;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// REQUIRES: i < size()
  TCell operator[](std::size_t i) const;
  TCellIterator begin() const;
  TCellIterator end() const;
  /// @}

  /// Where the cells are kept (XlsReader.cpp); shared by copies of the sheet.
  struct TStore;

 private:
  friend class TSheetBuilder;
  std::shared_ptr<const TStore> store_;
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
  TCell operator*() const { return (*cells_)[at_]; }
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
  TCellIterator(const TCells* cells, std::size_t at) : cells_(cells), at_(at) {}
  const TCells* cells_ = nullptr;
  std::size_t at_ = 0;
};

inline TCellIterator TCells::begin() const { return {this, 0}; }
inline TCellIterator TCells::end() const { return {this, size_}; }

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

/// What a walk over a file found, besides the cells, widths and formats it
/// handed on.
struct TSheetSummary {
  /// How many of the cells are of each kind, indexed by TCellKind.
  std::array<std::size_t, kCellKinds> cellsOfKind{};
  /// How many of those are a formula's cached result, by the result's kind.
  std::array<std::size_t, kCellKinds> formulasOfKind{};
  /// The records the reader did not read, by id: how many of each. Records
  /// of kinds no description names, the external references (EXTERNCOUNT,
  /// EXTERNSHEET, EXTERNNAME), FONT2, CONTINUE, INDEX, BACKUP,
  /// FORMATCOUNT, and STRING records that follow no formula.
  std::map<std::uint16_t, std::size_t> skippedRecords;
  /// The records of the look (TSheetLook) that were not used, by id: those
  /// too short for their layout, or referring to what the file does not
  /// hold (a FONTCOLOR record with no FONT record before it, an XF record
  /// of a font not defined before it, an IXFE record of an XF index not
  /// defined or followed by no cell, a NOTE record continuing no note). They
  /// do not make the file damaged.
  std::map<std::uint16_t, std::size_t> malformedRecords;
  std::size_t records = 0;      ///< whole records read, BOF and EOF included
  std::size_t wholeLength = 0;  ///< bytes up to the end of the last whole record read
  /// How reading ended.
  TSheetState state = TSheetState::kDamaged;
  /// What is wrong when the state is not kComplete, without the file's name,
  /// and the byte where it lies. Reading stops there.
  /// @{
  std::string problem;
  std::size_t problemOffset = 0;
  /// @}
  /// The file's size: the bytes read up to its end, or its size when it was
  /// opened for a file read to its EOF record or too large to be read.
  std::size_t fileSize = 0;
  /// When reading stopped on a record that runs past the end of the file:
  /// the bytes from wholeLength to the end (fewer than a record's
  /// header and longest body).
  std::string tail;
  /// The 1904 date system (a 1904 record of value 1): a date's serial
  /// counts the days from 1904-01-01 (serial 0), not from 1899-12-31.
  bool date1904 = false;
  /// The code page of the texts (a Windows code page number, CodePageOf)
  /// that a CODEPAGE record names, or nothing when the file names none.
  std::optional<unsigned> codePage;
  /// The file is encrypted (a FILEPASS record): state kForeign, and
  /// nothing after that record is read.
  bool encrypted = false;
  /// The code page of the texts: `codePage`, else Windows-1252.
  unsigned TextCodePage() const { return codePage.value_or(platform::kAnsiCodePage); }
  /// When the file ends without an EOF record after a FORMULA record with a
  /// text result, before its STRING record is whole: the byte where that
  /// FORMULA record starts (the sheet's sound part ends there).
  std::optional<std::size_t> textlessFormula;
};

/// What the reader found in a file: the summary, the cells, the widths and
/// the formats. It owns them all; the file is not held.
struct TSheet : TSheetSummary {
  TCells cells;                      ///< in file order
  std::vector<TColWidth> colWidths;  ///< in file order
  /// The first kFormatIndexes FORMAT strings, kept with the cells; a
  /// format's index is its position. (The others cannot be a cell's.)
  std::vector<std::string_view> formats;
  /// Fonts, styles, rows, columns, view, page, names, protection, notes,
  /// calculation settings, array formulas and tables.
  TSheetLook look;

  /// The cell last written at `row`, `column` (1-based), if any. Looks
  /// through the cells from the last: O(cells).
  std::optional<TCell> CellAt(std::int32_t row, std::int32_t column) const;

  /// The FORMAT string that `cell` refers to, or nothing when the file
  /// defines no format of that index.
  std::optional<std::string_view> FormatOf(const TCell& cell) const;
};

/// What a walk hands on, record by record in file order. Views it is given
/// (a cell's text, a format) are valid during the call only. An exception
/// thrown by a call ends the walk and leaves it to the walk's caller.
class TSheetVisitor {
 public:
  virtual ~TSheetVisitor() = default;
  /// Whether the walk decodes the cells and calls Cell: a visitor that only
  /// counts them (TSheetSummary::cellsOfKind) says no, and walks faster.
  virtual bool WantsCells() const { return true; }
  /// A cell record, or a FORMULA record with its cached result.
  virtual void Cell(const TCell&) {}
  /// A COLWIDTH record.
  virtual void ColWidth(const TColWidth&) {}
  /// A FORMAT record's string; the nth call gives format n - 1.
  virtual void Format(std::string_view) {}
  /// A CODEPAGE record: the texts after it are in `codePage` (CodePageOf).
  virtual void CodePage(unsigned /*codePage*/) {}
  /// A 1904 record: the dates after it are in the 1904 date system or not.
  virtual void DateSystem(bool /*date1904*/) {}
  /// Where the walk gathers the sheet's look, record by record as it reads
  /// them (a FONTCOLOR record sets the colour of the last font, a NOTE
  /// record that continues a note adds to the last note, ...), or nothing:
  /// a visitor that gives none walks without keeping them (the records are
  /// still checked, TSheetSummary::malformedRecords). The look must live
  /// through the walk.
  virtual TSheetLook* Look() { return nullptr; }
};

/// Walks the records of `bytes`, the first BytesToInspect(fileSize) bytes
/// of a file of `fileSize` bytes, up to the EOF record or the first
/// problem, handing each cell, width and format to `visitor`. Never throws
/// on the bytes' account.
TSheetSummary WalkSheet(std::string_view bytes, std::size_t fileSize, TSheetVisitor& visitor);

/// Reads up to `count` bytes of a file at byte `offset` into `out`: how many
/// it read, fewer only at the end of the file.
using TReadFileAt = std::function<std::size_t(std::size_t offset, char* out, std::size_t count)>;

/// As WalkSheet, for a file of `fileSize` bytes (its size when it was
/// opened) that the caller has open and reads through `readAt`, block by
/// block: no more than BytesToInspect(fileSize) bytes, and nothing after the
/// EOF record. Memory: a block and a record, whatever the file's size.
/// Throws what `readAt` throws.
TSheetSummary WalkSheet(const TReadFileAt& readAt, std::size_t fileSize, TSheetVisitor& visitor);

/// As WalkSheet with a TReadFileAt, for the file `fileName`. Throws
/// EFOpenError "Cannot open file <name>: <reason>" when it cannot be read
/// (missing, no access, not a regular file, a failed read).
TSheetSummary WalkXlsFile(const std::string& fileName, TSheetVisitor& visitor);

/// Reads `bytes` up to the EOF record or the first problem. Never throws on
/// the bytes' account.
TSheet InspectSheet(std::string_view bytes);

/// How many of a file's first bytes reading needs: all of them, or for a
/// file larger than kMaxFileSize those that name a foreign format.
std::size_t BytesToInspect(std::size_t fileSize);

/// As InspectSheet, for the first BytesToInspect(fileSize) bytes of a file
/// of `fileSize` bytes.
TSheet InspectSheet(std::string_view bytes, std::size_t fileSize);

/// Reads the file `fileName` as InspectSheet does, walking it as
/// WalkXlsFile does. Throws EFOpenError "Cannot open file <name>:
/// <reason>" when it cannot be read (missing, no access, not a regular
/// file, a failed read), or NotEnoughMemoryFor(fileName).
TSheet InspectXlsFile(const std::string& fileName);

/// What reading says when a file's cells do not fit in memory:
/// EFOpenError "Cannot open file <name>: Not enough memory".
platform::EFOpenError NotEnoughMemoryFor(const std::string& fileName);

/// As InspectSheet, but a foreign, damaged or unterminated file is refused
/// with EReadError "<name>: <problem>", for example "Demo.XLS: the record at
/// byte 112 runs past the end of the file (24 bytes left)" or "a.xlsx: the
/// file is a zip archive, the format of Excel 2007 and later workbooks,
/// which this reader does not read".
/// @{
TSheet ReadSheet(std::string_view bytes, std::string_view name);
TSheet ReadXlsFile(const std::string& fileName);
/// @}

}  // namespace excels
