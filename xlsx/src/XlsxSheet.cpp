#include "XlsxSheet.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cmath>

#include "XlsxWriter.h"
#include "xlsx/Workbook.h"
#include "platform/Ascii.h"

namespace xlsx {

using excels::TCell;
using excels::TCellKind;
using excels::TSheet;

// The file's alignment codes 0 to 3 (general, left, centred, right) and 4
// (fill); 5 to 7, which this record layout leaves undefined, as the later
// layouts define them.
std::string_view XlsxAlignmentName(std::uint8_t code) {
  static constexpr std::array<std::string_view, 8> kNames{
      "", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
  return kNames[code & 7U];
}

bool IsGeneralFormat(std::string_view format) { return platform::AsciiLower(format) == "general"; }

namespace {

// `format` without the control characters XML cannot hold.
std::string WithoutControls(std::string format) {
  std::erase_if(format, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  return format;
}

}  // namespace

TXlsxFont DefaultXlsxFont() {
  return {"Calibri", 220, false, false, false, false, false, false, {}, 2};
}

namespace {

// The indexed colours 8 to 23 of .xlsx (its legacy palette's defaults),
// whose first eight are the file layout's built-in ones.
constexpr std::array<std::uint32_t, 16> kIndexedColours{
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080};

}  // namespace

// The file layout's palette has no PALETTE record: its eight colours are
// built in, indexes 8 to 15 repeating them as the later layouts' defaults
// do; 0x7FFF is the window text's colour, the automatic one.
std::optional<std::uint32_t> PaletteColour(std::uint16_t index) {
  if (index < 16) return kIndexedColours[index & 7U];
  return std::nullopt;
}

namespace {

constexpr std::uint16_t kAutomaticColour = 0x7FFF;

// A FONT record's font, its name decoded by `decoder`.
TXlsxFont XlsxFontOf(const excels::TFont& font, const platform::TCodePageDecoder& decoder) {
  return {decoder.ToUtf8(font.name),
          font.height,
          font.bold,
          font.italic,
          font.underline,
          font.strikeout,
          font.outline,
          font.shadow,
          font.colour ? PaletteColour(*font.colour) : std::nullopt,
          {}};
}

}  // namespace

TXlsxStyles::TXlsxStyles(const TSheet& sheet, const TShownCells& cells,
                         const platform::TCodePageDecoder& decoder) {
  for (const excels::TFont& font : sheet.look.fonts) {
    fonts_.push_back(XlsxFontOf(font, decoder));
    if (font.colour && *font.colour != kAutomaticColour && !PaletteColour(*font.colour))
      ++unknownColours_;
  }
  if (fonts_.empty()) fonts_.push_back(DefaultXlsxFont());
  const excels::TProtection& protection = sheet.look.protection;
  honourLocks_ = protection.sheet || protection.passwordHash || !sheet.look.xfs.empty();
  Add(sheet, excels::TCellStyle{}, decoder);
  const auto use = [&](const excels::TCellStyle& look) {
    if (look.font >= fonts_.size()) ++fontsOutOfRange_;
    if (made_[Key(look)] == kNone) Add(sheet, look, decoder);
  };
  for (std::size_t i = 0; i < cells.size(); ++i) use(LookOf(cells[i]));
  for (const excels::TRowSetting& row : sheet.look.rows)
    if (row.style) use(Honoured(*row.style));
  for (const excels::TColumnDefault& column : sheet.look.columnDefaults)
    use(Honoured(column.style));
}

// The attribute bytes hold a font index of 2 bits: Key keeps those.
void TXlsxStyles::Add(const TSheet& sheet, const excels::TCellStyle& look,
                      const platform::TCodePageDecoder& decoder) {
  TXlsxStyle style{"General", static_cast<std::uint8_t>(look.alignment & 7U)};
  TCell formatted;
  formatted.format = static_cast<std::uint8_t>(look.format & 63U);
  const std::optional<std::string_view> format = sheet.FormatOf(formatted);
  if (format && !format->empty() && !IsGeneralFormat(*format)) {
    const std::string utf8 = decoder.ToUtf8(*format);
    style.format = WithoutControls(utf8);
    if (style.format.size() != utf8.size()) withoutControls_.set(look.format & 63U);
    if (style.format.empty()) style.format = "General";
  }
  const std::uint32_t font = look.font & 3U;
  style.font = font < fonts_.size() ? font : 0;
  const auto bits = static_cast<std::uint8_t>(look.borders & 15U);
  const auto border = std::find(borders_.begin(), borders_.end(), bits);
  style.border = static_cast<std::uint32_t>(border - borders_.begin());
  if (border == borders_.end()) borders_.push_back(bits);
  style.shaded = look.shaded;
  shaded_ = shaded_ || look.shaded;
  style.locked = look.locked;
  style.hidden = look.hidden;
  const auto same = std::find(styles_.begin(), styles_.end(), style);
  made_[Key(look)] = static_cast<std::uint32_t>(same - styles_.begin());
  if (same == styles_.end()) styles_.push_back(std::move(style));
}

namespace {

// A cell's place as one number, (row - 1) << 14 | (column - 1), which
// sorts in row order: the key of the shown cells, array formulas and
// tables. REQUIRES: column <= kMaxXlsxColumn
std::uint64_t Place(std::int32_t row, std::int32_t column) {
  return std::uint64_t(row - 1) << 14 | std::uint64_t(column - 1);
}

}  // namespace

TShownCells::TShownCells(const TSheet& sheet) : cells_(sheet.cells) {
  // Each cell's place (row and column less 1: 16 and 14 bits) above its
  // index (a file of at most 4 GiB holds fewer than 2^32 cells): sorted, the cells of a place
  // follow in file order.
  order_.reserve(cells_.size());
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const TCell cell = cells_[i];
    if (cell.column > kMaxXlsxColumn) continue;
    order_.push_back(Place(cell.row, cell.column) << 32 | i);
  }
  std::sort(order_.begin(), order_.end());
  // Of each run of cells at one place, keep its last (the last written).
  const auto samePlace = [](std::uint64_t a, std::uint64_t b) { return a >> 32 == b >> 32; };
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (i + 1 < order_.size() && samePlace(order_[i], order_[i + 1])) continue;
    order_[kept++] = order_[i];
  }
  order_.resize(kept);
}

std::optional<TCell> TShownCells::At(std::int32_t row, std::int32_t column) const {
  if (column > kMaxXlsxColumn) return {};
  const std::uint64_t place = Place(row, column);
  const auto found = std::lower_bound(order_.begin(), order_.end(), place << 32);
  if (found == order_.end() || *found >> 32 != place) return {};
  return cells_[static_cast<std::uint32_t>(*found)];
}

TXlsxCell XlsxCellOf(const TCell& cell, const TXlsxStyles& styles,
                     const platform::TCodePageDecoder& decoder, const TXlsxFormulas& formulas) {
  TXlsxCell shown{cell.row, cell.column, TXlsxType::kNumber, cell.value, {}, styles.Of(cell), {},
                  {},       {}};
  switch (cell.kind) {
    case TCellKind::kText:
      shown.type = TXlsxType::kText;
      shown.number = 0;
      shown.text = decoder.ToUtf8(cell.text);
      break;
    case TCellKind::kInteger:
    case TCellKind::kNumber:
      if (!std::isfinite(cell.value)) {
        shown.type = TXlsxType::kError;
        shown.number = 0;
        shown.text = "#NUM!";
      }
      break;
    case TCellKind::kBlank:
      shown.type = TXlsxType::kBlank;
      shown.number = 0;
      break;
    case TCellKind::kBoolean:
      shown.type = TXlsxType::kBoolean;
      shown.number = cell.value != 0 ? 1 : 0;
      break;
    case TCellKind::kError: {
      const std::optional<std::string_view> name =
          excels::ErrorName(static_cast<std::uint8_t>(cell.value));
      shown.type = name ? TXlsxType::kError : TXlsxType::kBlank;
      shown.number = 0;
      if (name) shown.text = *name;
      break;
    }
  }
  if (cell.formula) {
    const TXlsxFormula formula = XlsxFormulaOf(cell, formulas);
    if (formula.text.fault == excels::TFormulaFault::kNone) {
      shown.formula = decoder.ToUtf8(formula.text.text);
      shown.arrayRef = formula.arrayRef;
      shown.dataTable = formula.dataTable;
    }
  }
  return shown;
}

namespace {

// Whether `range` starts at `anchor` and covers the cell at `row`, `column`.
bool Covers(const excels::TRange& range, const excels::TFormulaAnchor& anchor, std::int32_t row,
            std::int32_t column) {
  return range.firstRow == anchor.row && range.firstColumn == anchor.column &&
         row <= range.lastRow && column <= range.lastColumn && row >= range.firstRow &&
         column >= range.firstColumn;
}

// The data table of a TABLEOP record. Its formulas lie in the row above
// its results and its input values in the column to their left (or the
// other way round), so a table in the sheet's first row or column has
// none and cannot be one.
TXlsxTable XlsxTableOf(const excels::TTableOperation& table) {
  const excels::TRange& range = table.range;
  if (range.firstRow < 2 || range.firstColumn < 2)
    return {range, {}, "a table of multiple operations in the first row or column"};
  TXlsxDataTable data{RangeReference(range),
                      table.twoInputs,
                      !table.twoInputs && table.inputsInRow,
                      CellReference(table.inputRow, table.inputColumn),
                      {}};
  if (table.twoInputs)
    data.secondInput = CellReference(table.secondInputRow, table.secondInputColumn);
  return {range, data, {}};
}

// Whether the cell at the first place of `range` in `cells` is a formula
// that refers to the array formula (or with `table`, the table) there, with
// a result the workbook holds: the cell its formula goes on.
bool HoldsFirstCell(const TShownCells& cells, const excels::TRange& range, bool table) {
  const std::optional<TCell> cell = cells.At(range.firstRow, range.firstColumn);
  if (!cell || !cell->formula) return false;
  if (cell->kind == TCellKind::kError && !excels::ErrorName(static_cast<std::uint8_t>(cell->value)))
    return false;
  const std::optional<excels::TFormulaAnchor> anchor = excels::AnchorOf(cell->tokens);
  return anchor && anchor->table == table && anchor->row == range.firstRow &&
         anchor->column == range.firstColumn;
}

}  // namespace

TXlsxFormulas::TXlsxFormulas(const TSheet& sheet, const TShownCells& cells)
    : names_(sheet.look.names) {
  for (const excels::TArrayFormula& array : sheet.look.arrays) {
    const excels::TRange& range = array.range;
    TXlsxArray& made = arrays_[Place(range.firstRow, range.firstColumn)];
    made = {range,
            excels::DecompileFormula(array.tokens, range.firstRow, range.firstColumn, names_)};
    if (!HoldsFirstCell(cells, range, false))
      made.formula = {{}, excels::TFormulaFault::kNotCarried, "without its first cell"};
  }
  for (const excels::TTableOperation& table : sheet.look.tables) {
    TXlsxTable& made = tables_[Place(table.range.firstRow, table.range.firstColumn)];
    made = XlsxTableOf(table);
    if (made.dataTable && !HoldsFirstCell(cells, table.range, true))
      made = {table.range, {}, "a table of multiple operations without its first cell"};
  }
}

const TXlsxArray* TXlsxFormulas::ArrayAt(const excels::TFormulaAnchor& anchor, std::int32_t row,
                                         std::int32_t column) const {
  const auto found = arrays_.find(Place(anchor.row, anchor.column));
  return found != arrays_.end() && Covers(found->second.range, anchor, row, column) ? &found->second
                                                                                    : nullptr;
}

const TXlsxTable* TXlsxFormulas::TableAt(const excels::TFormulaAnchor& anchor, std::int32_t row,
                                         std::int32_t column) const {
  const auto found = tables_.find(Place(anchor.row, anchor.column));
  return found != tables_.end() && Covers(found->second.range, anchor, row, column) ? &found->second
                                                                                    : nullptr;
}

namespace {

// XlsxFormulaOf of a cell whose tokens are a tTbl to `anchor`.
TXlsxFormula XlsxTableFormulaOf(const TCell& cell, const excels::TFormulaAnchor& anchor,
                                const TXlsxFormulas& formulas) {
  const TXlsxTable* table = formulas.TableAt(anchor, cell.row, cell.column);
  if (table == nullptr) return {excels::FormulaOf(cell, formulas.names()), {}, {}};
  if (!table->dataTable) return {{{}, excels::TFormulaFault::kNotCarried, table->problem}, {}, {}};
  const excels::TRange& range = table->range;
  if (cell.row != range.firstRow || cell.column != range.firstColumn) return {};
  return {{}, {}, table->dataTable};
}

}  // namespace

TXlsxFormula XlsxFormulaOf(const TCell& cell, const TXlsxFormulas& formulas) {
  if (cell.kind == TCellKind::kError && !excels::ErrorName(static_cast<std::uint8_t>(cell.value)))
    return {{{}, excels::TFormulaFault::kNotCarried, "its result is an error of no known code"},
            {},
            {}};
  const std::optional<excels::TFormulaAnchor> anchor = excels::AnchorOf(cell.tokens);
  if (anchor && anchor->table) return XlsxTableFormulaOf(cell, *anchor, formulas);
  const TXlsxArray* array = anchor ? formulas.ArrayAt(*anchor, cell.row, cell.column) : nullptr;
  if (array == nullptr) return {excels::FormulaOf(cell, formulas.names()), {}, {}};
  if (array->formula.fault != excels::TFormulaFault::kNone)
    return {{{}, array->formula.fault, "an array formula: " + array->formula.problem}, {}, {}};
  const excels::TRange& range = array->range;
  if (cell.row != range.firstRow || cell.column != range.firstColumn) return {};
  return {array->formula, RangeReference(range), {}};
}

// Excel keeps a column width as a number of characters of the default
// font's widest digit, padding included, in 1/256 of a character: the
// units of a COLWIDTH record and of an .xlsx width times 256. It shows a
// column
//     pixels = floor((units + floor(128 / 7)) * 7 / 256)
// wide, 7 being the digit width of its default font in pixels (Calibri 11
// and Arial 10 alike). Gnumeric shows an .xlsx width as width * 7 pixels,
// unrounded. pixels / 7, cut to 1/256, shows at those pixels in both.
std::uint16_t XlsxWidthUnits(std::uint16_t units) {
  const std::uint32_t pixels = (units + 128U / 7) * 7 / 256;
  return static_cast<std::uint16_t>(pixels * 256 / 7);
}

std::vector<std::optional<std::uint16_t>> ColumnWidths(const TSheet& sheet) {
  std::vector<std::optional<std::uint16_t>> widths;
  for (const excels::TColWidth& range : sheet.colWidths) {
    const auto [first, last] = std::minmax(range.firstColumn, range.lastColumn);
    if (first < 1 || first > kMaxXlsxColumn) continue;
    const std::int32_t end = std::min(last, kMaxXlsxColumn);
    if (widths.size() < static_cast<std::size_t>(end)) widths.resize(end);
    for (std::int32_t column = first; column <= end; ++column)
      widths[column - 1] = XlsxWidthUnits(range.width);
  }
  return widths;
}

namespace {

// The length of `name` in UTF-16 units, as Excel counts a sheet name's
// characters; nothing when it is no UTF-8 or holds a control character.
std::optional<std::size_t> SheetNameLength(std::string_view name) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || name.size() - i < length) return {};
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xC0) != 0x80) return {};
      cp = cp << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return {};
    units += cp >= 0x10000 ? 2 : 1;
    i += length;
  }
  return units;
}

}  // namespace

std::string SheetName(const std::string& fileName) {
  std::string name = platform::NameInUtf8(platform::LongFileName(fileName));
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
    name.resize(dot);
  // Excel's rules: 1 to 31 characters, none of []:*?/\, no ' first or
  // last, and not the name it keeps for itself.
  const std::optional<std::size_t> length = SheetNameLength(name);
  const bool allowed = length && *length >= 1 && *length <= 31 && name.front() != '\'' &&
                       name.back() != '\'' && name.find_first_of("[]:*?/\\") == std::string::npos &&
                       platform::AsciiLower(name) != "history";
  return allowed ? name : "Sheet1";
}

TXlsxContent::TXlsxContent(const TSheet& sheet, const std::string& fileName)
    : decoder(sheet.TextCodePage()),
      date1904(sheet.date1904),
      sheetName(SheetName(fileName)),
      cells(sheet),
      styles(sheet, cells, decoder),
      widths(ColumnWidths(sheet)),
      columnStyles(ColumnStyles(sheet, styles)),
      rows(RowSettings(sheet, styles)),
      dimension(SheetDimension(cells)),
      look(sheet.look),
      names(DefinedNames(sheet, sheetName, decoder)),
      notes(CellNotes(sheet.look, decoder, notesReplaced)),
      formulas(sheet, cells) {}

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is a cell's reference: A1 style (up to XFD1048576) or
// R1C1 style ("R", "C", "R2", "RC3", "R1C1"), in any letter case.
bool IsCellReference(std::string_view text) {
  const std::string upper = platform::AsciiLower(text);
  std::size_t i = 0;
  while (i < upper.size() && IsLetter(upper[i])) ++i;
  std::size_t digits = i;
  while (digits < upper.size() && IsDigit(upper[digits])) ++digits;
  if (i >= 1 && i <= 3 && digits == upper.size() && digits > i &&
      (i < 3 || upper.substr(0, 3) <= "xfd") && digits - i <= 7)
    return true;
  // R1C1: R, then digits, then C, then digits; each part may be missing.
  std::size_t at = 0;
  const auto part = [&](char letter) {
    if (at < upper.size() && upper[at] == letter) {
      ++at;
      while (at < upper.size() && IsDigit(upper[at])) ++at;
      return true;
    }
    return false;
  };
  const bool row = part('r');
  const bool column = part('c');
  return (row || column) && at == upper.size();
}

// A reference or area in A1 style: "$A$1", "B2:$C3", "$1:$2", "$A:$B".
bool IsReferenceText(std::string_view text) {
  // Where the reference from `at` ends, and whether it names a column, a
  // row or both.
  struct TEnd {
    std::size_t at = 0;
    bool column = false, row = false;
  };
  const auto end = [&](std::size_t at) {
    TEnd found;
    if (at < text.size() && text[at] == '$') ++at;
    const std::size_t letters = at;
    while (at < text.size() && IsLetter(text[at])) ++at;
    found.column = at > letters;
    if (found.column && at < text.size() && text[at] == '$') ++at;
    const std::size_t digits = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    found.row = at > digits;
    found.at = at;
    return found;
  };
  const TEnd first = end(0);
  if (first.at == text.size()) return first.column && first.row;
  if (text[first.at] != ':' || !(first.column || first.row)) return false;
  const TEnd last = end(first.at + 1);
  return last.at == text.size() && last.column == first.column && last.row == first.row;
}

}  // namespace

bool IsXlsxName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  const auto other = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (!IsLetter(name[0]) && !other(name[0]) && name[0] != '_' && name[0] != '\\') return false;
  for (const char c : name)
    if (!IsLetter(c) && !IsDigit(c) && !other(c) && c != '_' && c != '.' && c != '\\' && c != '?')
      return false;
  const std::string lower = platform::AsciiLower(name);
  return !IsCellReference(name) && lower != "true" && lower != "false";
}

std::string QualifiedReferences(const std::string& formula, const std::string& sheetName) {
  std::string quoted = "'";
  for (const char c : sheetName) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += "'!";
  std::string qualified;
  for (std::size_t from = 0;;) {
    const std::size_t comma = std::min(formula.find(',', from), formula.size());
    const std::string_view part = std::string_view(formula).substr(from, comma - from);
    if (!IsReferenceText(part)) return formula;
    qualified += (from == 0 ? "" : ",") + quoted + std::string(part);
    if (comma == formula.size()) return qualified;
    from = comma + 1;
  }
}

TXlsxNames DefinedNames(const TSheet& sheet, const std::string& sheetName,
                        const platform::TCodePageDecoder& decoder) {
  TXlsxNames made;
  for (const excels::TDefinedName& defined : sheet.look.names) {
    const std::string name = decoder.ToUtf8(excels::XlsxNameOf(defined));
    // .xlsx's built-in names are the sheet's own.
    const bool builtIn = name.starts_with("_xlnm.");
    const excels::TFormulaText formula =
        excels::DecompileFormula(defined.tokens, 1, 1, sheet.look.names);
    std::string reason;
    if (defined.function) {
      reason = "a macro sheet's function or command";
    } else if (!builtIn && !IsXlsxName(name)) {
      reason = "a name .xlsx does not allow";
    } else if (defined.tokens.empty()) {
      reason = "no formula";
    } else if (formula.fault != excels::TFormulaFault::kNone) {
      reason = formula.problem;
    }
    if (!reason.empty()) {
      ++made.notCarried[reason];
      continue;
    }
    made.names.push_back({name, QualifiedReferences(decoder.ToUtf8(formula.text), sheetName),
                          defined.hidden, builtIn});
  }
  return made;
}

std::vector<TXlsxNote> CellNotes(const excels::TSheetLook& look,
                                 const platform::TCodePageDecoder& decoder, std::size_t& replaced) {
  std::vector<TXlsxNote> notes;
  for (const excels::TNote& note : look.notes) {
    if (note.row < 1 || note.row > 1048576 || note.column < 1 || note.column > kMaxXlsxColumn)
      continue;
    notes.push_back({note.row, note.column, decoder.ToUtf8(note.text)});
  }
  const auto place = [](const TXlsxNote& a, const TXlsxNote& b) {
    return std::pair(a.row, a.column) < std::pair(b.row, b.column);
  };
  std::stable_sort(notes.begin(), notes.end(), place);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i + 1 < notes.size() && !place(notes[i], notes[i + 1])) continue;
    if (kept != i) notes[kept] = std::move(notes[i]);
    ++kept;
  }
  replaced = notes.size() - kept;
  notes.resize(kept);
  return notes;
}

std::vector<TXlsxRow> RowSettings(const TSheet& sheet, const TXlsxStyles& styles) {
  std::vector<TXlsxRow> rows;
  for (const excels::TRowSetting& setting : sheet.look.rows) {
    if (setting.row < 1 || (!setting.height && !setting.style)) continue;
    rows.push_back({setting.row, setting.height,
                    setting.style ? std::optional(styles.Of(*setting.style)) : std::nullopt});
  }
  // Of the settings of a row, its last.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TXlsxRow& a, const TXlsxRow& b) { return a.row < b.row; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i + 1 == rows.size() || rows[i + 1].row != rows[i].row) rows[kept++] = rows[i];
  rows.resize(kept);
  return rows;
}

std::vector<std::optional<std::uint32_t>> ColumnStyles(const TSheet& sheet,
                                                       const TXlsxStyles& styles) {
  std::vector<std::optional<std::uint32_t>> columns;
  for (const excels::TColumnDefault& column : sheet.look.columnDefaults) {
    if (column.column < 1 || column.column > kMaxXlsxColumn) continue;
    if (columns.size() < static_cast<std::size_t>(column.column)) columns.resize(column.column);
    columns[column.column - 1] = styles.Of(column.style);
  }
  return columns;
}

std::optional<int> LegacyColourId(std::uint32_t rgb) {
  const auto at = std::find(kIndexedColours.begin(), kIndexedColours.end(), rgb & 0xFFFFFF);
  if (at == kIndexedColours.end()) return std::nullopt;
  return 8 + static_cast<int>(at - kIndexedColours.begin());
}

std::optional<double> SoundMargin(std::optional<double> inches) {
  if (!inches || !(*inches >= 0 && *inches <= 49)) return std::nullopt;
  return inches;
}

std::string XlsxHeaderFooter(std::string_view text) {
  std::string written;
  written.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    written += text[i];
    if (text[i] != '&' || i + 1 == text.size()) continue;
    written += text[++i];
    if (text[i] != '"') continue;
    const std::size_t end = text.find('"', i + 1);
    if (end == std::string_view::npos) continue;
    const std::string_view font = text.substr(i + 1, end - i - 1);
    written += font;
    if (font.find(',') == std::string_view::npos) written += ",Regular";
    written += '"';
    i = end;
  }
  return written;
}

std::string SheetDimension(const TShownCells& cells) {
  if (cells.size() == 0) return "A1";
  std::int32_t least = cells.Column(0), most = cells.Column(0);
  for (std::size_t i = 1; i < cells.size(); ++i) {
    least = std::min(least, cells.Column(i));
    most = std::max(most, cells.Column(i));
  }
  const std::string first = CellReference(cells.Row(0), least);
  const std::string last = CellReference(cells.Row(cells.size() - 1), most);
  return first == last ? first : first + ":" + last;
}

}  // namespace xlsx
