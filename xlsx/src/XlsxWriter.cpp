#include "XlsxWriter.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ZipFile.h"
#include "xlsx/Workbook.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace xlsx {
namespace {

constexpr std::size_t kPiece = std::size_t{64} * 1024;  // sheet XML made at a time

// The sheet part's deflate level. libzip's default, zlib's 9, spends most
// of a conversion in zlib for a part a few percent smaller. On a sheet of
// a million numbers level 1 deflates 2.6 times faster than level 6 (7 times
// faster than 9) and its part is an eighth larger than level 6's: the
// conversion then costs about what gzip -6 of its sheet XML costs.
constexpr zip_uint32_t kSheetCompression = 1;

constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// `text` with the characters XML gives a meaning to as references.
std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A text as an .xlsx cell holds it. .xlsx reads "_xHHHH_" as the character
// HHHH: control characters, which XML does not hold (a CR it reads as a
// LF), are written so; an underscore that starts such a sequence in the
// text itself is written "_x005F_", so that the text reads back as it is.
std::string CellText(std::string_view text) {
  std::string written;
  written.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool escapeLike = c == '_' && text.size() - i >= 7 && text[i + 1] == 'x' &&
                            text[i + 6] == '_' &&
                            std::all_of(text.begin() + i + 2, text.begin() + i + 6, IsHex);
    if (escapeLike || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      written += "_x00";
      written += kHex[c >> 4];
      written += kHex[c & 15U];
      written += '_';
    } else {
      written += static_cast<char>(c);
    }
  }
  return XmlEscaped(written);
}

std::string ContentTypes(bool notes) {
  const std::string type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  return std::string(kDeclaration) +
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" )"
         R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)" +
         (notes ? R"(<Default Extension="vml" )"
                  R"(ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)"
                : "") +
         R"(<Override PartName="/xl/workbook.xml" ContentType=")" + type + R"(sheet.main+xml"/>)" +
         R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" + type +
         R"(worksheet+xml"/>)" + R"(<Override PartName="/xl/styles.xml" ContentType=")" + type +
         R"(styles+xml"/>)" +
         (notes ? R"(<Override PartName="/xl/comments1.xml" ContentType=")" + type +
                      R"(comments+xml"/>)"
                : "") +
         "</Types>\n";
}

std::string Relationship(std::string_view id, std::string_view type, std::string_view target) {
  return R"(<Relationship Id=")" + std::string(id) + R"(" Type=")" + std::string(kRelations) + "/" +
         std::string(type) + R"(" Target=")" + std::string(target) + R"("/>)";
}

std::string Relationships(const std::string& relationships) {
  return std::string(kDeclaration) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         relationships + "</Relationships>\n";
}

// WINDOW1's place and size, in twips as in the file.
std::string WorkbookView(const std::optional<excels::TWindow>& window) {
  if (!window) return "<workbookView/>";
  std::string text = R"(<workbookView xWindow=")" + std::to_string(window->x) + R"(" yWindow=")" +
                     std::to_string(window->y) + '"';
  if (window->width > 0) text += R"( windowWidth=")" + std::to_string(window->width) + '"';
  if (window->height > 0) text += R"( windowHeight=")" + std::to_string(window->height) + '"';
  if (window->hidden) text += R"( visibility="hidden")";
  return text + "/>";
}

// DefinedNames: the built-in ones the sheet's own.
std::string DefinedNamesXml(const std::vector<TXlsxName>& names) {
  if (names.empty()) return {};
  std::string text = "<definedNames>";
  for (const TXlsxName& name : names) {
    text += R"(<definedName name=")" + XmlEscaped(name.name) + '"';
    if (name.hidden) text += R"( hidden="1")";
    if (name.local) text += R"( localSheetId="0")";
    text += ">" + XmlEscaped(name.formula) + "</definedName>";
  }
  return text + "</definedNames>";
}

// CALCCOUNT, CALCMODE, PRECISION, REFMODE, DELTA and ITERATION; nothing
// when the file gives none of them.
std::string CalcProperties(const excels::TCalcSettings& calc) {
  std::string text;
  if (calc.mode)
    text += std::string(R"( calcMode=")") +
            (*calc.mode == 0  ? "manual"
             : *calc.mode < 0 ? "autoNoTable"
                              : "auto") +
            '"';
  if (calc.precisionAsShown) text += *calc.precisionAsShown ? R"( fullPrecision="0")" : "";
  if (calc.r1c1 && *calc.r1c1) text += R"( refMode="R1C1")";
  if (calc.iterate) text += *calc.iterate ? R"( iterate="1")" : R"( iterate="0")";
  if (calc.iterationCount)
    text += R"( iterateCount=")" + std::to_string(*calc.iterationCount) + '"';
  if (calc.delta && std::isfinite(*calc.delta) && *calc.delta >= 0)
    text += R"( iterateDelta=")" + NumberText(*calc.delta) + '"';
  return text.empty() ? text : "<calcPr" + text + "/>";
}

// The 1904 date system is the workbook's: its dates' serials count from
// 1904-01-01.
std::string Workbook(const TXlsxContent& content) {
  return std::string(kDeclaration) + R"(<workbook xmlns=")" + std::string(kMain) +
         R"(" xmlns:r=")" + std::string(kRelations) + R"(">)" +
         (content.date1904 ? R"(<workbookPr date1904="1"/>)" : "") +
         (content.look.protection.windows ? R"(<workbookProtection lockWindows="1"/>)" : "") +
         "<bookViews>" + WorkbookView(content.look.window) +
         R"(</bookViews><sheets><sheet name=")" + XmlEscaped(content.sheetName) +
         R"(" sheetId="1" r:id="rId1"/></sheets>)" + DefinedNamesXml(content.names.names) +
         CalcProperties(content.look.calc) + "</workbook>\n";
}

// The notes' texts, their author unknown to the file.
std::string Comments(const std::vector<TXlsxNote>& notes) {
  std::string text = std::string(kDeclaration) + R"(<comments xmlns=")" + std::string(kMain) +
                     R"("><authors><author></author></authors><commentList>)";
  for (const TXlsxNote& note : notes)
    text += R"(<comment ref=")" + CellReference(note.row, note.column) +
            R"(" authorId="0"><text><t xml:space="preserve">)" + CellText(note.text) +
            "</t></text></comment>";
  return text + "</commentList></comments>\n";
}

// The boxes Excel shows the notes in: it reads a note only with its shape
// in the sheet's legacy drawing. Each hidden, beside its cell.
std::string NoteShapes(const std::vector<TXlsxNote>& notes) {
  std::string text =
      R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" )"
      R"(xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit">)"
      R"(<o:idmap v:ext="edit" data="1"/></o:shapelayout><v:shapetype id="_x0000_t202" )"
      R"(coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe">)"
      R"(<v:stroke joinstyle="miter"/><v:path gradientshapeok="t" o:connecttype="rect"/>)"
      "</v:shapetype>";
  std::size_t id = 1025;
  for (const TXlsxNote& note : notes) {
    const std::string row = std::to_string(note.row - 1);
    const std::string column = std::to_string(note.column - 1);
    const std::string anchor = std::to_string(note.column) + ", 15, " + row + ", 2, " +
                               std::to_string(note.column + 2) + ", 15, " +
                               std::to_string(note.row + 3) + ", 16";
    text += R"(<v:shape id="_x0000_s)" + std::to_string(id++) +
            R"(" type="#_x0000_t202" style="position:absolute;margin-left:59.25pt;)"
            R"(margin-top:1.5pt;width:108pt;height:59.25pt;z-index:1;visibility:hidden" )"
            R"(fillcolor="#ffffe1" o:insetmode="auto"><v:fill color2="#ffffe1"/>)"
            R"(<v:shadow on="t" color="black" obscured="t"/><v:path o:connecttype="none"/>)"
            R"(<v:textbox style="mso-direction-alt:auto"><div style="text-align:left"></div>)"
            R"(</v:textbox><x:ClientData ObjectType="Note"><x:MoveWithCells/><x:SizeWithCells/>)"
            "<x:Anchor>";
    text.append(anchor).append("</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>").append(row);
    text.append("</x:Row><x:Column>").append(column).append("</x:Column></x:ClientData></v:shape>");
  }
  return text + "</xml>\n";
}

// A colour as .xlsx writes it: opaque ARGB in hexadecimal.
std::string Rgb(std::uint32_t rgb) {
  char text[9];
  std::snprintf(text, sizeof text, "FF%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

std::string FontXml(const TXlsxFont& font) {
  std::string text = "<font>";
  if (font.bold) text += "<b/>";
  if (font.italic) text += "<i/>";
  if (font.strikeout) text += "<strike/>";
  if (font.outline) text += "<outline/>";
  if (font.shadow) text += "<shadow/>";
  if (font.underline) text += "<u/>";
  text += R"(<sz val=")" + NumberText(font.height / 20.0) + R"("/>)";
  if (font.rgb) text += R"(<color rgb=")" + Rgb(*font.rgb) + R"("/>)";
  if (!font.name.empty()) text += R"(<name val=")" + XmlEscaped(font.name) + R"("/>)";
  if (font.family) text += R"(<family val=")" + std::to_string(*font.family) + R"("/>)";
  return text + "</font>";
}

// A thin line on each side the kBorder* bits name, in the automatic colour.
std::string BorderXml(std::uint8_t bits) {
  std::string text = "<border>";
  const std::pair<std::uint8_t, const char*> sides[] = {{excels::kBorderLeft, "left"},
                                                        {excels::kBorderRight, "right"},
                                                        {excels::kBorderTop, "top"},
                                                        {excels::kBorderBottom, "bottom"}};
  for (const auto& [bit, side] : sides) {
    text += std::string("<") + side;
    text += (bits & bit) != 0 ? R"( style="thin"/>)" : "/>";
  }
  return text + "<diagonal/></border>";
}

std::string CellXfXml(const TXlsxStyle& style, int formatId) {
  const std::string_view alignment = XlsxAlignmentName(style.alignment);
  const std::uint32_t fill = style.shaded ? kShadedFill : 0;
  const bool protection = !style.locked || style.hidden;
  std::string xf = R"(<xf numFmtId=")" + std::to_string(formatId) + R"(" fontId=")" +
                   std::to_string(style.font) + R"(" fillId=")" + std::to_string(fill) +
                   R"(" borderId=")" + std::to_string(style.border) + R"(" xfId="0")";
  if (formatId != 0) xf += R"( applyNumberFormat="1")";
  if (style.font != 0) xf += R"( applyFont="1")";
  if (fill != 0) xf += R"( applyFill="1")";
  if (style.border != 0) xf += R"( applyBorder="1")";
  if (!alignment.empty()) xf += R"( applyAlignment="1")";
  if (protection) xf += R"( applyProtection="1")";
  if (alignment.empty() && !protection) return xf + "/>";
  xf += ">";
  if (!alignment.empty()) xf += R"(<alignment horizontal=")" + std::string(alignment) + R"("/>)";
  if (protection) {
    xf += "<protection";
    if (!style.locked) xf += R"( locked="0")";
    if (style.hidden) xf += R"( hidden="1")";
    xf += "/>";
  }
  return xf + "</xf>";
}

// Number formats other than General get ids from 164 on, where .xlsx
// starts the ids of a workbook's own formats. Excel keeps the first two
// fills for itself (none and gray125), so a shaded cell's fill is a third.
// The file layout's shading is a sparse grey dot pattern (LibreOffice and
// Gnumeric read it as 12.5% grey): gray125 in black on white says it.
std::string Styles(const TXlsxStyles& made) {
  std::string formats, xfs;
  int formatCount = 0;
  for (const TXlsxStyle& style : made.styles()) {
    int id = 0;
    if (!IsGeneralFormat(style.format)) {
      id = 164 + formatCount++;
      formats += R"(<numFmt numFmtId=")" + std::to_string(id) + R"(" formatCode=")" +
                 XmlEscaped(style.format) + R"("/>)";
    }
    xfs += CellXfXml(style, id);
  }
  std::string text =
      std::string(kDeclaration) + R"(<styleSheet xmlns=")" + std::string(kMain) + R"(">)";
  if (formatCount > 0)
    text += R"(<numFmts count=")" + std::to_string(formatCount) + R"(">)" + formats + "</numFmts>";
  text += R"(<fonts count=")" + std::to_string(made.fonts().size()) + R"(">)";
  for (const TXlsxFont& font : made.fonts()) text += FontXml(font);
  text += R"(</fonts><fills count=")" + std::string(made.shaded() ? "3" : "2") +
          R"("><fill><patternFill patternType="none"/></fill>)"
          R"(<fill><patternFill patternType="gray125"/></fill>)";
  if (made.shaded())
    text += R"(<fill><patternFill patternType="gray125"><fgColor rgb="FF000000"/>)"
            R"(<bgColor rgb="FFFFFFFF"/></patternFill></fill>)";
  text += R"(</fills><borders count=")" + std::to_string(made.borders().size()) + R"(">)";
  for (const std::uint8_t bits : made.borders()) text += BorderXml(bits);
  text += R"(</borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" )"
          R"(borderId="0"/></cellStyleXfs>)";
  text +=
      R"(<cellXfs count=")" + std::to_string(made.styles().size()) + R"(">)" + xfs + "</cellXfs>";
  text += R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/>)"
          "</cellStyles></styleSheet>\n";
  return text;
}

// Each column's width and default style. A width of 0 hides the column;
// a column of a style alone has the default width: its characters and
// Excel's padding of 5 pixels, 7 pixels a character.
std::string Columns(const TXlsxContent& content) {
  const std::vector<std::optional<std::uint16_t>>& widths = content.widths;
  const std::vector<std::optional<std::uint32_t>>& styles = content.columnStyles;
  const unsigned characters = content.look.defaultColumnWidth.value_or(8);
  const std::uint32_t defaultUnits = (characters * 7U + 5U) * 256U / 7U;
  std::string text;
  for (std::size_t i = 0; i < std::max(widths.size(), styles.size()); ++i) {
    const bool sized = i < widths.size() && widths[i];
    const bool styled = i < styles.size() && styles[i];
    if (!sized && !styled) continue;
    const std::string column = std::to_string(i + 1);
    text.append(R"(<col min=")").append(column).append(R"(" max=")").append(column);
    text.append(R"(" width=")").append(NumberText((sized ? *widths[i] : defaultUnits) / 256.0));
    text += '"';
    if (styled) text.append(R"( style=")").append(std::to_string(*styles[i])).append("\"");
    if (sized) text += R"( customWidth="1")";
    text += sized && *widths[i] == 0 ? R"( hidden="1"/>)" : "/>";
  }
  return text.empty() ? text : "<cols>" + text + "</cols>";
}

// The pane of a selection or the active one, as .xlsx names it.
const char* PaneName(std::uint8_t pane) {
  static constexpr const char* kNames[] = {"bottomRight", "topRight", "bottomLeft", "topLeft"};
  return kNames[pane & 3U];
}

// Whether .xlsx has a place for the cell at `row`, `column`.
bool InSheet(std::int32_t row, std::int32_t column) {
  return row >= 1 && row <= 1048576 && column >= 1 && column <= kMaxXlsxColumn;
}

// PANE: frozen panes at a number of rows and columns, a split at twips.
std::string Pane(const excels::TSheetView::TPane& pane, bool frozen) {
  std::string text = "<pane";
  if (pane.x != 0) text += R"( xSplit=")" + std::to_string(pane.x) + '"';
  if (pane.y != 0) text += R"( ySplit=")" + std::to_string(pane.y) + '"';
  if (InSheet(pane.topRow, pane.leftColumn))
    text += R"( topLeftCell=")" + CellReference(pane.topRow, pane.leftColumn) + '"';
  text += R"( activePane=")" + std::string(PaneName(pane.activePane)) + '"';
  return text + (frozen ? R"( state="frozen"/>)" : "/>");
}

// SELECTION: the active cell and the ranges selected, of a pane the
// view has (the last one of each pane winning).
std::string Selections(const excels::TSheetView& view, bool paned) {
  std::array<const excels::TSheetView::TSelection*, 4> last{};
  for (const excels::TSheetView::TSelection& selection : view.selections)
    if ((paned || (selection.pane & 3U) == 3) &&
        InSheet(selection.activeRow, selection.activeColumn))
      last[selection.pane & 3U] = &selection;
  std::string text;
  for (const excels::TSheetView::TSelection* selection : last) {
    if (selection == nullptr) continue;
    const std::string active = CellReference(selection->activeRow, selection->activeColumn);
    std::string ranges;
    for (const excels::TRange& range : selection->ranges) {
      if (!InSheet(range.firstRow, range.firstColumn) || !InSheet(range.lastRow, range.lastColumn))
        continue;
      ranges += (ranges.empty() ? "" : " ") + RangeReference(range);
    }
    text += "<selection";
    if ((selection->pane & 3U) != 3)
      text += R"( pane=")" + std::string(PaneName(selection->pane)) + '"';
    text += R"( activeCell=")" + active + R"(" sqref=")" + (ranges.empty() ? active : ranges) +
            R"("/>)";
  }
  return text;
}

// WINDOW2, PANE and SELECTION. The grid colour goes over when the legacy
// palette, all .xlsx can name it by, holds it.
std::string SheetViews(const excels::TSheetView& view) {
  std::string text = "<sheetViews><sheetView";
  if (view.showFormulas) text += R"( showFormulas="1")";
  if (!view.showGrid) text += R"( showGridLines="0")";
  if (!view.showHeadings) text += R"( showRowColHeaders="0")";
  if (!view.showZeros) text += R"( showZeros="0")";
  text += R"( tabSelected="1")";
  const std::optional<int> grid = view.gridColour ? LegacyColourId(*view.gridColour) : std::nullopt;
  if (grid) text += R"( defaultGridColor="0")";
  if ((view.topRow != 1 || view.leftColumn != 1) && InSheet(view.topRow, view.leftColumn))
    text += R"( topLeftCell=")" + CellReference(view.topRow, view.leftColumn) + '"';
  if (grid) text += R"( colorId=")" + std::to_string(*grid) + '"';
  text += R"( workbookViewId="0")";
  const bool paned = view.pane && (view.pane->x != 0 || view.pane->y != 0);
  const std::string inside = (paned ? Pane(*view.pane, view.frozen) : "") + Selections(view, paned);
  text += inside.empty() ? "/>" : ">" + inside + "</sheetView>";
  return text + "</sheetViews>";
}

// DEFAULTROWHEIGHT and DEFCOLWIDTH; Excel's 15 points otherwise.
std::string SheetFormat(const excels::TSheetLook& look) {
  std::string text = "<sheetFormatPr";
  if (look.defaultColumnWidth)
    text += R"( baseColWidth=")" + std::to_string(*look.defaultColumnWidth) + '"';
  if (!look.defaultRowHeight) return text + R"( defaultRowHeight="15"/>)";
  return text + R"( defaultRowHeight=")" + NumberText(*look.defaultRowHeight / 20.0) +
         R"(" customHeight="1"/>)";
}

// A row's start: its default style and height (0 hides it: readers
// take no height of 0).
std::string RowStart(std::int32_t row, const TXlsxRow* setting) {
  std::string text = R"(<row r=")" + std::to_string(row) + '"';
  if (setting != nullptr && setting->style)
    text += R"( s=")" + std::to_string(*setting->style) + R"(" customFormat="1")";
  if (setting != nullptr && setting->height) {
    text += *setting->height == 0
                ? std::string(R"( hidden="1")")
                : R"( ht=")" + NumberText(*setting->height / 20.0) + R"(" customHeight="1")";
  }
  return text + ">";
}

// PRINTHEADERS and PRINTGRIDLINES.
std::string PrintOptions(const excels::TPageSetup& page) {
  if (!page.printHeadings && !page.printGridlines) return {};
  return std::string("<printOptions") + (page.printHeadings ? R"( headings="1")" : "") +
         (page.printGridlines ? R"( gridLines="1")" : "") + "/>";
}

// The four margins: the file's, and for those it does not give the ones
// Excel gives a new sheet.
std::string PageMargins(const excels::TPageSetup& page) {
  const auto margin = [](std::optional<double> inches, double otherwise) {
    return NumberText(SoundMargin(inches).value_or(otherwise));
  };
  return R"(<pageMargins left=")" + margin(page.leftMargin, 0.7) + R"(" right=")" +
         margin(page.rightMargin, 0.7) + R"(" top=")" + margin(page.topMargin, 0.75) +
         R"(" bottom=")" + margin(page.bottomMargin, 0.75) + R"(" header="0.3" footer="0.3"/>)";
}

std::string HeaderFooter(const excels::TPageSetup& page,
                         const platform::TCodePageDecoder& decoder) {
  const auto part = [&](const std::optional<std::string>& text, const char* element) {
    if (!text || text->empty()) return std::string();
    return std::string("<") + element + ">" + CellText(decoder.ToUtf8(XlsxHeaderFooter(*text))) +
           "</" + element + ">";
  };
  const std::string parts = part(page.header, "oddHeader") + part(page.footer, "oddFooter");
  return parts.empty() ? parts : "<headerFooter>" + parts + "</headerFooter>";
}

// The page breaks: a break's id is the row or column before it (0-based,
// the first after it), its extent the sheet's other dimension.
std::string Breaks(const std::vector<std::int32_t>& starts, std::int32_t last, const char* element,
                   const char* extent) {
  std::vector<std::int32_t> ids;
  for (const std::int32_t start : starts)
    if (start >= 2 && start <= last) ids.push_back(start - 1);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return {};
  const std::string count = std::to_string(ids.size());
  std::string text = std::string("<") + element + R"( count=")" + count +
                     R"(" manualBreakCount=")" + count + R"(">)";
  for (const std::int32_t id : ids)
    text += R"(<brk id=")" + std::to_string(id) + R"(" max=")" + extent + R"(" man="1"/>)";
  return text + "</" + element + ">";
}

// PROTECT and PASSWORD: the password's hash as the file stores it (0 is
// no password).
std::string SheetProtection(const excels::TProtection& protection) {
  const bool password = protection.passwordHash.value_or(0) != 0;
  if (!protection.sheet && !password) return {};
  std::string text = "<sheetProtection";
  if (password) {
    char hash[5];
    std::snprintf(hash, sizeof hash, "%04X", static_cast<unsigned>(*protection.passwordHash));
    text += R"( password=")" + std::string(hash) + '"';
  }
  return text + (protection.sheet ? R"( sheet="1"/>)" : "/>");
}

// What follows the cells.
std::string SheetEnd(const TXlsxContent& content) {
  const excels::TPageSetup& page = content.look.page;
  return "</sheetData>" + SheetProtection(content.look.protection) + PrintOptions(page) +
         PageMargins(page) + HeaderFooter(page, content.decoder) +
         Breaks(page.rowBreaks, 1048576, "rowBreaks", "16383") +
         Breaks(page.columnBreaks, kMaxXlsxColumn, "colBreaks", "1048575") +
         (content.notes.empty() ? "" : R"(<legacyDrawing r:id="rId2"/>)") + "</worksheet>\n";
}

// Appends the formula of the first cell of `table` to `out`, as Excel
// writes a data table: attributes only, no text.
void AppendDataTable(std::string& out, const TXlsxDataTable& table) {
  out.append(R"(<f t="dataTable" ref=")").append(table.ref);
  out.append(R"(" dt2D=")").append(table.twoInputs ? "1" : "0");
  out.append(R"(" dtr=")").append(table.inputsInRow ? "1" : "0");
  out.append(R"(" r1=")").append(table.input);
  if (table.twoInputs) out.append(R"(" r2=")").append(table.secondInput);
  out.append(R"("/>)");
}

// Appends `cell` to `out`. A formula's text result is a "str" cell, its
// text in <v>: a formula cell holds no inline string. Appended piece by
// piece: this runs for every cell.
void AppendCellXml(std::string& out, const TXlsxCell& cell) {
  out.append(R"(<c r=")").append(CellReference(cell.row, cell.column)).append(1, '"');
  if (cell.style != 0) out.append(R"( s=")").append(std::to_string(cell.style)).append(1, '"');
  switch (cell.type) {
    case TXlsxType::kBlank: out.append("/>"); return;
    case TXlsxType::kNumber: out.append(">"); break;
    case TXlsxType::kBoolean: out.append(R"( t="b">)"); break;
    case TXlsxType::kError: out.append(R"( t="e">)"); break;
    case TXlsxType::kText:
      if (!cell.HasFormula()) {
        out.append(R"( t="inlineStr"><is><t xml:space="preserve">)")
            .append(CellText(cell.text))
            .append("</t></is></c>");
        return;
      }
      out.append(R"( t="str">)");
      break;
  }
  if (cell.dataTable) {
    AppendDataTable(out, *cell.dataTable);
  } else if (!cell.formula.empty()) {
    if (cell.arrayRef.empty()) {
      out.append("<f>");
    } else {
      out.append(R"(<f t="array" ref=")").append(cell.arrayRef).append(R"(">)");
    }
    out.append(XmlEscaped(cell.formula)).append("</f>");
  }
  switch (cell.type) {
    case TXlsxType::kNumber:
    case TXlsxType::kBoolean: out.append("<v>").append(NumberText(cell.number)); break;
    case TXlsxType::kError: out.append("<v>").append(XmlEscaped(cell.text)); break;
    default: out.append(R"(<v xml:space="preserve">)").append(CellText(cell.text)); break;
  }
  out.append("</v></c>");
}

// The sheet part, made a piece at a time as libzip reads it.
class TSheetPart {
 public:
  explicit TSheetPart(const TXlsxContent& content) : content_(content) {}

  void Open() {
    next_ = 0;
    nextRow_ = 0;
    ended_ = false;
    piece_ = std::string(kDeclaration) + R"(<worksheet xmlns=")" + std::string(kMain) +
             R"(" xmlns:r=")" + std::string(kRelations) + R"(">)" + R"(<dimension ref=")" +
             content_.dimension + R"("/>)" + SheetViews(content_.look.view) +
             SheetFormat(content_.look) + Columns(content_) + "<sheetData>";
    at_ = 0;
  }

  std::size_t Read(char* to, std::size_t size) {
    std::size_t given = 0;
    while (given < size) {
      if (at_ == piece_.size() && !MakePiece()) break;
      const std::size_t n = std::min(size - given, piece_.size() - at_);
      std::memcpy(to + given, piece_.data() + at_, n);
      given += n;
      at_ += n;
    }
    return given;
  }

 private:
  // The next rows (whole ones), or the end; false after the end.
  bool MakePiece() {
    if (ended_) return false;
    piece_.clear();
    at_ = 0;
    const TShownCells& cells = content_.cells;
    const std::vector<TXlsxRow>& rows = content_.rows;
    while (piece_.size() < kPiece && (next_ < cells.size() || nextRow_ < rows.size())) {
      std::int32_t row = next_ < cells.size() ? cells[next_].row : rows[nextRow_].row;
      const TXlsxRow* setting = nullptr;
      if (nextRow_ < rows.size() && rows[nextRow_].row <= row) {
        setting = &rows[nextRow_++];
        row = setting->row;
      }
      piece_ += RowStart(row, setting);
      for (excels::TCell cell; next_ < cells.size() && (cell = cells[next_]).row == row; ++next_)
        AppendCellXml(piece_,
                      XlsxCellOf(cell, content_.styles, content_.decoder, content_.formulas));
      piece_ += "</row>";
    }
    if (next_ == cells.size() && nextRow_ == rows.size() && piece_.size() < kPiece) {
      piece_ += SheetEnd(content_);
      ended_ = true;
    }
    return true;
  }

  const TXlsxContent& content_;
  std::size_t next_ = 0;     // the next cell to make
  std::size_t nextRow_ = 0;  // the next row setting to make
  bool ended_ = false;
  std::string piece_;
  std::size_t at_ = 0;  // in piece_
};

// libzip's reading of the sheet part.
zip_int64_t ReadSheetPart(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<TSheetPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: part->Open(); return 0;
    case ZIP_SOURCE_READ:
      // The console asked the step to stop (Windows): libzip removes what
      // it wrote, the scratch folder goes with the rest.
      if (platform::ScratchWorkInterrupted()) return -1;
      return static_cast<zip_int64_t>(part->Read(static_cast<char*>(data), length));
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_STAT: zip_stat_init(static_cast<zip_stat_t*>(data)); return sizeof(zip_stat_t);
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
    case ZIP_SOURCE_ERROR: {
      zip_error_t error;
      zip_error_init_with_code(&error, platform::ScratchWorkInterrupted() ? ZIP_ER_CANCELLED : 0);
      return zip_error_to_data(&error, data, length);
    }
    default: return -1;
  }
}

using TArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

}  // namespace

std::string CellReference(std::int32_t row, std::int32_t column) {
  std::string letters;
  for (std::int32_t n = column; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters + std::to_string(row);
}

std::string RangeReference(const excels::TRange& range) {
  const std::string first = CellReference(range.firstRow, range.firstColumn);
  const std::string last = CellReference(range.lastRow, range.lastColumn);
  return first == last ? first : first + ":" + last;
}

std::string NumberText(double value) {
  // Readers take a text without a point or exponent for an integer, which
  // has no -0.
  if (value == 0 && std::signbit(value)) return "-0.0";
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return {text, end.ptr};
}

void WriteXlsxArchive(const TXlsxContent& content, const std::string& path,
                      const std::string& target) {
  const auto refuse = [&](const std::string& reason) {
    return platform::CannotWrite(target, reason);
  };
  zip_error_t reason;
  zip_error_init(&reason);
  const auto refuseWithReason = [&] {
    zip_error_t code;  // libzip's words, as zip_open gives them
    zip_error_init_with_code(&code, zip_error_code_zip(&reason));
    const std::string text = zip_error_strerror(&code);
    zip_error_fini(&code);
    zip_error_fini(&reason);
    return refuse(text);
  };
  zip_source_t* file = ZipFileSource(path, &reason);
  if (file == nullptr) throw refuseWithReason();
  TArchive archive(zip_open_from_source(file, ZIP_CREATE | ZIP_TRUNCATE, &reason), zip_discard);
  if (!archive) {
    zip_source_free(file);
    throw refuseWithReason();
  }
  zip_error_fini(&reason);
  const auto fail = [&] { return refuse(zip_strerror(archive.get())); };
  // The texts of the small parts; libzip reads them on closing.
  const bool notes = !content.notes.empty();
  std::vector<std::pair<const char*, std::string>> texts = {
      {"[Content_Types].xml", ContentTypes(notes)},
      {"_rels/.rels", Relationships(Relationship("rId1", "officeDocument", "xl/workbook.xml"))},
      {kWorkbookPart, Workbook(content)},
      {"xl/_rels/workbook.xml.rels",
       Relationships(Relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                     Relationship("rId2", "styles", "styles.xml"))},
      {kStylesPart, Styles(content.styles)},
  };
  if (notes) {
    texts.emplace_back(
        kSheetRelationsPart,
        Relationships(Relationship("rId1", "comments", "../comments1.xml") +
                      Relationship("rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml")));
    texts.emplace_back(kCommentsPart, Comments(content.notes));
    texts.emplace_back(kDrawingPart, NoteShapes(content.notes));
  }
  for (const auto& [name, text] : texts) {
    zip_source_t* source = zip_source_buffer(archive.get(), text.data(), text.size(), 0);
    if (source == nullptr) throw fail();
    if (zip_file_add(archive.get(), name, source, 0) < 0) {
      zip_source_free(source);
      throw fail();
    }
  }
  TSheetPart sheet(content);
  zip_source_t* source = zip_source_function(archive.get(), ReadSheetPart, &sheet);
  if (source == nullptr) throw fail();
  const zip_int64_t sheetIndex = zip_file_add(archive.get(), kSheetPart, source, 0);
  if (sheetIndex < 0) {
    zip_source_free(source);
    throw fail();
  }
  if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(sheetIndex), ZIP_CM_DEFLATE,
                               kSheetCompression) != 0)
    throw fail();
  if (zip_close(archive.get()) != 0) throw fail();
  (void)archive.release();  // zip_close freed it
}

}  // namespace xlsx
