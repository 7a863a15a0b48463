// What a file says of its sheet besides the values (its TSheetLook) as the
// workbook holds it: the parts written, byte for byte where they are small.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "WorkbookParts.h"
#include "WrittenXlsx.h"
#include "XlsxSheet.h"
#include "XlsxWriter.h"
#include "xlsx/Workbook.h"
#include "excels/Formula.h"
#include "excels/XlsReader.h"
#include "platform/Errors.h"

namespace {

using xlsxtest::Parts;
using xlsxtest::TFolder;
using xlsxtest::TParts;

// A BIFF2 record: id, body length (words), body.
std::string Record(char id, const std::string& body) {
  return std::string{id, '\0', static_cast<char>(body.size()), '\0'} + body;
}

// A worksheet of one number, 1.5 in A1 (locked), in the file layout.
excels::TSheet OneNumberSheet() {
  const std::string bytes = Record('\x09', std::string("\x00\x00\x10\x00", 4)) +
                            Record('\x03', std::string("\x00\x00\x00\x00\x40\x00\x00", 7) +
                                               std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8)) +
                            Record('\x0A', "");
  excels::TSheet sheet = excels::InspectSheet(bytes);
  EXPECT_EQ(sheet.state, excels::TSheetState::kComplete) << sheet.problem;
  return sheet;
}

class SheetLookTest : public ::testing::Test {
 protected:
  // The parts of `sheet` written as a workbook (and read back whole).
  TParts Written(const excels::TSheet& sheet) {
    const std::string path = (folder_.path / "Look.xlsx").string();
    xlsx::WriteXlsx(sheet, (folder_.path / "Look.xls").string(), path, folder_.path.string());
    return Parts(path);
  }

  TFolder folder_;
};

constexpr const char* kStylesStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
constexpr const char* kStylesEnd =
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    "</styleSheet>\n";

// A file of no FONT record keeps the styles of the project's own files:
// Calibri 11, no border, no fill.
TEST_F(SheetLookTest, AFileWithoutFontsKeepsTheDefaultStyles) {
  EXPECT_EQ(
      Written(OneNumberSheet()).at("xl/styles.xml"),
      std::string(kStylesStart) +
          R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
          R"(</fonts><fills count="2"><fill><patternFill patternType="none"/></fill>)"
          R"(<fill><patternFill patternType="gray125"/></fill></fills><borders count="1">)"
          R"(<border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
          R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)"
          R"(</cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" )"
          R"(borderId="0" xfId="0"/></cellXfs>)" +
          kStylesEnd);
}

// Fonts with every attribute and colour, a row's look with borders, a
// shade and another font, a column's with protection and the fill
// alignment; the first font is the workbook's default one.
TEST_F(SheetLookTest, FontsBordersFillsAndProtectionBecomeCellStyles) {
  excels::TSheet sheet = OneNumberSheet();
  excels::TFont arial;
  arial.name = "Arial";
  arial.bold = true;
  arial.colour = 2;  // red
  excels::TFont courier;
  courier.name = "Courier & Co";
  courier.height = 240;
  courier.italic = courier.underline = courier.strikeout = courier.outline = courier.shadow = true;
  courier.colour = 0x7FFF;  // automatic
  sheet.look.fonts = {arial, courier};
  excels::TCellStyle bordered;
  bordered.font = 1;
  bordered.borders = excels::kBorderLeft | excels::kBorderBottom;
  bordered.shaded = true;
  excels::TCellStyle protectedFill;
  protectedFill.alignment = 4;
  protectedFill.locked = false;
  protectedFill.hidden = true;
  sheet.look.rows = {{2, std::nullopt, bordered, std::nullopt}};
  sheet.look.columnDefaults = {{3, protectedFill}};
  sheet.look.protection.sheet = true;  // the locks count
  EXPECT_EQ(
      Written(sheet).at("xl/styles.xml"),
      std::string(kStylesStart) +
          R"(<fonts count="2"><font><b/><sz val="10"/><color rgb="FFFF0000"/>)"
          R"(<name val="Arial"/></font><font><i/><strike/><outline/><shadow/><u/><sz val="12"/>)"
          R"(<name val="Courier &amp; Co"/></font></fonts><fills count="3">)"
          R"(<fill><patternFill patternType="none"/></fill>)"
          R"(<fill><patternFill patternType="gray125"/></fill><fill><patternFill )"
          R"(patternType="gray125"><fgColor rgb="FF000000"/><bgColor rgb="FFFFFFFF"/>)"
          R"(</patternFill></fill></fills><borders count="2">)"
          R"(<border><left/><right/><top/><bottom/><diagonal/></border>)"
          R"(<border><left style="thin"/><right/><top/><bottom style="thin"/><diagonal/></border>)"
          R"(</borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" )"
          R"(borderId="0"/></cellStyleXfs><cellXfs count="3">)"
          R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
          R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1" )"
          R"(applyFill="1" applyBorder="1"/>)"
          R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1" )"
          R"(applyProtection="1"><alignment horizontal="fill"/>)"
          R"(<protection locked="0" hidden="1"/></xf></cellXfs>)" +
          kStylesEnd);
}

// A look naming a font the file does not hold takes the default font and
// is counted; a colour beyond the palette is the automatic one, counted.
TEST_F(SheetLookTest, AFontIndexOrColourOutOfRangeIsCountedNotFollowed) {
  excels::TSheet sheet = OneNumberSheet();
  excels::TFont font;
  font.name = "Arial";
  font.colour = 0x41;
  sheet.look.fonts = {font};
  excels::TCellStyle beyond;
  beyond.font = 3;
  sheet.look.rows = {{2, std::nullopt, beyond, std::nullopt},
                     {3, std::nullopt, beyond, std::nullopt}};
  const xlsx::TXlsxContent content(sheet, "Look.xls");
  EXPECT_EQ(content.styles.fontsOutOfRange(), 2U);
  EXPECT_EQ(content.styles.unknownColours(), 1U);
  EXPECT_EQ(content.styles.styles().size(), 1U);  // the row's look is the default one
  EXPECT_EQ(content.styles.Of(beyond), 0U);
  EXPECT_FALSE(content.styles.fonts()[0].rgb);
}

// The read-back compares every style's font, fill, border and protection
// and the lists' lengths.
TEST_F(SheetLookTest, ReadBackRefusesStylesThatDiffer) {
  excels::TSheet sheet = OneNumberSheet();
  sheet.look.fonts = {excels::TFont{}, excels::TFont{}};
  excels::TCellStyle look;
  look.font = 1;
  look.borders = excels::kBorderTop;
  look.shaded = true;
  look.locked = false;
  sheet.look.columnDefaults = {{2, look}};
  sheet.look.protection.sheet = true;
  const xlsx::TXlsxContent content(sheet, "Look.xls");
  const std::string path = (folder_.path / "Look.xlsx").string();
  xlsx::WriteXlsxContent(content, path, folder_.path.string());
  const TParts whole = Parts(path);
  const struct {
    const char* change;
    std::string from, to;
  } cases[] = {
      {"a font", R"(fontId="1")", R"(fontId="0")"},
      {"a fill", R"(fillId="2")", R"(fillId="0")"},
      {"a border", R"(borderId="1")", R"(borderId="0")"},
      {"the protection", R"(locked="0")", R"(locked="1")"},
      {"a font fewer", "<font><sz val=\"10\"/></font></fonts>", "</fonts>"},
      {"a border fewer",
       R"(<border><left/><right/><top style="thin"/><bottom/><diagonal/></border>)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    xlsxtest::TParts parts = whole;
    std::string& text = parts.at("xl/styles.xml");
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, c.from.size(), c.to);
    const std::string changed = (folder_.path / "changed.xlsx").string();
    xlsxtest::fs::remove(changed);
    zip_t* archive = zip_open(changed.c_str(), ZIP_CREATE | ZIP_EXCL, nullptr);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, part] : parts)
      zip_file_add(archive, name.c_str(), zip_source_buffer(archive, part.data(), part.size(), 0),
                   0);
    ASSERT_EQ(zip_close(archive), 0);
    EXPECT_THROW(xlsx::CheckWrittenXlsx(changed, content), platform::EWriteError);
  }
}

// Rows and columns, the view and the page, each in its place in the sheet.
TEST_F(SheetLookTest, RowsColumnsViewAndPageGoToTheSheet) {
  excels::TSheet sheet = OneNumberSheet();
  excels::TSheetLook& look = sheet.look;
  excels::TCellStyle right;
  right.alignment = 3;
  look.rows = {{4, std::uint16_t{600}, std::nullopt, std::nullopt},
               {2, std::nullopt, right, std::nullopt},
               {4, std::uint16_t{300}, std::nullopt, std::nullopt},
               {1, std::uint16_t{0}, std::nullopt, std::nullopt}};
  look.columnDefaults = {{2, right}};
  look.defaultRowHeight = 255;
  look.defaultColumnWidth = 10;
  look.window = excels::TWindow{120, -40, 9000, 6000, false};
  look.view.showGrid = look.view.showHeadings = look.view.showZeros = false;
  look.view.showFormulas = true;
  look.view.frozen = true;
  look.view.topRow = 3;
  look.view.gridColour = 0xFF0000;
  look.view.pane = excels::TSheetView::TPane{1, 2, 5, 2, 0};
  look.view.selections = {{0, 6, 3, {{6, 7, 3, 3}, {9, 9, 1, 2}}}, {3, 1, 1, {}}};
  look.page.header = "&L&\"Arial\"left & <right>&R&P of &N";
  look.page.footer = "";
  look.page.leftMargin = 1.25;
  look.page.topMargin = -1;
  look.page.printGridlines = true;
  look.page.rowBreaks = {10, 5, 1};
  look.page.columnBreaks = {3};
  const TParts parts = Written(sheet);
  EXPECT_EQ(parts.at("xl/worksheets/sheet1.xml"),
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n"
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<dimension ref="A1"/><sheetViews><sheetView showFormulas="1" showGridLines="0" )"
            R"(showRowColHeaders="0" showZeros="0" tabSelected="1" defaultGridColor="0" )"
            R"(topLeftCell="A3" colorId="10" workbookViewId="0"><pane xSplit="1" ySplit="2" )"
            R"(topLeftCell="B5" activePane="bottomRight" state="frozen"/><selection )"
            R"(pane="bottomRight" activeCell="C6" sqref="C6:C7 A9:B9"/><selection activeCell="A1" )"
            R"(sqref="A1"/></sheetView></sheetViews><sheetFormatPr baseColWidth="10" )"
            R"(defaultRowHeight="12.75" customHeight="1"/><cols><col min="2" max="2" )"
            R"(width="10.7109375" style="1"/></cols><sheetData><row r="1" hidden="1">)"
            R"(<c r="A1"><v>1.5</v></c></row><row r="2" s="1" customFormat="1"></row>)"
            R"(<row r="4" ht="15" customHeight="1"></row></sheetData><printOptions gridLines="1"/>)"
            R"(<pageMargins left="1.25" right="0.7" top="0.75" bottom="0.75" header="0.3" )"
            R"(footer="0.3"/><headerFooter><oddHeader>&amp;L&amp;&quot;Arial,Regular&quot;left )"
            R"(&amp; &lt;right&gt;&amp;R&amp;P of &amp;N</oddHeader></headerFooter>)"
            R"(<rowBreaks count="2" manualBreakCount="2"><brk id="4" max="16383" man="1"/>)"
            R"(<brk id="9" max="16383" man="1"/></rowBreaks><colBreaks count="1" )"
            R"(manualBreakCount="1"><brk id="2" max="1048575" man="1"/></colBreaks></worksheet>)"
            "\n");
  EXPECT_NE(parts.at("xl/workbook.xml")
                .find(R"(<workbookView xWindow="120" yWindow="-40" windowWidth="9000" )"
                      R"(windowHeight="6000"/>)"),
            std::string::npos);
}

// The header and footer codes are .xlsx's but for a font named alone.
TEST(XlsxHeaderFooter, CodesGoOverAndAFontGetsItsStyle) {
  const struct {
    const char* file;
    const char* xlsx;
  } cases[] = {
      {"&LPage &P of &N&C&D &T&R&F &A", "&LPage &P of &N&C&D &T&R&F &A"},
      {"&B&I&U&S&12bold", "&B&I&U&S&12bold"},
      {"&\"Courier New\"x", "&\"Courier New,Regular\"x"},
      {"&\"Arial,Bold\"x", "&\"Arial,Bold\"x"},
      {"&&1 &\"unclosed", "&&1 &\"unclosed"},
      {"ends in &", "ends in &"},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::XlsxHeaderFooter(c.file), c.xlsx) << c.file;
}

// Defined names (those .xlsx cannot hold counted by reason), protection,
// notes and calculation settings in the workbook, the sheet and the notes'
// parts.
TEST_F(SheetLookTest, NamesProtectionNotesAndCalculationGoOver) {
  excels::TSheet sheet = OneNumberSheet();
  excels::TSheetLook& look = sheet.look;
  const std::string area("\x25\x00\x00\x01\x00\x00\x01", 7);  // $A$1:$B$2
  const auto name = [](std::string text, std::string tokens) {
    excels::TDefinedName defined;
    defined.name = std::move(text);
    defined.tokens = std::move(tokens);
    return defined;
  };
  look.names = {
      name("Data", area), name("\x06", area),  name("Seven", std::string("\x1E\x07\x00", 3)),
      name("A1", area),   name("Macro", area), name("Broken", "\x1E\x07"),
      name("Empty", "")};
  look.names[1].builtIn = true;
  look.names[2].hidden = true;
  look.names[4].function = true;
  look.protection = {true, std::uint16_t{0xCBEB}, true};
  look.notes = {{2, 2, "first"}, {1, 1, "line 1\nline 2 & <x>"}, {2, 2, "second"}};
  look.calc = {std::uint16_t{50}, std::int16_t{0}, true, true, 0.001, true};
  const xlsx::TXlsxContent content(sheet, (folder_.path / "Look.xls").string());
  EXPECT_EQ(content.notesReplaced, 1U);
  const std::map<std::string, std::size_t> notCarried{
      {"a name .xlsx does not allow", 1},
      {"a macro sheet's function or command", 1},
      {"no formula", 1},
      {excels::DecompileFormula("\x1E\x07", 1, 1).problem, 1}};
  EXPECT_EQ(content.names.notCarried, notCarried);

  const TParts parts = Written(sheet);
  EXPECT_EQ(parts.at("xl/workbook.xml"),
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n"
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<workbookProtection lockWindows="1"/><bookViews><workbookView/></bookViews><sheets>)"
            R"(<sheet name="Look" sheetId="1" r:id="rId1"/></sheets><definedNames>)"
            R"(<definedName name="Data">'Look'!$A$1:$B$2</definedName><definedName )"
            R"(name="_xlnm.Print_Area" localSheetId="0">'Look'!$A$1:$B$2</definedName>)"
            R"(<definedName name="Seven" hidden="1">7</definedName></definedNames>)"
            R"(<calcPr calcMode="manual" fullPrecision="0" refMode="R1C1" iterate="1" )"
            R"(iterateCount="50" iterateDelta="0.001"/></workbook>)"
            "\n");
  EXPECT_EQ(parts.at("xl/comments1.xml"),
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n"
            R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            R"(<authors><author></author></authors><commentList><comment ref="A1" authorId="0">)"
            R"(<text><t xml:space="preserve">line 1)"
            "\n"
            R"(line 2 &amp; &lt;x&gt;</t></text></comment><comment ref="B2" authorId="0"><text>)"
            R"(<t xml:space="preserve">second</t></text></comment></commentList></comments>)"
            "\n");
  const std::string& part = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(part.find(R"(</sheetData><sheetProtection password="CBEB" sheet="1"/><pageMargins )"),
            std::string::npos);
  EXPECT_NE(part.find(R"(<legacyDrawing r:id="rId2"/></worksheet>)"), std::string::npos);
  EXPECT_NE(parts.at("xl/worksheets/_rels/sheet1.xml.rels").find("../drawings/vmlDrawing1.vml"),
            std::string::npos);
  const std::string& drawing = parts.at("xl/drawings/vmlDrawing1.vml");
  EXPECT_NE(drawing.find("<x:Row>1</x:Row><x:Column>1</x:Column>"), std::string::npos);
  EXPECT_NE(parts.at("[Content_Types].xml").find(R"(<Override PartName="/xl/comments1.xml")"),
            std::string::npos);
}

// Names as .xlsx allows them, and the references a defined name qualifies.
TEST(XlsxNames, NamesAllowedAndReferencesQualified) {
  for (const char* allowed :
       {"Data", "_x", "\\x", "a.b?c", "Tax_2024", "RC1x", "XFE1", "caf\xC3\xA9"})
    EXPECT_TRUE(xlsx::IsXlsxName(allowed)) << allowed;
  for (const char* refused :
       {"", "A1", "xfd1048576", "R", "c", "R1C1", "rc2", "TRUE", "1x", "a b", "a-b"})
    EXPECT_FALSE(xlsx::IsXlsxName(refused)) << refused;
  const struct {
    const char* formula;
    const char* qualified;
  } cases[] = {
      {"$A$1", "'It''s'!$A$1"},
      {"$A$1:B2,$D$4", "'It''s'!$A$1:B2,'It''s'!$D$4"},
      {"$1:$2", "'It''s'!$1:$2"},
      {"$A:$B", "'It''s'!$A:$B"},
      {"SUM($A$1:$B$2)", "SUM($A$1:$B$2)"},
      {"7", "7"},
      {"$A$1+1", "$A$1+1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xlsx::QualifiedReferences(c.formula, "It's"), c.qualified) << c.formula;
}

// A sheet that is not protected and has no XF record says nothing of
// locking (this project's writer leaves the bits clear): its cells stay
// locked; a protected sheet's cells keep their locks.
TEST_F(SheetLookTest, LocksCountWhereTheFileProtectsOrHasXfRecords) {
  excels::TSheet sheet = OneNumberSheet();
  excels::TCellStyle unlocked;
  unlocked.locked = false;
  sheet.look.columnDefaults = {{2, unlocked}};
  EXPECT_EQ(xlsx::TXlsxContent(sheet, "Look.xls").styles.styles().size(), 1U);
  for (const bool xfRecords : {false, true}) {
    excels::TSheet counted = sheet;
    if (xfRecords) {
      counted.look.xfs = {excels::TCellStyle{}};
    } else {
      counted.look.protection.sheet = true;
    }
    const xlsx::TXlsxContent content(counted, "Look.xls");
    ASSERT_EQ(content.styles.styles().size(), 2U);
    EXPECT_FALSE(content.styles.styles()[1].locked);
  }
}

// A FORMULA record at `row`, `column` (0-based bytes) of result 2 whose
// tokens are a tExp to B1: a cell of the array formula anchored there.
std::string ArrayCell(char row, char column) {
  return Record('\x06', std::string{row, '\0', column, '\0', '\x40', '\0', '\0'} +
                            std::string("\x00\x00\x00\x00\x00\x00\x00\x40", 8) + '\0' + '\x04' +
                            std::string("\x01\x00\x00\x01", 4));
}

// An array formula's text on the first cell of its range with the range;
// the other cells their values; an array that does not decompile leaves
// its cells as values, named with its problem.
TEST_F(SheetLookTest, AnArrayFormulaGoesOnItsFirstCell) {
  const std::string bytes = Record('\x09', std::string("\x00\x00\x10\x00", 4)) + ArrayCell(0, 1) +
                            ArrayCell(1, 1) + Record('\x0A', "");
  excels::TSheet sheet = excels::InspectSheet(bytes);
  ASSERT_EQ(sheet.state, excels::TSheetState::kComplete) << sheet.problem;
  ASSERT_EQ(sheet.cells.size(), 2U);
  excels::TArrayFormula array;
  array.range = {1, 2, 2, 2};                     // B1:B2
  array.tokens = std::string("\x1E\x05\x00", 3);  // 5
  sheet.look.arrays = {array};
  const std::string part = Written(sheet).at("xl/worksheets/sheet1.xml");
  EXPECT_NE(part.find(R"(<row r="1"><c r="B1"><f t="array" ref="B1:B2">5</f><v>2</v></c></row>)"
                      R"(<row r="2"><c r="B2"><v>2</v></c></row>)"),
            std::string::npos)
      << part;

  sheet.look.arrays[0].tokens = "\x1E\x05";
  const xlsx::TXlsxContent content(sheet, "Look.xls");
  const xlsx::TXlsxFormulas& formulas = content.formulas;
  for (const excels::TCell& cell : sheet.cells) {
    const xlsx::TXlsxFormula formula = xlsx::XlsxFormulaOf(cell, formulas);
    EXPECT_NE(formula.text.fault, excels::TFormulaFault::kNone);
    EXPECT_EQ(formula.text.problem,
              "an array formula: " + excels::DecompileFormula("\x1E\x05", 1, 2).problem);
  }
  EXPECT_NO_THROW(Written(sheet));
}

// A FORMULA record at `row`, `column` (0-based bytes) of result 2 whose
// tokens are a tTbl to the cell at `anchorRow`, `anchorColumn` (0-based):
// a cell of the table of multiple operations whose results start there.
std::string TableCell(char row, char column, char anchorRow, char anchorColumn) {
  return Record('\x06', std::string{row, '\0', column, '\0', '\x40', '\0', '\0'} +
                            std::string("\x00\x00\x00\x00\x00\x00\x00\x40", 8) + '\0' + '\x04' +
                            std::string{'\x02', anchorRow, '\0', anchorColumn});
}

// A table of multiple operations goes over as a data table on the first
// cell of its results, as Excel writes one, the other cells their values;
// one in the first row or column, which leaves no room for its formulas
// and input values, goes over as its values, named.
TEST_F(SheetLookTest, ATableOfMultipleOperationsGoesOverAsADataTable) {
  const std::string bytes = Record('\x09', std::string("\x00\x00\x10\x00", 4)) +
                            TableCell(1, 1, 1, 1) + TableCell(2, 1, 1, 1) + Record('\x0A', "");
  excels::TSheet sheet = excels::InspectSheet(bytes);
  ASSERT_EQ(sheet.state, excels::TSheetState::kComplete) << sheet.problem;
  ASSERT_EQ(sheet.cells.size(), 2U);
  struct TCase {
    bool twoInputs, inputsInRow;
    const char* formula;
  };
  for (const TCase& test : {
           TCase{false, false, R"(<f t="dataTable" ref="B2:B3" dt2D="0" dtr="0" r1="A1"/>)"},
           TCase{false, true, R"(<f t="dataTable" ref="B2:B3" dt2D="0" dtr="1" r1="A1"/>)"},
           TCase{true, false, R"(<f t="dataTable" ref="B2:B3" dt2D="1" dtr="0" r1="A1" r2="D5"/>)"},
       }) {
    excels::TTableOperation table;
    table.range = {2, 3, 2, 2};  // B2:B3
    table.twoInputs = test.twoInputs;
    table.inputsInRow = test.inputsInRow;
    table.secondInputRow = 5;
    table.secondInputColumn = 4;
    sheet.look.tables = {table};
    const std::string part = Written(sheet).at("xl/worksheets/sheet1.xml");
    EXPECT_NE(part.find(std::string(R"(<row r="2"><c r="B2">)") + test.formula +
                        R"(<v>2</v></c></row><row r="3"><c r="B3"><v>2</v></c></row>)"),
              std::string::npos)
        << part;
    const xlsx::TXlsxContent content(sheet, "Look.xls");
    const xlsx::TXlsxFormulas& formulas = content.formulas;
    for (const excels::TCell& cell : sheet.cells)
      EXPECT_EQ(xlsx::XlsxFormulaOf(cell, formulas).text.fault, excels::TFormulaFault::kNone);
  }

  excels::TSheet edge =
      excels::InspectSheet(Record('\x09', std::string("\x00\x00\x10\x00", 4)) +
                           TableCell(0, 1, 0, 1) + TableCell(1, 1, 0, 1) + Record('\x0A', ""));
  ASSERT_EQ(edge.state, excels::TSheetState::kComplete) << edge.problem;
  edge.look.tables = sheet.look.tables;
  edge.look.tables[0].range = {1, 2, 2, 2};  // B1:B2: its formulas would lie above the sheet
  const xlsx::TXlsxContent content(edge, "Look.xls");
  const xlsx::TXlsxFormulas& formulas = content.formulas;
  for (const excels::TCell& cell : edge.cells) {
    const xlsx::TXlsxFormula formula = xlsx::XlsxFormulaOf(cell, formulas);
    EXPECT_EQ(formula.text.fault, excels::TFormulaFault::kNotCarried);
    EXPECT_EQ(formula.text.problem, "a table of multiple operations in the first row or column");
  }
  EXPECT_NO_THROW(Written(edge));
}

// An array formula or table whose first cell the file lacks has no cell
// to go on: its other cells go over as their values, named.
TEST_F(SheetLookTest, AnArrayOrTableWithoutItsFirstCellGoesOverAsValues) {
  excels::TSheet sheet =
      excels::InspectSheet(Record('\x09', std::string("\x00\x00\x10\x00", 4)) + ArrayCell(1, 1) +
                           TableCell(2, 3, 1, 3) + Record('\x0A', ""));
  ASSERT_EQ(sheet.state, excels::TSheetState::kComplete) << sheet.problem;
  excels::TArrayFormula array;
  array.range = {1, 2, 2, 2};                     // B1:B2, B1 missing
  array.tokens = std::string("\x1E\x05\x00", 3);  // 5
  sheet.look.arrays = {array};
  excels::TTableOperation table;
  table.range = {2, 3, 4, 4};  // D2:D3, D2 missing
  sheet.look.tables = {table};
  const xlsx::TXlsxContent content(sheet, "Look.xls");
  std::vector<std::string> problems;
  for (const excels::TCell& cell : sheet.cells) {
    const xlsx::TXlsxFormula formula = xlsx::XlsxFormulaOf(cell, content.formulas);
    EXPECT_EQ(formula.text.fault, excels::TFormulaFault::kNotCarried);
    problems.push_back(formula.text.problem);
  }
  EXPECT_EQ(problems,
            (std::vector<std::string>{"an array formula: without its first cell",
                                      "a table of multiple operations without its first cell"}));
  EXPECT_NO_THROW(Written(sheet));
}

}  // namespace
