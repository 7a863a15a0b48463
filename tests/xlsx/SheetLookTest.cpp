// What a file says of its sheet besides the values (its TSheetLook) as the
// workbook holds it: the parts written, byte for byte where they are small.
#include <gtest/gtest.h>

#include <string>

#include "WorkbookParts.h"
#include "WrittenXlsx.h"
#include "XlsxSheet.h"
#include "XlsxWriter.h"
#include "xlsx/Workbook.h"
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

// A worksheet of one number, 1.5 in A1, in the file layout.
excels::TSheet OneNumberSheet() {
  const std::string bytes = Record('\x09', std::string("\x00\x00\x10\x00", 4)) +
                            Record('\x03', std::string("\x00\x00\x00\x00\x00\x00\x00", 7) +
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
  sheet.look.rows = {{2, std::nullopt, bordered}};
  sheet.look.columnDefaults = {{3, protectedFill}};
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
  sheet.look.rows = {{2, std::nullopt, beyond}, {3, std::nullopt, beyond}};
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

}  // namespace
