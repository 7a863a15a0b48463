#include "LookRecords.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "excels/RecordFormat.h"

namespace excels {

namespace {

using namespace record;

// A record's body read field by field: a field past its end reads as 0 and
// marks the body short, so that no decoder reads beyond it.
class TBody {
 public:
  TBody(const std::uint8_t* body, std::size_t length) : at_(body), end_(body + length) {}

  std::uint8_t Byte() { return Have(1) ? *at_++ : 0; }
  std::uint16_t Word() {
    if (!Have(2)) return 0;
    const std::uint16_t word = DecodeWord(at_);
    at_ += 2;
    return word;
  }
  double Double() {
    if (!Have(8)) return 0;
    const double value = DecodeDouble(at_);
    at_ += 8;
    return value;
  }
  std::string_view Bytes(std::size_t count) {
    if (!Have(count)) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(at_), count);
    at_ += count;
    return bytes;
  }
  // A length byte and that many bytes.
  std::string_view Text() { return Bytes(Byte()); }
  const std::uint8_t* Take(std::size_t count) {
    const std::uint8_t* taken = at_;
    return Have(count) ? (at_ += count, taken) : nullptr;
  }
  TRange Range() {  // first row, last row (words), first column, last column (bytes)
    TRange range;
    range.firstRow = Word() + 1;
    range.lastRow = Word() + 1;
    range.firstColumn = Byte() + 1;
    range.lastColumn = Byte() + 1;
    return range;
  }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }
  bool Whole() const { return whole_; }

 private:
  bool Have(std::size_t count) {
    if (Left() >= count) return true;
    whole_ = false;
    at_ = end_;
    return false;
  }
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  bool whole_ = true;
};

// What the look keeps: as many fonts as an XF record's font index reaches
// (a byte, with no index 4), XF records as an IXFE record's index (a word),
// names as a tName token's index (a word, 1-based). Records past them are
// read and checked but not kept, as the formats past those a cell can refer
// to, so that a file of them takes no more memory than a sheet needs.
constexpr std::size_t kKeptFonts = 255;
constexpr std::size_t kKeptXfs = 0x10000;
constexpr std::size_t kKeptNames = 0xFFFF;

// Puts `setting` of the row or column `at` (0-based) into `list`, in the
// place of that row's or column's earlier setting if there is one.
template <typename T>
void PutOnce(std::vector<T>& list, std::vector<std::uint32_t>& slots, std::uint16_t at, T setting) {
  if (slots.empty()) slots.resize(0x10000);
  std::uint32_t& slot = slots[at];
  if (slot != 0) {
    list[slot - 1] = std::move(setting);
    return;
  }
  list.push_back(std::move(setting));
  slot = static_cast<std::uint32_t>(list.size());
}

// Sets `field` of the look, when there is one.
template <typename T, typename V>
void Set(TSheetLook* look, T TSheetLook::*field, V value) {
  if (look != nullptr) look->*field = std::move(value);
}

// FONT: height (word, twips), flags (word), name (length byte, bytes)
bool Font(TBody in, TLookState& state, TSheetLook* look) {
  TFont font;
  font.height = in.Word();
  const std::uint16_t flags = in.Word();
  font.bold = (flags & 0x01) != 0;
  font.italic = (flags & 0x02) != 0;
  font.underline = (flags & 0x04) != 0;
  font.strikeout = (flags & 0x08) != 0;
  font.outline = (flags & 0x10) != 0;
  font.shadow = (flags & 0x20) != 0;
  font.name = in.Text();
  if (!in.Whole()) return false;
  ++state.fonts;
  if (look != nullptr && look->fonts.size() < kKeptFonts) look->fonts.push_back(std::move(font));
  return true;
}

// FONTCOLOR: colour index (word) of the FONT record before it
bool FontColour(TBody in, const TLookState& state, TSheetLook* look) {
  const std::uint16_t colour = in.Word();
  if (!in.Whole() || state.fonts == 0) return false;
  if (look != nullptr && state.fonts <= kKeptFonts) look->fonts.back().colour = colour;
  return true;
}

// The FONT record that an XF record's font index names: the fifth font is
// index 5 (no index 4), as in every version of the layout.
std::optional<std::uint8_t> FontOfIndex(std::uint8_t index, std::size_t fonts) {
  if (index == 4) return std::nullopt;
  const auto font = static_cast<std::uint8_t>(index > 4 ? index - 1 : index);
  if (font >= fonts) return std::nullopt;
  return font;
}

// XF: font index (byte), unused (byte), format and protection (byte),
// alignment, borders and shading (byte)
bool Xf(TBody in, TLookState& state, TSheetLook* look) {
  const std::uint8_t fontIndex = in.Byte();
  in.Byte();
  const std::uint8_t formatAndProtection = in.Byte();
  const std::uint8_t alignment = in.Byte();
  if (!in.Whole()) return false;
  const std::optional<std::uint8_t> font = FontOfIndex(fontIndex, state.fonts);
  if (!font) return false;
  const std::uint8_t attributes[kCellAttributesSize] = {
      static_cast<std::uint8_t>(formatAndProtection & (kAttrLocked | kAttrHidden)),
      static_cast<std::uint8_t>(formatAndProtection & kAttrFormatMask), alignment};
  TCellStyle style = CellStyleOf(attributes);
  style.font = *font;
  ++state.xfs;
  if (look != nullptr && look->xfs.size() < kKeptXfs) look->xfs.push_back(style);
  return true;
}

// IXFE: XF index (word) of the cell record after it
bool Ixfe(TBody in, TLookState& state) {
  const std::uint16_t xf = in.Word();
  if (!in.Whole() || xf >= state.xfs) return false;
  state.ixfe = xf;
  return true;
}

// ROW: row, first column, last column + 1 (words), height (word, bit 15 the
// default), unused (word), has attributes (byte), offset (word); then the
// cell attributes (3 bytes) and XF index (word) when it has attributes
bool Row(TBody in, TLookState& state, TSheetLook* look) {
  TRowSetting row;
  row.row = in.Word() + 1;
  in.Word();
  in.Word();
  const std::uint16_t height = in.Word();
  in.Word();
  const bool hasAttributes = in.Byte() != 0;
  in.Word();
  if ((height & 0x8000) == 0) row.height = height;
  if (hasAttributes) {
    const std::uint8_t* attributes = in.Take(kCellAttributesSize);
    if (attributes != nullptr) row.style = CellStyleOf(attributes);
    if (in.Left() >= 2) row.xf = in.Word();
  }
  if (!in.Whole()) return false;
  if (look != nullptr)
    PutOnce(look->rows, state.rowSlots, static_cast<std::uint16_t>(row.row - 1), row);
  return true;
}

// COLUMNDEFAULT: first column, last column + 1 (words), then the cell
// attributes (3 bytes) of each column
bool ColumnDefault(TBody in, TLookState& state, TSheetLook* look) {
  const std::uint16_t first = in.Word();
  const std::uint16_t end = in.Word();
  if (!in.Whole() || end < first ||
      in.Left() < static_cast<std::size_t>(end - first) * kCellAttributesSize)
    return false;
  for (std::uint16_t column = first; column < end; ++column) {
    const TCellStyle style = CellStyleOf(in.Take(kCellAttributesSize));
    if (look != nullptr)
      PutOnce(look->columnDefaults, state.columnSlots, column, TColumnDefault{column + 1, style});
  }
  return true;
}

// DEFAULTROWHEIGHT: height (word, twips; bit 15: not changed by hand)
bool DefaultRowHeight(TBody in, TSheetLook* look) {
  const std::uint16_t height = in.Word();
  if (!in.Whole()) return false;
  Set(look, &TSheetLook::defaultRowHeight,
      std::optional<std::uint16_t>(static_cast<std::uint16_t>(height & 0x7FFF)));
  return true;
}

// DEFCOLWIDTH: width (word, characters)
bool DefaultColumnWidth(TBody in, TSheetLook* look) {
  const std::uint16_t width = in.Word();
  if (!in.Whole()) return false;
  Set(look, &TSheetLook::defaultColumnWidth, std::optional<std::uint16_t>(width));
  return true;
}

// WINDOW1: left, top, width, height (words, twips), hidden (byte)
bool Window1(TBody in, TSheetLook* look) {
  TWindow window;
  window.x = in.Word();
  window.y = in.Word();
  window.width = in.Word();
  window.height = in.Word();
  window.hidden = in.Byte() != 0;
  if (!in.Whole()) return false;
  Set(look, &TSheetLook::window, std::optional<TWindow>(window));
  return true;
}

// WINDOW2: show formulas, grid, headings, frozen panes, show zeros (bytes),
// top row, left column (words); then automatic grid colour (byte) and the
// grid colour (red, green, blue, unused bytes)
bool Window2(TBody in, TSheetLook* look) {
  const bool showFormulas = in.Byte() != 0;
  const bool showGrid = in.Byte() != 0;
  const bool showHeadings = in.Byte() != 0;
  const bool frozen = in.Byte() != 0;
  const bool showZeros = in.Byte() != 0;
  const std::int32_t topRow = in.Word() + 1;
  const std::int32_t leftColumn = in.Word() + 1;
  if (!in.Whole()) return false;
  std::optional<std::uint32_t> gridColour;
  if (in.Left() >= 5 && in.Byte() == 0) {
    const std::uint8_t* rgb = in.Take(4);
    gridColour = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
  }
  if (look == nullptr) return true;
  TSheetView& view = look->view;
  view.showFormulas = showFormulas;
  view.showGrid = showGrid;
  view.showHeadings = showHeadings;
  view.frozen = frozen;
  view.showZeros = showZeros;
  view.topRow = topRow;
  view.leftColumn = leftColumn;
  view.gridColour = gridColour;
  return true;
}

// PANE: split x, split y, first row below, first column right of it
// (words), active pane (byte)
bool Pane(TBody in, TSheetLook* look) {
  TSheetView::TPane pane;
  pane.x = in.Word();
  pane.y = in.Word();
  pane.topRow = in.Word() + 1;
  pane.leftColumn = in.Word() + 1;
  pane.activePane = in.Byte();
  if (!in.Whole() || pane.activePane > 3) return false;
  if (look != nullptr) look->view.pane = pane;
  return true;
}

// SELECTION: pane (byte), active row, active column, index of the active
// range, count (words), then count ranges
bool Selection(TBody in, TSheetLook* look) {
  TSheetView::TSelection selection;
  selection.pane = in.Byte();
  selection.activeRow = in.Word() + 1;
  selection.activeColumn = in.Word() + 1;
  in.Word();
  const std::uint16_t count = in.Word();
  if (!in.Whole() || selection.pane > 3 || in.Left() < std::size_t{count} * 6) return false;
  for (std::uint16_t i = 0; i < count; ++i) selection.ranges.push_back(in.Range());
  if (look == nullptr) return true;
  // One per pane: a later one takes its place.
  std::vector<TSheetView::TSelection>& selections = look->view.selections;
  const auto same = std::ranges::find(selections, selection.pane, &TSheetView::TSelection::pane);
  if (same != selections.end())
    *same = std::move(selection);
  else
    selections.push_back(std::move(selection));
  return true;
}

// HEADER, FOOTER: text (length byte, bytes); no body for none
bool HeaderOrFooter(TBody in, std::optional<std::string>& text) {
  if (in.Left() == 0) {
    text.reset();
    return true;
  }
  const std::string_view bytes = in.Text();
  if (!in.Whole()) return false;
  text = std::string(bytes);
  return true;
}

// LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN: inches (double)
bool Margin(TBody in, std::optional<double>& margin) {
  const double inches = in.Double();
  if (!in.Whole()) return false;
  margin = inches;
  return true;
}

// A record of one word that is a switch: PRINTHEADERS, PRINTGRIDLINES,
// PROTECT, WINDOWPROTECT, ITERATION (1 on)
bool Switch(TBody in, bool& on) {
  const std::uint16_t word = in.Word();
  if (!in.Whole()) return false;
  on = word != 0;
  return true;
}

// HORIZONTALPAGEBREAKS, VERTICALPAGEBREAKS: count (word), then count rows
// or columns that start a page (words)
bool PageBreaks(TBody in, std::vector<std::int32_t>* breaks) {
  const std::uint16_t count = in.Word();
  if (!in.Whole() || in.Left() < std::size_t{count} * 2) return false;
  if (breaks == nullptr) return true;
  breaks->clear();
  for (std::uint16_t i = 0; i < count; ++i) breaks->push_back(in.Word() + 1);
  return true;
}

// NAME: flags (word), shortcut (byte), name length (byte), formula length
// (byte), name (bytes), formula tokens (bytes)
bool Name(TBody in, TSheetLook* look) {
  TDefinedName name;
  const std::uint16_t flags = in.Word();
  name.shortcut = in.Byte();
  const std::uint8_t nameLength = in.Byte();
  const std::uint8_t formulaLength = in.Byte();
  name.name = in.Bytes(nameLength);
  name.tokens = in.Bytes(formulaLength);
  if (!in.Whole() || nameLength == 0) return false;
  name.hidden = (flags & 0x01) != 0;
  name.function = (flags & 0x02) != 0;
  name.builtIn =
      (flags & 0x20) != 0 ||
      (nameLength == 1 && static_cast<std::uint8_t>(name.name[0]) < kBuiltInNameTexts.size());
  if (look != nullptr && look->names.size() < kKeptNames) look->names.push_back(std::move(name));
  return true;
}

// PASSWORD: the password's hash (word), 0 for none
bool Password(TBody in, TSheetLook* look) {
  const std::uint16_t hash = in.Word();
  if (!in.Whole()) return false;
  if (look != nullptr)
    look->protection.passwordHash = hash != 0 ? std::optional(hash) : std::nullopt;
  return true;
}

// Appends a note's bytes, its lines ended in LF (the file's CR LF too).
void AppendNoteText(std::string& text, std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
    text += c;
  }
}

// NOTE: row, column, text length (words), the text's first bytes; or, to
// continue the note before it, row 0xFFFF, unused, length (words), bytes
bool Note(TBody in, TLookState& state, TSheetLook* look) {
  const std::uint16_t row = in.Word();
  const std::uint16_t column = in.Word();
  const std::uint16_t length = in.Word();
  if (!in.Whole()) return false;
  if (row == kNoteContinued) {
    const std::string_view bytes = in.Bytes(length);
    if (!in.Whole() || state.noteLeft == 0 || length > state.noteLeft) return false;
    state.noteLeft -= length;
    if (look != nullptr) AppendNoteText(look->notes.back().text, bytes);
    return true;
  }
  const std::string_view bytes = in.Bytes(std::min<std::size_t>(in.Left(), length));
  state.noteLeft = length - bytes.size();
  if (look != nullptr) {
    look->notes.push_back({row + 1, column + 1, {}});
    AppendNoteText(look->notes.back().text, bytes);
  }
  return true;
}

// A record of one word: CALCCOUNT, CALCMODE (-1 automatic but for tables),
// PRECISION (0 as shown), REFMODE (0 R1C1)
bool Word(TBody in, std::uint16_t& word) {
  word = in.Word();
  return in.Whole();
}

// DELTA: the iteration's largest change (double)
bool Delta(TBody in, TSheetLook* look) {
  const double delta = in.Double();
  if (!in.Whole()) return false;
  if (look != nullptr) look->calc.delta = delta;
  return true;
}

// ARRAY: range, flags (byte; bit 0 recalculate always), tokens (length
// byte, bytes)
bool Array(TBody in, TSheetLook* look) {
  TArrayFormula array;
  array.range = in.Range();
  array.recalculateAlways = (in.Byte() & 0x01) != 0;
  array.tokens = in.Text();
  if (!in.Whole() || array.range.lastRow < array.range.firstRow ||
      array.range.lastColumn < array.range.firstColumn)
    return false;
  if (look != nullptr) look->arrays.push_back(std::move(array));
  return true;
}

// A table read whole, of a range whose ends are in order, is kept.
bool KeepTable(const TTableOperation& table, const TBody& in, TSheetLook* look) {
  if (!in.Whole() || table.range.lastRow < table.range.firstRow ||
      table.range.lastColumn < table.range.firstColumn)
    return false;
  if (look != nullptr) look->tables.push_back(table);
  return true;
}

// TABLEOP: range, flags (byte; bit 2 input in a row, bit 3 two inputs),
// unused (byte), input row, input column, second input row, second input
// column (words)
bool TableOp(TBody in, TSheetLook* look) {
  TTableOperation table;
  table.range = in.Range();
  const std::uint8_t flags = in.Byte();
  in.Byte();
  table.inputsInRow = (flags & 0x04) != 0;
  table.twoInputs = (flags & 0x08) != 0;
  table.inputRow = in.Word() + 1;
  table.inputColumn = in.Word() + 1;
  table.secondInputRow = in.Word() + 1;
  table.secondInputColumn = in.Word() + 1;
  return KeepTable(table, in, look);
}

// TABLEOP2: range, flags (byte), row input's row and column, column
// input's row and column (words)
bool TableOp2(TBody in, TSheetLook* look) {
  TTableOperation table;
  table.range = in.Range();
  in.Byte();
  table.twoInputs = true;
  table.inputRow = in.Word() + 1;
  table.inputColumn = in.Word() + 1;
  table.secondInputRow = in.Word() + 1;
  table.secondInputColumn = in.Word() + 1;
  return KeepTable(table, in, look);
}

bool Calc(std::uint16_t id, TBody in, TSheetLook* look) {
  std::uint16_t word = 0;
  if (id == kDelta) return Delta(in, look);
  if (id == kIteration) {
    bool on = false;
    if (!Switch(in, on)) return false;
    if (look != nullptr) look->calc.iterate = on;
    return true;
  }
  if (!Word(in, word)) return false;
  if (look == nullptr) return true;
  TCalcSettings& calc = look->calc;
  switch (id) {
    case kCalcCount: calc.iterationCount = word; break;
    case kCalcMode: calc.mode = static_cast<std::int16_t>(word); break;
    case kPrecision: calc.precisionAsShown = word == 0; break;
    default: calc.r1c1 = word == 0; break;  // REFMODE
  }
  return true;
}

bool Page(std::uint16_t id, TBody in, TSheetLook* look) {
  TPageSetup scratch;
  TPageSetup& page = look != nullptr ? look->page : scratch;
  switch (id) {
    case kHeader: return HeaderOrFooter(in, page.header);
    case kFooter: return HeaderOrFooter(in, page.footer);
    case kLeftMargin: return Margin(in, page.leftMargin);
    case kRightMargin: return Margin(in, page.rightMargin);
    case kTopMargin: return Margin(in, page.topMargin);
    case kBottomMargin: return Margin(in, page.bottomMargin);
    case kPrintHeaders: return Switch(in, page.printHeadings);
    case kPrintGridlines: return Switch(in, page.printGridlines);
    case kHorizontalPageBreaks: return PageBreaks(in, &page.rowBreaks);
    default: return PageBreaks(in, &page.columnBreaks);  // VERTICALPAGEBREAKS
  }
}

bool Protection(std::uint16_t id, TBody in, TSheetLook* look) {
  TProtection scratch;
  TProtection& protection = look != nullptr ? look->protection : scratch;
  switch (id) {
    case kProtect: return Switch(in, protection.sheet);
    case kPassword: return Password(in, look);
    default: return Switch(in, protection.windows);  // WINDOWPROTECT
  }
}

}  // namespace

std::string XlsxNameOf(const TDefinedName& name) {
  if (!name.builtIn || name.name.size() != 1) return name.name;
  const auto code = static_cast<std::uint8_t>(name.name[0]);
  if (code >= kBuiltInNameTexts.size()) return name.name;
  const TBuiltInName& builtIn = kBuiltInNameTexts[code];
  return std::string(builtIn.xlsxPrefix ? "_xlnm." : "") + std::string(builtIn.text);
}

bool IsLookRecord(std::uint16_t id) {
  static constexpr std::uint16_t kLookIds[] = {
      kFont,
      kFontColor,
      kXf,
      kIxfe,
      kRow,
      kColumnDefault,
      kDefaultRowHeight,
      kDefColWidth,
      kWindow1,
      kWindow2,
      kPane,
      kSelection,
      kHeader,
      kFooter,
      kLeftMargin,
      kRightMargin,
      kTopMargin,
      kBottomMargin,
      kPrintHeaders,
      kPrintGridlines,
      kHorizontalPageBreaks,
      kVerticalPageBreaks,
      kName,
      kProtect,
      kPassword,
      kWindowProtect,
      kNote,
      kCalcCount,
      kCalcMode,
      kPrecision,
      kRefMode,
      kDelta,
      kIteration,
      kArray,
      kTableOp,
      kTableOp2,
  };
  return std::ranges::find(kLookIds, id) != std::end(kLookIds);
}

bool ReadLookRecord(std::uint16_t id, const std::uint8_t* body, std::size_t length,
                    TLookState& state, TSheetLook* look) {
  const TBody in(body, length);
  switch (id) {
    case kFont: return Font(in, state, look);
    case kFontColor: return FontColour(in, state, look);
    case kXf: return Xf(in, state, look);
    case kIxfe: return Ixfe(in, state);
    case kRow: return Row(in, state, look);
    case kColumnDefault: return ColumnDefault(in, state, look);
    case kDefaultRowHeight: return DefaultRowHeight(in, look);
    case kDefColWidth: return DefaultColumnWidth(in, look);
    case kWindow1: return Window1(in, look);
    case kWindow2: return Window2(in, look);
    case kPane: return Pane(in, look);
    case kSelection: return Selection(in, look);
    case kName: return Name(in, look);
    case kNote: return Note(in, state, look);
    case kArray: return Array(in, look);
    case kTableOp: return TableOp(in, look);
    case kTableOp2: return TableOp2(in, look);
    case kProtect:
    case kPassword:
    case kWindowProtect: return Protection(id, in, look);
    case kCalcCount:
    case kCalcMode:
    case kPrecision:
    case kRefMode:
    case kDelta:
    case kIteration: return Calc(id, in, look);
    default: return Page(id, in, look);
  }
}

}  // namespace excels
