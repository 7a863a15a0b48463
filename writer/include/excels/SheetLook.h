/// @file
/// What a worksheet file says about its sheet besides the cells' values:
/// fonts and cell styles, rows and columns, the window, the printed page,
/// defined names, protection, cell notes, calculation settings and the
/// formulas that span several cells. Files of this library hold none of
/// it; spreadsheet programs write it. The reader (XlsReader.h) gathers it
/// in a TSheetLook, record by record, each struct naming the record it
/// comes from. Texts are the file's bytes, in the code page of
/// TSheetSummary::TextCodePage; rows and columns are 1-based.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace excels {

/// Border bits of TCellStyle::borders (the third attribute byte's bits 3-6).
/// @{
inline constexpr std::uint8_t kBorderLeft = 0x01;
inline constexpr std::uint8_t kBorderRight = 0x02;
inline constexpr std::uint8_t kBorderTop = 0x04;
inline constexpr std::uint8_t kBorderBottom = 0x08;
/// @}

/// The look of a cell as its three attribute bytes (a cell record's, a ROW
/// or COLUMNDEFAULT record's) or an XF record give it.
struct TCellStyle {
  std::uint8_t font = 0;       ///< index of the FONT record (0 the first)
  std::uint8_t format = 0;     ///< index of the FORMAT record, 0..63
  std::uint8_t alignment = 0;  ///< horizontal alignment code, 0..7 (record::kAlign*)
  std::uint8_t borders = 0;    ///< kBorder* bits: a thin line on that side
  bool shaded = false;         ///< a shaded (grey pattern) background
  bool locked = true;          ///< locked when the sheet is protected
  bool hidden = false;         ///< the formula hidden when the sheet is protected
  /// Whether two looks are the same in every field.
  bool operator==(const TCellStyle&) const = default;
};

/// A FONT record, with the colour of the FONTCOLOR record after it.
struct TFont {
  std::uint16_t height = 200;           ///< in twips (1/20 of a point)
  bool bold = false;                    ///< flag bit 0
  bool italic = false;                  ///< flag bit 1
  bool underline = false;               ///< flag bit 2
  bool strikeout = false;               ///< flag bit 3
  bool outline = false;                 ///< flag bit 4
  bool shadow = false;                  ///< flag bit 5
  std::string name;                     ///< "Arial"
  std::optional<std::uint16_t> colour;  ///< FONTCOLOR: an index of the built-in palette
};

/// A cell range; first <= last.
struct TRange {
  std::int32_t firstRow = 1;     ///< the first row
  std::int32_t lastRow = 1;      ///< the last row
  std::int32_t firstColumn = 1;  ///< the first column
  std::int32_t lastColumn = 1;   ///< the last column
};

/// A ROW record: a row's height and default look.
struct TRowSetting {
  std::int32_t row = 1;  ///< the row
  /// In twips; nothing when the row has the default height.
  std::optional<std::uint16_t> height;
  /// The look of the row's empty cells, when the record gives one.
  std::optional<TCellStyle> style;
  /// The XF record of the row's empty cells, when the record gives one.
  std::optional<std::uint16_t> xf;
};

/// A COLUMNDEFAULT record's look for one column.
struct TColumnDefault {
  std::int32_t column = 1;  ///< the column
  TCellStyle style;         ///< the look of its empty cells
};

/// WINDOW1: the workbook's window on the screen (twips).
struct TWindow {
  std::int32_t x = 0;       ///< its left edge
  std::int32_t y = 0;       ///< its top edge
  std::int32_t width = 0;   ///< its width
  std::int32_t height = 0;  ///< its height
  bool hidden = false;      ///< the window is hidden
};

/// WINDOW2, PANE and SELECTION: how the sheet is shown.
struct TSheetView {
  bool showFormulas = false;    ///< the cells show their formulas, not their values
  bool showGrid = true;         ///< the gridlines are shown
  bool showHeadings = true;     ///< the row and column headings are shown
  bool showZeros = true;        ///< zero values are shown (else left blank)
  bool frozen = false;          ///< the panes are frozen (else split)
  std::int32_t topRow = 1;      ///< the first row shown
  std::int32_t leftColumn = 1;  ///< the first column shown
  /// The gridlines' colour (0xRRGGBB) when not the default one.
  std::optional<std::uint32_t> gridColour;
  /// PANE: where the sheet is split. Frozen: the columns left of and rows
  /// above the split; split: its place in twips.
  struct TPane {
    std::uint16_t x = 0;          ///< frozen: the columns left of the split; split: its place
    std::uint16_t y = 0;          ///< frozen: the rows above the split; split: its place
    std::int32_t topRow = 1;      ///< the first row shown below the split
    std::int32_t leftColumn = 1;  ///< the first column shown right of it
    std::uint8_t activePane = 3;  ///< 0 bottom right, 1 top right, 2 bottom left, 3 top left
  };
  std::optional<TPane> pane;  ///< nothing when the sheet is not split
  /// SELECTION: the active cell and the selected ranges.
  struct TSelection {
    std::uint8_t pane = 3;          ///< the pane it belongs to (as activePane)
    std::int32_t activeRow = 1;     ///< the active cell's row
    std::int32_t activeColumn = 1;  ///< the active cell's column
    std::vector<TRange> ranges;     ///< the selected ranges
  };
  /// One per pane, the last of a pane's records in the place of its first.
  std::vector<TSelection> selections;
};

/// HEADER, FOOTER, the margins, PRINTHEADERS, PRINTGRIDLINES and the page
/// breaks: the printed page.
struct TPageSetup {
  std::optional<std::string> header;  ///< in the header and footer codes ("&P", "&L", ...)
  std::optional<std::string> footer;  ///< in the same codes
  /// The margins, in inches; nothing for the program's default.
  /// @{
  std::optional<double> leftMargin;
  std::optional<double> rightMargin;
  std::optional<double> topMargin;
  std::optional<double> bottomMargin;
  /// @}
  bool printHeadings = false;   ///< the row and column headings are printed
  bool printGridlines = false;  ///< the gridlines are printed
  /// HORIZONTALPAGEBREAKS: the rows a new page starts at.
  std::vector<std::int32_t> rowBreaks;
  /// VERTICALPAGEBREAKS: the columns a new page starts at.
  std::vector<std::int32_t> columnBreaks;
};

/// A NAME record: a defined name and its formula's tokens.
struct TDefinedName {
  std::string name;           ///< as the file spells it; a built-in name is one byte below 0x0D
  std::string tokens;         ///< its formula's tokens (excels/Formula.h), maybe none
  bool hidden = false;        ///< hidden from the user
  bool function = false;      ///< names a function or command of a macro sheet
  bool builtIn = false;       ///< one of the built-in names (record::kBuiltInNameTexts)
  std::uint8_t shortcut = 0;  ///< its keyboard shortcut's character, 0 for none
};

/// The name an .xlsx workbook gives `name`: its own, or for a built-in
/// name its text ("_xlnm.Print_Area", "Auto_Open").
std::string XlsxNameOf(const TDefinedName& name);

/// PROTECT, PASSWORD and WINDOWPROTECT.
struct TProtection {
  bool sheet = false;  ///< the cells are protected
  /// The password's 16-bit hash, as stored; nothing when there is none.
  std::optional<std::uint16_t> passwordHash;
  bool windows = false;  ///< the window's place and size are protected
};

/// A NOTE record with the records that continue its text.
struct TNote {
  std::int32_t row = 1;     ///< the cell's row
  std::int32_t column = 1;  ///< the cell's column
  std::string text;         ///< lines end in "\n" (the file's CR LF or LF)
};

/// CALCCOUNT, CALCMODE, PRECISION, REFMODE, DELTA and ITERATION.
struct TCalcSettings {
  std::optional<std::uint16_t> iterationCount;  ///< CALCCOUNT: the most iterations
  /// 0 manual, 1 automatic, -1 automatic but for tables.
  std::optional<std::int16_t> mode;
  std::optional<bool> precisionAsShown;  ///< PRECISION 0: values as shown
  std::optional<bool> r1c1;              ///< R1C1 references (REFMODE 0)
  std::optional<double> delta;           ///< DELTA: the largest change that stops iterating
  std::optional<bool> iterate;           ///< ITERATION: circular references iterate
};

/// An ARRAY record: the formula of a cell range (an array formula), which
/// the range's FORMULA records refer to with a tExp token.
struct TArrayFormula {
  TRange range;                    ///< the cells it fills
  std::string tokens;              ///< its formula's tokens (excels/Formula.h)
  bool recalculateAlways = false;  ///< recalculated at every recalculation
};

/// A TABLEOP or TABLEOP2 record: a table of multiple operations over a
/// range, whose FORMULA records refer to it with a tTbl token.
struct TTableOperation {
  TRange range;              ///< the cells of its results
  bool twoInputs = false;    ///< TABLEOP2, or TABLEOP with both inputs
  bool inputsInRow = false;  ///< one input, whose values lie in a row (else a column)
  /// The (first, with twoInputs the row's) input cell.
  /// @{
  std::int32_t inputRow = 1;
  std::int32_t inputColumn = 1;
  /// @}
  /// The second (the column's) input cell, with twoInputs.
  /// @{
  std::int32_t secondInputRow = 1;
  std::int32_t secondInputColumn = 1;
  /// @}
};

/// Everything a file says about its sheet besides the cells' values, in
/// file order within each list; a later record of a single setting wins.
struct TSheetLook {
  /// FONT (FONTCOLOR): the first 255, as many as an XF record's font index reaches.
  std::vector<TFont> fonts;
  std::vector<TCellStyle> xfs;  ///< XF records, by index (the first 65536)
  /// ROW: one per row, the last of a row's records in the place of its first.
  std::vector<TRowSetting> rows;
  /// COLUMNDEFAULT: one per column, the last record's in the place of the first.
  std::vector<TColumnDefault> columnDefaults;
  std::optional<std::uint16_t> defaultRowHeight;    ///< DEFAULTROWHEIGHT, in twips
  std::optional<std::uint16_t> defaultColumnWidth;  ///< DEFCOLWIDTH, in characters
  std::optional<TWindow> window;                    ///< WINDOW1
  TSheetView view;                                  ///< WINDOW2, PANE, SELECTION
  TPageSetup page;                                  ///< the printed page
  /// NAME, by index (a tName token's index - 1): the first 65535, as many as it reaches.
  std::vector<TDefinedName> names;
  TProtection protection;               ///< PROTECT, PASSWORD, WINDOWPROTECT
  std::vector<TNote> notes;             ///< NOTE, with their continuations
  TCalcSettings calc;                   ///< calculation settings
  std::vector<TArrayFormula> arrays;    ///< ARRAY
  std::vector<TTableOperation> tables;  ///< TABLEOP, TABLEOP2
};

}  // namespace excels
