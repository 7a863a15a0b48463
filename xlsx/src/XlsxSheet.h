// A worksheet file's sheet as its .xlsx rendition holds it: what the
// writer writes and what the read-back expects, cell by cell.
#pragma once

#include <array>
#include <bitset>
#include <map>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excels/Formula.h"
#include "excels/XlsReader.h"
#include "platform/CodePage.h"

namespace xlsx {

// What an .xlsx cell holds (its "t" attribute, or a number or nothing).
enum class TXlsxType : std::uint8_t { kBlank, kNumber, kText, kBoolean, kError };

// A table of multiple operations as a workbook's data table holds it
// (<f t="dataTable">, ECMA-376 18.3.1.40), on the first cell of its results.
struct TXlsxDataTable {
  std::string ref;           // the range of its results
  bool twoInputs = false;    // dt2D
  bool inputsInRow = false;  // dtr: one input, whose values lie in a row
  std::string input;         // r1: the input cell (with two inputs, the row's)
  std::string secondInput;   // r2: the column's input cell, with two inputs
  bool operator==(const TXlsxDataTable&) const = default;
};

// One cell as the workbook holds it.
struct TXlsxCell {
  std::int32_t row = 0;     // 1-based
  std::int32_t column = 0;  // 1-based
  TXlsxType type = TXlsxType::kBlank;
  double number = 0;        // numbers; booleans 0 or 1
  std::string text;         // texts in UTF-8, unescaped; an error's name
  std::uint32_t style = 0;  // index into TXlsxStyles::styles
  std::string formula;      // a formula's text in UTF-8, unescaped, without "="; or none
  std::string arrayRef;     // the range of the array formula `formula` is, or none
  std::optional<TXlsxDataTable> dataTable;  // the data table whose first cell this is
  // Whether the cell holds a formula: its text or a data table.
  bool HasFormula() const { return !formula.empty() || dataTable.has_value(); }
};

// A font as .xlsx writes it: a FONT record's, or Excel's default font.
struct TXlsxFont {
  std::string name;            // UTF-8; none writes no name
  std::uint16_t height = 220;  // in twips (1/20 of a point)
  bool bold = false, italic = false, underline = false, strikeout = false;
  bool outline = false, shadow = false;
  std::optional<std::uint32_t> rgb;  // 0xRRGGBB; none for the automatic colour
  std::optional<int> family;         // the font family .xlsx may name
  bool operator==(const TXlsxFont&) const = default;
};

// Calibri 11, Excel's default font (Carlito where Calibri is missing): the
// font of a workbook whose file has no FONT record.
TXlsxFont DefaultXlsxFont();

// The colour (0xRRGGBB) of `index` in the file layout's built-in palette
// (FONTCOLOR), or nothing for the automatic colour (0x7FFF) and an index
// the palette does not hold.
std::optional<std::uint32_t> PaletteColour(std::uint16_t index);

// A cell style: a number format code ("General" for none), the file's
// alignment code, its font, border and fill as indexes of the workbook's
// lists (TXlsxStyles), and its protection.
struct TXlsxStyle {
  std::string format;
  std::uint8_t alignment = 0;
  std::uint32_t font = 0;    // into TXlsxStyles::fonts
  std::uint32_t border = 0;  // into TXlsxStyles::borders
  bool shaded = false;       // fill kShadedFill, else none
  bool locked = true;
  bool hidden = false;
  bool operator==(const TXlsxStyle&) const = default;
};

// The fills of every workbook: .xlsx keeps its first two (none, gray125);
// a shaded cell's is the third.
inline constexpr std::uint32_t kShadedFill = 2;

// The name of an alignment code as .xlsx writes it ("" for general).
std::string_view XlsxAlignmentName(std::uint8_t code);

// Whether `format` is the General format of .xlsx (any letter case).
bool IsGeneralFormat(std::string_view format);

// The cells the workbook holds: the last one written at each place up to
// column kMaxXlsxColumn, in row order. Kept as the sheet's cells (shared)
// and their order, 8 bytes a cell.
class TShownCells {
 public:
  explicit TShownCells(const excels::TSheet& sheet);

  std::size_t size() const { return order_.size(); }
  // REQUIRES: i < size()
  excels::TCell operator[](std::size_t i) const {
    return cells_[static_cast<std::uint32_t>(order_[i])];
  }
  // The row and column of cell i, without decoding it. REQUIRES: i < size()
  std::int32_t Row(std::size_t i) const { return static_cast<std::int32_t>(order_[i] >> 46) + 1; }
  std::int32_t Column(std::size_t i) const {
    return static_cast<std::int32_t>(order_[i] >> 32 & 0x3FFF) + 1;
  }
  // The cell at `row`, `column` (1-based), or none.
  std::optional<excels::TCell> At(std::int32_t row, std::int32_t column) const;

 private:
  excels::TCells cells_;
  std::vector<std::uint64_t> order_;  // place and index in cells_; the index in the low 32 bits
};

// The cell styles of a sheet's cells and of its rows' and columns'
// default looks, one per distinct look (TCellStyle) used; style 0 is
// General with general alignment in the default font. A format's control
// characters, which XML cannot hold, are left out. A font index beyond the
// file's fonts takes the default font (the file's first), counted.
class TXlsxStyles {
 public:
  // The styles of `cells` of `sheet` and of its look's rows and columns,
  // its formats and font names decoded by `decoder`.
  TXlsxStyles(const excels::TSheet& sheet, const TShownCells& cells,
              const platform::TCodePageDecoder& decoder);

  // REQUIRES: `cell` is one of the cells given.
  std::uint32_t Of(const excels::TCell& cell) const { return made_[Key(LookOf(cell))]; }
  // REQUIRES: `style` is one of the sheet's rows' or columns' looks.
  std::uint32_t Of(const excels::TCellStyle& style) const { return made_[Key(Honoured(style))]; }
  const std::vector<TXlsxStyle>& styles() const { return styles_; }
  // The workbook's fonts, the first the default one.
  const std::vector<TXlsxFont>& fonts() const { return fonts_; }
  // The workbook's borders as kBorder* bits, the first none.
  const std::vector<std::uint8_t>& borders() const { return borders_; }
  // Whether a style is shaded (the workbook writes the third fill).
  bool shaded() const { return shaded_; }
  // How many of the formats the cells use held control characters.
  std::size_t formatsWithoutControls() const { return withoutControls_.count(); }
  // How many cells, rows and columns name a font the file does not hold.
  std::size_t fontsOutOfRange() const { return fontsOutOfRange_; }
  // How many fonts name a colour the built-in palette does not hold.
  std::size_t unknownColours() const { return unknownColours_; }

  // A cell's look, from its attribute bytes (Honoured).
  excels::TCellStyle LookOf(const excels::TCell& cell) const {
    return Honoured({cell.font, cell.format, cell.alignment, cell.borders, cell.shaded, cell.locked,
                     cell.hidden});
  }

 private:
  // The attribute bytes' bits of a look: 18 bits.
  static std::size_t Key(const excels::TCellStyle& style) {
    return std::size_t{style.format & 63U} | std::size_t{style.alignment & 7U} << 6 |
           std::size_t{style.font & 3U} << 9 | std::size_t{style.borders & 15U} << 11 |
           std::size_t{style.shaded} << 15 | std::size_t{!style.locked} << 16 |
           std::size_t{style.hidden} << 17;
  }
  static constexpr std::size_t kKeys = std::size_t{1} << 18;

  // `look` with its lock as the file means it: a file that neither
  // protects its sheet nor has an XF record (this project's writer leaves
  // the lock bits clear) says nothing of locking, and its cells keep
  // .xlsx's default, locked.
  excels::TCellStyle Honoured(excels::TCellStyle look) const {
    if (!honourLocks_) look.locked = true;
    return look;
  }
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  void Add(const excels::TSheet& sheet, const excels::TCellStyle& look,
           const platform::TCodePageDecoder& decoder);

  std::vector<std::uint32_t> made_ = std::vector<std::uint32_t>(kKeys, kNone);
  std::vector<TXlsxStyle> styles_;
  std::vector<TXlsxFont> fonts_;
  std::vector<std::uint8_t> borders_{0};
  bool shaded_ = false;
  bool honourLocks_ = false;
  std::bitset<64> withoutControls_;  // by format index
  std::size_t fontsOutOfRange_ = 0;
  std::size_t unknownColours_ = 0;
};

// An ARRAY record's formula: its range and its text, or why there is none.
struct TXlsxArray {
  excels::TRange range;
  excels::TFormulaText formula;  // decompiled at the range's first cell
};

// A TABLEOP record as a data table, or why it cannot be one.
struct TXlsxTable {
  excels::TRange range;
  std::optional<TXlsxDataTable> dataTable;  // none when it cannot be one
  std::string problem;                      // why, when it cannot
};

// What a cell's formula may refer to: the sheet's defined names, its
// array formulas and its tables of multiple operations.
class TXlsxFormulas {
 public:
  // An array formula or table whose first cell `cells` lack, or hold no
  // formula of it in, cannot go over: its cells are their values.
  // REQUIRES: `sheet` outlives it.
  TXlsxFormulas(const excels::TSheet& sheet, const TShownCells& cells);
  // The array formula of the last ARRAY record whose range starts at the
  // anchor `anchor`, if that range covers the cell at `row`, `column`; or
  // none. Found in constant time.
  const TXlsxArray* ArrayAt(const excels::TFormulaAnchor& anchor, std::int32_t row,
                            std::int32_t column) const;
  // The table of multiple operations of the last TABLEOP record whose
  // range starts at the anchor `anchor`, if that range covers the cell at
  // `row`, `column`; or none. Found in constant time.
  const TXlsxTable* TableAt(const excels::TFormulaAnchor& anchor, std::int32_t row,
                            std::int32_t column) const;
  // The file's NAME records, in file order.
  std::span<const excels::TDefinedName> names() const { return names_; }

 private:
  std::unordered_map<std::uint64_t, TXlsxArray> arrays_;  // by their first cell (Place)
  std::unordered_map<std::uint64_t, TXlsxTable> tables_;  // by their first cell (Place)
  std::span<const excels::TDefinedName> names_;
};

// The formula of a formula cell as the workbook holds it.
struct TXlsxFormula {
  // FormulaOf with the file's names, but not carried when the cell's
  // result is written blank (an error of a code no program defines); for a
  // cell of an array formula (AnchorOf), the array's text on its range's
  // first cell and none (fault kNone) on the others, or the array's
  // problem; for a cell of a table of multiple operations, no text (fault
  // kNone) and, on its range's first cell, the data table, or the table's
  // problem.
  excels::TFormulaText text;
  std::string arrayRef;                     // the array's range, on its first cell
  std::optional<TXlsxDataTable> dataTable;  // the table, on its first cell
};
TXlsxFormula XlsxFormulaOf(const excels::TCell& cell, const TXlsxFormulas& formulas);

// `cell` as the workbook holds it, its texts decoded by `decoder`. A number
// no spreadsheet holds (NaN, infinity) is the error #NUM!; an error of a
// code no program defines is a blank. A formula keeps its text beside its
// cached result when XlsxFormulaOf gives one.
TXlsxCell XlsxCellOf(const excels::TCell& cell, const TXlsxStyles& styles,
                     const platform::TCodePageDecoder& decoder, const TXlsxFormulas& formulas);

// The .xlsx width, in 1/256 of a character, of a column whose file width
// is `units` (1/256 of a character, as a COLWIDTH record holds it): one
// that shows at the pixels Excel shows the file's width at, in Excel and
// LibreOffice (which round) and in Gnumeric (which does not). 0 hides the
// column.
std::uint16_t XlsxWidthUnits(std::uint16_t units);

// The .xlsx width of each column (XlsxWidthUnits; the last COLWIDTH record
// for it winning; a range may be given backwards), by column - 1.
std::vector<std::optional<std::uint16_t>> ColumnWidths(const excels::TSheet& sheet);

// The sheet's name as Excel gives a sheet opened from the file
// `fileName`: its name without folder (NameSeparators: on Windows after
// "\", "/" or a drive's ":") and extension, where .xlsx allows it; else
// "Sheet1". On Windows the file's long name, also where `fileName`
// reaches it by its 8.3 short name (platform::LongFileName).
std::string SheetName(const std::string& fileName);

// A row's height and default style as the workbook holds them: a ROW
// record's (the last one for the row winning).
struct TXlsxRow {
  std::int32_t row = 1;
  std::optional<std::uint16_t> height;  // in twips
  std::optional<std::uint32_t> style;   // into TXlsxStyles::styles
};

// The sheet's rows that have a height or a default style, in row order.
std::vector<TXlsxRow> RowSettings(const excels::TSheet& sheet, const TXlsxStyles& styles);

// Each column's default style (COLUMNDEFAULT, the last one winning), by
// column - 1, up to the last column that has one within kMaxXlsxColumn.
std::vector<std::optional<std::uint32_t>> ColumnStyles(const excels::TSheet& sheet,
                                                       const TXlsxStyles& styles);

// The colour ids of .xlsx's legacy palette that a grid colour can name:
// the index (8 to 23) of `rgb` among the first sixteen colours, which
// every layout of the file shares; nothing for another colour.
std::optional<int> LegacyColourId(std::uint32_t rgb);

// A header's or footer's text in the file's codes as .xlsx writes it: the
// codes are the same but for a font named without its style (&"Arial"),
// which .xlsx names with one (&"Arial,Regular").
std::string XlsxHeaderFooter(std::string_view text);

// A defined name as the workbook holds it.
struct TXlsxName {
  std::string name;     // UTF-8; a built-in one as "_xlnm.Print_Area" and the like
  std::string formula;  // UTF-8, without "="; references qualified with the sheet's name
  bool hidden = false;
  bool local = false;  // the sheet's own (the built-in names)
};

// The sheet's defined names that the workbook can hold, and those it
// cannot, counted by reason ("a macro sheet's function", the formula's
// problem, ...).
struct TXlsxNames {
  std::vector<TXlsxName> names;
  std::map<std::string, std::size_t> notCarried;
};

// The NAME records of `sheet` as the workbook `sheetName` holds them, their
// texts decoded by `decoder`.
TXlsxNames DefinedNames(const excels::TSheet& sheet, const std::string& sheetName,
                        const platform::TCodePageDecoder& decoder);

// Whether .xlsx takes `name` (UTF-8) as a defined name: 1 to 255
// characters, a letter, "_" or "\" first, then letters, digits, "_", ".",
// "\" and "?", and neither a cell's reference (A1, R1C1) nor TRUE or FALSE.
bool IsXlsxName(std::string_view name);

// `formula` with each reference of a list of references and areas
// ("$A$1:$B$2,$D$4") qualified by the sheet `sheetName` ("'Data'!$A$1:$B$2,
// 'Data'!$D$4"): a defined name's references name their sheet. Another
// formula as it is.
std::string QualifiedReferences(const std::string& formula, const std::string& sheetName);

// A cell note as the workbook holds it.
struct TXlsxNote {
  std::int32_t row = 1;
  std::int32_t column = 1;
  std::string text;  // UTF-8
};

// The sheet's cell notes in row order, the last of a cell's winning;
// `replaced` counts the notes a later one of the same cell replaced.
std::vector<TXlsxNote> CellNotes(const excels::TSheetLook& look,
                                 const platform::TCodePageDecoder& decoder, std::size_t& replaced);

// A page margin (inches) the workbook can hold: a length from 0 to 49
// inches, as Excel takes them; nothing for none or another value.
std::optional<double> SoundMargin(std::optional<double> inches);

// What the workbook of a sheet holds. Views the sheet's texts and look:
// REQUIRES the sheet to outlive it. Throws EConvertError (UnknownCodePage)
// when the system does not convert the code page of the sheet's texts.
struct TXlsxContent {
  TXlsxContent(const excels::TSheet& sheet, const std::string& fileName);

  platform::TCodePageDecoder decoder;  // the sheet's TextCodePage
  bool date1904 = false;               // the workbook's date system
  std::string sheetName;
  TShownCells cells;
  TXlsxStyles styles;
  std::vector<std::optional<std::uint16_t>> widths;        // ColumnWidths
  std::vector<std::optional<std::uint32_t>> columnStyles;  // ColumnStyles
  std::vector<TXlsxRow> rows;                              // RowSettings
  std::string dimension;                                   // SheetDimension
  const excels::TSheetLook& look;                          // the sheet's
  TXlsxNames names;                                        // DefinedNames
  std::size_t notesReplaced = 0;                           // CellNotes
  std::vector<TXlsxNote> notes;                            // CellNotes
  TXlsxFormulas formulas;
};

// The range the cells span as .xlsx writes a sheet's dimension ("A1:C3",
// "B2" for one cell, "A1" for none). REQUIRES: `cells` in row order.
std::string SheetDimension(const TShownCells& cells);

}  // namespace xlsx
