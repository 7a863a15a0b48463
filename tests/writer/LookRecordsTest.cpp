// The records of a sheet's look and settings: each kind read into the
// sheet's TSheetLook (or its cells' attributes), from bytes built here after
// the published record layouts; a record too short for its layout or
// referring to what the file lacks is named and left unused, and the file
// stays whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "ExpectedBytes.h"
#include "excels/RecordFormat.h"
#include "excels/XlsReader.h"

namespace {

using excels::TSheet;
using excels::TSheetState;
using testing_support::Concat;
using testing_support::Eof;
using testing_support::Hex;
using testing_support::TBytes;
namespace record = excels::record;

// ---- Byte builders, after the published layouts ----

TBytes Word(std::uint16_t word) {
  // The low byte comes first, so Word(0x8000 | 255) is FF 80.
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
}
TBytes Double(double value) {
  // The vector gets its eight bytes before the call, since EncodeDouble writes through a bare
  // pointer and cannot make room itself.
  TBytes out(8);
  record::EncodeDouble(out.data(), value);
  return out;
}
// The characters alone, with no length, for records that give the length elsewhere, as NOTE and
// NAME do.
TBytes Bytes(std::string_view text) { return TBytes(text.begin(), text.end()); }
// A length byte and the text.
TBytes Text(std::string_view text) {
  // The length has one byte, so the texts given here must stay within 255 characters. An empty one
  // becomes a single zero byte, which is not the same as a record without a body.
  return Concat({{static_cast<std::uint8_t>(text.size())}, Bytes(text)});
}
TBytes Record(std::uint16_t id, const TBytes& body) {
  // The header's length is taken from the body, so the records built here are always whole in the
  // file. The malformed cases therefore go wrong inside the body, against the layout of their
  // kind, and the walk can still find the next record.
  return Concat({Word(id), Word(static_cast<std::uint16_t>(body.size())), body});
}
// A range: first row, last row (words), first column, last column (bytes), 1-based.
TBytes Range(int firstRow, int lastRow, int firstColumn, int lastColumn) {
  // The rows take two bytes and the columns one, and all are written one lower than given:
  // Range(5, 6, 2, 3) is 04 00 05 00 01 02.
  return Concat(
      {Word(static_cast<std::uint16_t>(firstRow - 1)),
       Word(static_cast<std::uint16_t>(lastRow - 1)),
       {static_cast<std::uint8_t>(firstColumn - 1), static_cast<std::uint8_t>(lastColumn - 1)}});
}
// FONT: height, flags (words), name
TBytes Font(std::uint16_t height, std::uint16_t flags, std::string_view name) {
  // The name carries its own length byte, so a font's body has 5 bytes more than its name: 10 for
  // Arial.
  return Record(record::kFont, Concat({Word(height), Word(flags), Text(name)}));
}
// XF: font index, unused, format and protection, alignment and borders (bytes)
TBytes Xf(std::uint8_t font, std::uint8_t format, std::uint8_t alignment) {
  // The font index is written as given, not one lower like the rows and columns. The numbering
  // leaves out 4, so the fifth font is Xf(5, ...).
  return Record(record::kXf, {font, 0, format, alignment});
}
// BLANK at `row`, `column` with the three attribute bytes.
TBytes Blank(int row, int column, std::uint8_t a0, std::uint8_t a1, std::uint8_t a2) {
  // The position is given as the sheet counts it, from 1, and stored from 0. The attribute bytes
  // go in unchanged, so the cases can set their bits directly.
  return Record(record::kBlank, Concat({Word(static_cast<std::uint16_t>(row - 1)),
                                        Word(static_cast<std::uint16_t>(column - 1)),
                                        {a0, a1, a2}}));
}
// ROW: row, first column, last column + 1, height, unused (words), has
// attributes (byte), offset (word) [, attributes (3 bytes), XF (word)]
TBytes Row(int row, std::uint16_t height, const TBytes& attributes = {}) {
  // The flag follows from whether attributes are given, so the two cannot disagree: without them
  // the body has 13 bytes, with the five of attributes and XF it has 18. The case of a flag
  // without its attributes has to build its record by hand.
  return Record(record::kRow, Concat({Word(static_cast<std::uint16_t>(row - 1)),
                                      Word(0),
                                      Word(3),
                                      Word(height),
                                      Word(0),
                                      {static_cast<std::uint8_t>(attributes.empty() ? 0 : 1)},
                                      Word(0),
                                      attributes}));
}
// NOTE: row, column, length (words), text
TBytes Note(int row, int column, std::uint16_t length, std::string_view text) {
  // The length is a parameter and not taken from the text, because it counts the whole note,
  // including what continuation records add. A note in one record passes the size of its own text.
  return Record(record::kNote,
                Concat({Word(static_cast<std::uint16_t>(row - 1)),
                        Word(static_cast<std::uint16_t>(column - 1)), Word(length), Bytes(text)}));
}
TBytes NoteContinued(std::string_view text) {
  // The marker stands in the place of the row. Here the length counts this record's text alone,
  // unlike in the record that begins the note.
  return Record(record::kNote,
                Concat({Word(record::kNoteContinued), Word(0),
                        Word(static_cast<std::uint16_t>(text.size())), Bytes(text)}));
}
// NAME: flags (word), shortcut, name length, formula length (bytes), name, tokens
TBytes Name(std::uint16_t flags, std::string_view name, const TBytes& tokens) {
  // Both lengths come before both contents, so a reader has to use the name's length to find where
  // the tokens begin. The shortcut is always 0 here.
  return Record(
      record::kName,
      Concat({Word(flags),
              {0, static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(tokens.size())},
              Bytes(name),
              tokens}));
}

const TBytes kBiff2Bof = Hex("09 00 04 00 00 00 10 00");
// Most cases with an XF or a FONTCOLOR need a font first, because a record that refers to a
// missing font is named as malformed.
const TBytes kArial = Font(200, 0, "Arial");

// Puts the records between the beginning and the end of a file and reads the result, so a case
// gives just the records it is about. Records come out in the order given, which matters for those
// that refer to an earlier or a later one.
TSheet Read(const TBytes& records) {
  const TBytes file = Concat({kBiff2Bof, records, Eof()});
  return excels::InspectSheet(std::string(file.begin(), file.end()));
}

// ---- Each kind of record, read ----

struct TLookCase {
  // Becomes the end of the test's name, so it has to be unique in the suite and made of letters
  // and digits.
  const char* name;
  TBytes records;
  // Runs after the checks shared by all the cases, and looks just at what its own records should
  // have set.
  std::function<void(const TSheet&)> check;
};

class LookRecordTest : public testing::TestWithParam<TLookCase> {};

TEST_P(LookRecordTest, ReadsIntoTheSheetsLook) {
  const TLookCase& c = GetParam();
  const TSheet sheet = Read(c.records);
  EXPECT_EQ(sheet.state, TSheetState::kComplete) << sheet.problem;
  // A record that is skipped or malformed leaves the file complete, so the state alone would not
  // show that a case's record went unread. Both lists have to be empty as well.
  EXPECT_TRUE(sheet.skippedRecords.empty());
  EXPECT_TRUE(sheet.malformedRecords.empty());
  c.check(sheet);
}

using excels::TCellStyle;

// The cases give their rows and columns to the builders mostly from 1, but write bare words as
// stored, from 0. An expected value one higher than a Word in the record is that shift and not a
// mistake.
INSTANTIATE_TEST_SUITE_P(
    Reader, LookRecordTest,
    testing::Values(
        TLookCase{"CellAttributes", Blank(2, 3, 0xC5, 0x82, 0xFB),
                  [](const TSheet& s) {
                    // The bytes are C5 82 FB. In the first, the low six bits are the XF, 5, and
                    // the top two are locked (0x40) and hidden (0x80). In the second, 0x82 is font
                    // 2 in the top two bits and format 2 in the low six. In the third, 0xFB is
                    // alignment 3 in the low three bits, then the left, right, top and bottom
                    // borders from 0x08 to 0x40, and shading at 0x80.
                    const excels::TCell cell = s.cells[0];
                    EXPECT_EQ(cell.xf, 5);
                    EXPECT_TRUE(cell.locked);
                    EXPECT_TRUE(cell.hidden);
                    EXPECT_EQ(cell.format, 2);
                    EXPECT_EQ(cell.font, 2);
                    EXPECT_EQ(cell.alignment, 3);
                    EXPECT_EQ(cell.borders, excels::kBorderLeft | excels::kBorderRight |
                                                excels::kBorderTop | excels::kBorderBottom);
                    EXPECT_TRUE(cell.shaded);
                  }},
        TLookCase{"CellAttributesNone", Blank(1, 1, 0, 0, 0),
                  [](const TSheet& s) {
                    // The counterpart of the case above: with no bit set, nothing may be switched
                    // on by default.
                    const excels::TCell cell = s.cells[0];
                    EXPECT_FALSE(cell.locked);
                    EXPECT_FALSE(cell.hidden);
                    EXPECT_EQ(cell.font, 0);
                    EXPECT_EQ(cell.borders, 0);
                    EXPECT_FALSE(cell.shaded);
                  }},
        TLookCase{"Font", Concat({kArial, Font(240, 0x3F, "Courier New")}),
                  [](const TSheet& s) {
                    // The size is asserted first, because the lines below index into the list and
                    // would read past it if a font were missing.
                    ASSERT_EQ(s.look.fonts.size(), 2u);
                    EXPECT_EQ(s.look.fonts[0].name, "Arial");
                    EXPECT_EQ(s.look.fonts[0].height, 200);
                    EXPECT_FALSE(s.look.fonts[0].bold);
                    const excels::TFont& font = s.look.fonts[1];
                    EXPECT_EQ(font.height, 240);
                    // 0x3F sets the six lowest flag bits, one for each of these styles, while the
                    // first font with flags of 0 has none.
                    EXPECT_TRUE(font.bold && font.italic && font.underline && font.strikeout &&
                                font.outline && font.shadow);
                    // A font has no colour of its own; the FONTCOLOR record after it brings one.
                    // Without that record the colour stays unset, which differs from a colour of
                    // 0.
                    EXPECT_EQ(font.colour, std::nullopt);
                  }},
        TLookCase{"FontColour", Concat({kArial, Record(record::kFontColor, Word(10))}),
                  [](const TSheet& s) { EXPECT_EQ(s.look.fonts.at(0).colour, 10); }},
        // Font index 4 does not exist: index 5 is the fifth font.
        TLookCase{
            "Xf",
            Concat({kArial, kArial, kArial, kArial, Font(160, 1, "Fifth"), Xf(0, 0x03, 0x0A),
                    Xf(5, 0xC4, 0xA1)}),
            [](const TSheet& s) {
              // The first XF splits 0x0A into alignment 2 and the left border, 0x08.
              ASSERT_EQ(s.look.xfs.size(), 2u);
              EXPECT_EQ(s.look.xfs[0],
                        (TCellStyle{0, 3, 2, excels::kBorderLeft, false, false, false}));
              // Index 5 becomes position 4, as the list has no gap. 0xC4 is format 4 with both
              // protection bits, and 0xA1 is alignment 1, the top border at 0x20 and shading at
              // 0x80.
              EXPECT_EQ(s.look.xfs[1], (TCellStyle{4, 4, 1, excels::kBorderTop, true, true, true}));
            }},
        TLookCase{"Ixfe",
                  Concat({kArial,
                          [] {
                            TBytes xfs;
                            // With 70 XF records both indexes looked at below exist: 68, which is
                            // too large for the six bits a cell has, and 63, the largest that fits
                            // them.
                            for (int i = 0; i < 70; ++i) xfs = Concat({xfs, Xf(0, 0, 0)});
                            return xfs;
                          }(),
                          Record(record::kIxfe, Word(68)), Blank(1, 1, 0x3F, 0, 0),
                          Blank(1, 2, 0x3F, 0, 0)}),
                  [](const TSheet& s) {
                    // A cell whose six bits are all set may have its index in an IXFE record
                    // before it. That record counts for the next cell alone, so the second cell,
                    // with the same bits, keeps 63 as its real index.
                    EXPECT_EQ(s.cells[0].xf, 68);  // from the IXFE record
                    EXPECT_EQ(s.cells[1].xf, 63);  // none before it
                  }},
        TLookCase{"Row",
                  Concat({Row(3, 300), Row(4, 0x8000 | 255),
                          Row(5, 0x8000 | 255, Concat({{0x40, 0x81, 0x0B}, Word(17)}))}),
                  [](const TSheet& s) {
                    ASSERT_EQ(s.look.rows.size(), 3u);
                    // Stored as 2 and counted from 1 here. The height of 300 has its top bit
                    // clear, so it is the row's own.
                    EXPECT_EQ(s.look.rows[0].row, 3);
                    EXPECT_EQ(s.look.rows[0].height, 300);
                    EXPECT_EQ(s.look.rows[0].style, std::nullopt);
                    // The word is 0x80FF. Its top bit says that the row has the default height, so
                    // the 255 below it is not kept.
                    EXPECT_EQ(s.look.rows[1].height, std::nullopt);  // the default height
                    // The bytes 40 81 0B split like a cell's: locked, font 2 and format 1,
                    // alignment 3 and the left border. The word after them gives the XF.
                    EXPECT_EQ(s.look.rows[2].style,
                              (TCellStyle{2, 1, 3, excels::kBorderLeft, false, true, false}));
                    // The file has no XF records at all, yet the index is kept and the record is
                    // not named as malformed. A user of a row's XF therefore has to check the
                    // index against the list.
                    EXPECT_EQ(s.look.rows[2].xf, 17);
                  }},
        // A file's repeats take no more memory than the sheet's rows,
        // columns and panes: the last record of each in the first's place.
        TLookCase{"RowRepeated", Concat({Row(3, 300), Row(4, 200), Row(3, 400)}),
                  [](const TSheet& s) {
                    // Three records for two rows. The last one for row 3 brings its height of 400
                    // but takes the place of the first, so the order stays 3, 4.
                    ASSERT_EQ(s.look.rows.size(), 2u);
                    EXPECT_EQ(s.look.rows[0].row, 3);
                    EXPECT_EQ(s.look.rows[0].height, 400);
                    EXPECT_EQ(s.look.rows[1].row, 4);
                  }},
        TLookCase{"ColumnDefaultRepeated",
                  Concat({Record(record::kColumnDefault,
                                 Concat({Word(0), Word(2), {0, 1, 0}, {0, 2, 0}})),
                          Record(record::kColumnDefault, Concat({Word(1), Word(2), {0, 3, 0}}))}),
                  [](const TSheet& s) {
                    // The first record covers columns 1 and 2 with formats 1 and 2, since its
                    // second word is one past the last column. The second record covers column 2
                    // alone and replaces its format with 3, leaving column 1 as it was.
                    ASSERT_EQ(s.look.columnDefaults.size(), 2u);
                    EXPECT_EQ(s.look.columnDefaults[0].style.format, 1);
                    EXPECT_EQ(s.look.columnDefaults[1].column, 2);
                    EXPECT_EQ(s.look.columnDefaults[1].style.format, 3);
                  }},
        TLookCase{
            "SelectionOfAPaneRepeated",
            Concat({Record(record::kSelection, Concat({{3}, Word(0), Word(0), Word(0), Word(0)})),
                    Record(record::kSelection, Concat({{1}, Word(0), Word(0), Word(0), Word(0)})),
                    Record(record::kSelection, Concat({{3}, Word(6), Word(0), Word(0), Word(0)}))}),
            [](const TSheet& s) {
              // Selections are told apart by their pane. The third record is for pane 3 again, so
              // its active row, 6 stored and 7 here, replaces the one in the first place, and pane
              // 1 stays second.
              ASSERT_EQ(s.look.view.selections.size(), 2u);
              EXPECT_EQ(s.look.view.selections[0].pane, 3);
              EXPECT_EQ(s.look.view.selections[0].activeRow, 7);
              EXPECT_EQ(s.look.view.selections[1].pane, 1);
            }},
        // An XF record's font index reaches 255 fonts: those past are read, not kept.
        TLookCase{"FontsPastWhatAnIndexReaches",
                  [] {
                    TBytes fonts;
                    // The 300 fonts go past what a byte can refer to, and the FONTCOLOR after them
                    // belongs to the last, which is not kept.
                    for (int i = 0; i < 300; ++i) fonts = Concat({fonts, kArial});
                    return Concat({fonts, Record(record::kFontColor, Word(9)), Xf(255, 0, 0)});
                  }(),
                  [](const TSheet& s) {
                    // A byte reaches index 255, and 4 is left out of the numbering, so 255 fonts
                    // can be referred to: index 255 is position 254.
                    ASSERT_EQ(s.look.fonts.size(), 255u);
                    // The colour must be dropped along with its font. Given to the last font in
                    // the list it would colour the wrong one, and the record still does not count
                    // as malformed.
                    EXPECT_EQ(s.look.fonts.back().colour, std::nullopt);
                    EXPECT_EQ(s.look.xfs.at(0).font, 254);
                  }},
        TLookCase{"ColumnDefault",
                  Record(record::kColumnDefault,
                         Concat({Word(2), Word(4), {0x40, 0x02, 0x00}, {0x00, 0x40, 0x83}})),
                  [](const TSheet& s) {
                    // The words 2 and 4 are the first column and one past the last, so the record
                    // is for columns 3 and 4 and holds three attribute bytes for each.
                    ASSERT_EQ(s.look.columnDefaults.size(), 2u);
                    EXPECT_EQ(s.look.columnDefaults[0].column, 3);
                    EXPECT_EQ(s.look.columnDefaults[0].style.format, 2);
                    EXPECT_EQ(s.look.columnDefaults[1].column, 4);
                    // From 00 40 83: font 1 and format 0, then alignment 3 and shading with no
                    // borders.
                    EXPECT_EQ(s.look.columnDefaults[1].style,
                              (TCellStyle{1, 0, 3, 0, true, false, false}));
                  }},
        TLookCase{"DefaultRowHeight", Record(record::kDefaultRowHeight, Word(0x8000 | 255)),
                  [](const TSheet& s) { EXPECT_EQ(s.look.defaultRowHeight, 255); }},
        TLookCase{"DefaultColumnWidth", Record(record::kDefColWidth, Word(12)),
                  [](const TSheet& s) { EXPECT_EQ(s.look.defaultColumnWidth, 12); }},
        TLookCase{
            "Window1",
            Record(record::kWindow1, Concat({Word(10), Word(20), Word(3000), Word(2000), {1}})),
            [](const TSheet& s) {
              // A sheet without a WINDOW1 record has no window at all, so this has to hold before
              // the fields are read.
              ASSERT_TRUE(s.look.window);
              EXPECT_EQ(s.look.window->x, 10);
              EXPECT_EQ(s.look.window->y, 20);
              EXPECT_EQ(s.look.window->width, 3000);
              EXPECT_EQ(s.look.window->height, 2000);
              EXPECT_TRUE(s.look.window->hidden);
            }},
        TLookCase{"Window2",
                  Record(record::kWindow2,
                         Concat({{1, 0, 0, 1, 0}, Word(4), Word(2), {0}, {0x12, 0x34, 0x56, 0}})),
                  [](const TSheet& s) {
                    // The first five bytes are one switch each, in the order of the checks. They
                    // alternate enough that two neighbours read in the wrong order would show for
                    // most pairs.
                    const excels::TSheetView& view = s.look.view;
                    EXPECT_TRUE(view.showFormulas);
                    EXPECT_FALSE(view.showGrid);
                    EXPECT_FALSE(view.showHeadings);
                    EXPECT_TRUE(view.frozen);
                    EXPECT_FALSE(view.showZeros);
                    // The first visible row and column are stored as 4 and 2.
                    EXPECT_EQ(view.topRow, 5);
                    EXPECT_EQ(view.leftColumn, 3);
                    // The zero byte before the colour says that it is not automatic. The colour's
                    // bytes are taken in the order stored, the first as the highest.
                    EXPECT_EQ(view.gridColour, 0x123456u);
                  }},
        TLookCase{"Window2AutomaticGrid",
                  Record(record::kWindow2,
                         Concat({{0, 1, 1, 0, 1}, Word(0), Word(0), {1}, {0x12, 0x34, 0x56, 0}})),
                  [](const TSheet& s) {
                    EXPECT_TRUE(s.look.view.showGrid && s.look.view.showZeros);
                    // The same colour bytes are in the record, but the byte before them is 1, for
                    // automatic, so they must be passed over and not reported as a colour.
                    EXPECT_EQ(s.look.view.gridColour, std::nullopt);
                  }},
        TLookCase{"Pane", Record(record::kPane, Concat({Word(1), Word(2), Word(2), Word(1), {0}})),
                  [](const TSheet& s) {
                    ASSERT_TRUE(s.look.view.pane);
                    // The split's position is taken as stored, while the first row and column of
                    // the far panes are places on the sheet and count from 1, so 2 and 1 become 3
                    // and 2.
                    EXPECT_EQ(s.look.view.pane->x, 1);
                    EXPECT_EQ(s.look.view.pane->y, 2);
                    EXPECT_EQ(s.look.view.pane->topRow, 3);
                    EXPECT_EQ(s.look.view.pane->leftColumn, 2);
                    EXPECT_EQ(s.look.view.pane->activePane, 0);
                  }},
        TLookCase{"Selection",
                  Record(record::kSelection, Concat({{3},
                                                     Word(4),
                                                     Word(1),
                                                     Word(0),
                                                     Word(2),
                                                     Range(5, 6, 2, 3),
                                                     Range(8, 8, 1, 1)})),
                  [](const TSheet& s) {
                    ASSERT_EQ(s.look.view.selections.size(), 1u);
                    // After the pane come the active row and column, 4 and 1 stored, then a word
                    // that is 0 here, then the number of ranges. The reader relies on that number,
                    // and a record with fewer ranges than it says is malformed.
                    const auto& selection = s.look.view.selections[0];
                    EXPECT_EQ(selection.pane, 3);
                    EXPECT_EQ(selection.activeRow, 5);
                    EXPECT_EQ(selection.activeColumn, 2);
                    ASSERT_EQ(selection.ranges.size(), 2u);
                    EXPECT_EQ(selection.ranges[0].firstRow, 5);
                    EXPECT_EQ(selection.ranges[0].lastRow, 6);
                    EXPECT_EQ(selection.ranges[0].firstColumn, 2);
                    EXPECT_EQ(selection.ranges[0].lastColumn, 3);
                    EXPECT_EQ(selection.ranges[1].firstRow, 8);
                  }},
        TLookCase{"HeaderAndFooter",
                  Concat({Record(record::kHeader, Text("&CPage &P")),
                          Record(record::kFooter, Text("&L&D")), Record(record::kFooter, {})}),
                  [](const TSheet& s) {
                    EXPECT_EQ(s.look.page.header, "&CPage &P");
                    // The second FOOTER record has an empty body, which is valid and takes back
                    // the text of the first. A reader that passed over empty records would keep
                    // the old footer.
                    EXPECT_EQ(s.look.page.footer, std::nullopt);  // the last says none
                  }},
        TLookCase{"Margins",
                  Concat({Record(record::kLeftMargin, Double(0.75)),
                          Record(record::kRightMargin, Double(0.5)),
                          Record(record::kTopMargin, Double(1)),
                          Record(record::kBottomMargin, Double(1.25))}),
                  [](const TSheet& s) {
                    // The four values differ, so a margin read into the wrong side would show.
                    // They can be held exactly in a double, and the comparison needs no tolerance.
                    EXPECT_EQ(s.look.page.leftMargin, 0.75);
                    EXPECT_EQ(s.look.page.rightMargin, 0.5);
                    EXPECT_EQ(s.look.page.topMargin, 1);
                    EXPECT_EQ(s.look.page.bottomMargin, 1.25);
                  }},
        TLookCase{"PrintSwitches",
                  Concat({Record(record::kPrintHeaders, Word(1)),
                          Record(record::kPrintGridlines, Word(1))}),
                  [](const TSheet& s) {
                    EXPECT_TRUE(s.look.page.printHeadings);
                    EXPECT_TRUE(s.look.page.printGridlines);
                  }},
        TLookCase{
            "PageBreaks",
            Concat({Record(record::kHorizontalPageBreaks, Concat({Word(2), Word(9), Word(19)})),
                    Record(record::kVerticalPageBreaks, Concat({Word(1), Word(4)}))}),
            [](const TSheet& s) {
              // The first word is the number of breaks and the others are the breaks, stored one
              // lower: 9 and 19 become 10 and 20.
              EXPECT_EQ(s.look.page.rowBreaks, (std::vector<std::int32_t>{10, 20}));
              EXPECT_EQ(s.look.page.columnBreaks, (std::vector<std::int32_t>{5}));
            }},
        TLookCase{"Name",
                  Concat({Name(0, "Prices", Hex("25 00 00 02 00 01 01")),
                          Name(0x0001, std::string_view("\x06", 1), Hex("25 00 00 09 00 00 02")),
                          Name(0x0002, "Macro", {})}),
                  [](const TSheet& s) {
                    ASSERT_EQ(s.look.names.size(), 3u);
                    EXPECT_EQ(s.look.names[0].name, "Prices");
                    // The tokens are kept as raw bytes, to be turned into text later. They hold
                    // zeros, so the expected string is given with its length.
                    EXPECT_EQ(s.look.names[0].tokens,
                              std::string("\x25\x00\x00\x02\x00\x01\x01", 7));
                    EXPECT_FALSE(s.look.names[0].builtIn || s.look.names[0].hidden);
                    // The second name is the single byte 06 with the flags word 0x0001. It has to
                    // come out both built-in and hidden, and XlsxNameOf gives it the spelling
                    // .xlsx uses.
                    EXPECT_TRUE(s.look.names[1].builtIn);
                    EXPECT_TRUE(s.look.names[1].hidden);
                    EXPECT_EQ(excels::XlsxNameOf(s.look.names[1]), "_xlnm.Print_Area");
                    // The flag 0x0002 marks a macro's function or command. Its name comes with no
                    // tokens, which is allowed.
                    EXPECT_TRUE(s.look.names[2].function);
                    EXPECT_EQ(excels::XlsxNameOf(s.look.names[0]), "Prices");
                  }},
        TLookCase{
            "Protection",
            Concat({Record(record::kProtect, Word(1)), Record(record::kPassword, Word(0xCC3D)),
                    Record(record::kWindowProtect, Word(1))}),
            [](const TSheet& s) {
              EXPECT_TRUE(s.look.protection.sheet);
              // The word of the PASSWORD record is kept as it is, as a hash; no password is worked
              // out from it.
              EXPECT_EQ(s.look.protection.passwordHash, 0xCC3D);
              EXPECT_TRUE(s.look.protection.windows);
            }},
        TLookCase{
            "Note",
            Concat({Note(2, 3, 14, "line 1\r\nli"), NoteContinued("ne 2"), Note(1, 1, 2, "ok")}),
            [](const TSheet& s) {
              // Three records make two notes: the first says 14 characters, has 10 of them, and
              // gets the other 4 from the continuation.
              ASSERT_EQ(s.look.notes.size(), 2u);
              EXPECT_EQ(s.look.notes[0].row, 2);
              EXPECT_EQ(s.look.notes[0].column, 3);
              // The 14 characters count the CR and LF as two, but the text has one LF for them, so
              // it is 13 long. The line ends can be changed only once the parts are joined, as the
              // case after this one has its CR and LF in different records.
              EXPECT_EQ(s.look.notes[0].text, "line 1\nline 2");
              EXPECT_EQ(s.look.notes[1].text, "ok");
            }},
        // The CR and LF of a line's end in two records.
        TLookCase{"NoteLineEndAcrossRecords", Concat({Note(1, 1, 4, "a\r"), NoteContinued("\nb")}),
                  [](const TSheet& s) { EXPECT_EQ(s.look.notes.at(0).text, "a\nb"); }},
        TLookCase{
            "CalcSettings",
            Concat({Record(record::kCalcCount, Word(50)), Record(record::kCalcMode, Word(0xFFFF)),
                    Record(record::kPrecision, Word(0)), Record(record::kRefMode, Word(0)),
                    Record(record::kDelta, Double(0.01)), Record(record::kIteration, Word(1))}),
            [](const TSheet& s) {
              const excels::TCalcSettings& calc = s.look.calc;
              EXPECT_EQ(calc.iterationCount, 50);
              // The word 0xFFFF is read as signed, so the mode is -1 and not 65535.
              EXPECT_EQ(calc.mode, -1);
              // The record's sense is the reverse of the field's: 0 in PRECISION means that the
              // precision shown is used. REFMODE is reversed in the same way, with 0 for R1C1.
              EXPECT_EQ(calc.precisionAsShown, true);
              EXPECT_EQ(calc.r1c1, true);
              EXPECT_EQ(calc.delta, 0.01);
              EXPECT_EQ(calc.iterate, true);
            }},
        TLookCase{"CalcSettingsOther",
                  Concat({Record(record::kCalcMode, Word(0)), Record(record::kPrecision, Word(1)),
                          Record(record::kRefMode, Word(1)), Record(record::kIteration, Word(0))}),
                  [](const TSheet& s) {
                    // The opposite value of each switch, so a field that was fixed at one value
                    // would fail here. They are compared with false and not just tested, because a
                    // setting the file does not give may be unset instead.
                    EXPECT_EQ(s.look.calc.mode, 0);
                    EXPECT_EQ(s.look.calc.precisionAsShown, false);
                    EXPECT_EQ(s.look.calc.r1c1, false);
                    EXPECT_EQ(s.look.calc.iterate, false);
                  }},
        TLookCase{
            "Array",
            Record(record::kArray,
                   Concat({Range(1, 2, 2, 3), {1}, Text(std::string_view("\x44\x00\x00\x00", 4))})),
            [](const TSheet& s) {
              ASSERT_EQ(s.look.arrays.size(), 1u);
              const excels::TArrayFormula& array = s.look.arrays[0];
              // The range is followed by the flag for recalculating, then the tokens with a length
              // byte before them. That byte is not part of the tokens kept.
              EXPECT_EQ(array.range.firstRow, 1);
              EXPECT_EQ(array.range.lastRow, 2);
              EXPECT_EQ(array.range.firstColumn, 2);
              EXPECT_EQ(array.range.lastColumn, 3);
              EXPECT_TRUE(array.recalculateAlways);
              EXPECT_EQ(array.tokens, std::string("\x44\x00\x00\x00", 4));
            }},
        TLookCase{
            "TableOp",
            Concat(
                {Record(record::kTableOp,
                        Concat({Range(2, 5, 2, 2), {0x04, 0}, Word(0), Word(0), Word(0), Word(0)})),
                 Record(
                     record::kTableOp,
                     Concat({Range(2, 5, 2, 4), {0x08, 0}, Word(9), Word(1), Word(10), Word(2)}))}),
            [](const TSheet& s) {
              ASSERT_EQ(s.look.tables.size(), 2u);
              // The flag 0x04 says that the single input is a row's and 0x08 that there are two
              // inputs. The words are cells stored from 0, so the unused second input reads as a
              // real place and means something just when twoInputs is set.
              EXPECT_TRUE(s.look.tables[0].inputsInRow);
              EXPECT_FALSE(s.look.tables[0].twoInputs);
              EXPECT_EQ(s.look.tables[0].inputRow, 1);
              const excels::TTableOperation& two = s.look.tables[1];
              EXPECT_TRUE(two.twoInputs);
              // The words 9, 1, 10 and 2 are two pairs of row and column, giving the cells at row
              // 10, column 2 and at row 11, column 3.
              EXPECT_EQ(two.inputRow, 10);
              EXPECT_EQ(two.inputColumn, 2);
              EXPECT_EQ(two.secondInputRow, 11);
              EXPECT_EQ(two.secondInputColumn, 3);
              EXPECT_EQ(two.range.lastColumn, 4);
            }},
        TLookCase{"TableOp2",
                  Record(record::kTableOp2,
                         Concat({Range(3, 4, 3, 4), {0}, Word(0), Word(1), Word(1), Word(0)})),
                  [](const TSheet& s) {
                    ASSERT_EQ(s.look.tables.size(), 1u);
                    // This kind of record has no flag for two inputs; the kind itself says so. Its
                    // flags take one byte where TABLEOP has two, so reading it with the other
                    // layout would shift the input cells.
                    EXPECT_TRUE(s.look.tables[0].twoInputs);
                    EXPECT_EQ(s.look.tables[0].inputRow, 1);
                    EXPECT_EQ(s.look.tables[0].inputColumn, 2);
                    EXPECT_EQ(s.look.tables[0].secondInputRow, 2);
                    EXPECT_EQ(s.look.tables[0].secondInputColumn, 1);
                  }}),
    [](const testing::TestParamInfo<TLookCase>& info) { return info.param.name; });

// ---- Records not used ----

struct TMalformedCase {
  // Used as the end of the test's name, under the same rule as in TLookCase.
  const char* name;
  TBytes records;
  // How many records of each id must be named. The whole map is compared, so a further record
  // named by mistake fails the case too.
  std::map<std::uint16_t, std::size_t> malformed;
};

class MalformedLookTest : public testing::TestWithParam<TMalformedCase> {};

// Named and left out, never read past their end; the file stays whole and
// its cell is read. A walk that keeps no look finds the same.
TEST_P(MalformedLookTest, IsNamedAndNotUsed) {
  const TMalformedCase& c = GetParam();
  const TBytes cell = Blank(9, 9, 0, 0, 0);
  // The cell comes last on purpose: reading it proves that the walk went on at the right place
  // after the bad record.
  const TSheet sheet = Read(Concat({c.records, cell}));
  EXPECT_EQ(sheet.state, TSheetState::kComplete) << sheet.problem;
  EXPECT_EQ(sheet.malformedRecords, c.malformed);
  // Skipped and malformed records are kept in separate lists, and one that is named as malformed
  // must not turn up in the other as well.
  EXPECT_TRUE(sheet.skippedRecords.empty());
  ASSERT_EQ(sheet.cells.size(), 1u);
  EXPECT_EQ(sheet.cells[0].row, 9);

  // A visitor that wants no cells and takes in nothing else. It shows that the checking belongs to
  // the walk and does not depend on somebody using the records.
  struct TCounter : excels::TSheetVisitor {
    bool WantsCells() const override { return false; }
  } counter;
  // Read gives back the sheet and not its bytes, so the same file is put together again for the
  // second walk.
  const TBytes file = Concat({kBiff2Bof, c.records, cell, Eof()});
  const std::string bytes(file.begin(), file.end());
  EXPECT_EQ(excels::WalkSheet(bytes, bytes.size(), counter).malformedRecords, c.malformed);
}

// Some bodies are too short for what they announce: COLUMNDEFAULT for columns 1 to 3 needs nine
// attribute bytes and has three. Others are long enough but refer to nothing: index 4 is refused
// even with five fonts, as the numbering leaves it out, and an IXFE followed by a FONT has no cell
// to belong to. A note of 3 characters that gets 2 and then 2 more is refused at the continuation,
// which is the one record counted. Two bad records of one kind count as 2 under one id.
INSTANTIATE_TEST_SUITE_P(
    Reader, MalformedLookTest,
    testing::Values(
        TMalformedCase{"ShortFont", Record(record::kFont, Hex("C8 00 00")), {{record::kFont, 1}}},
        TMalformedCase{"FontNameCut",
                       Record(record::kFont, Hex("C8 00 00 00 05 41 72")),
                       {{record::kFont, 1}}},
        TMalformedCase{
            "FontColourOfNoFont", Record(record::kFontColor, Word(8)), {{record::kFontColor, 1}}},
        TMalformedCase{"XfOfNoFont", Concat({kArial, Xf(1, 0, 0)}), {{record::kXf, 1}}},
        TMalformedCase{"XfOfFontFour",
                       Concat({kArial, kArial, kArial, kArial, kArial, Xf(4, 0, 0)}),
                       {{record::kXf, 1}}},
        TMalformedCase{
            "ShortXf", Concat({kArial, Record(record::kXf, {0, 0, 0})}), {{record::kXf, 1}}},
        TMalformedCase{"IxfeOfNoXf", Record(record::kIxfe, Word(0)), {{record::kIxfe, 1}}},
        TMalformedCase{"IxfeBeforeNoCell",
                       Concat({kArial, Xf(0, 0, 0), Record(record::kIxfe, Word(0)), kArial}),
                       {{record::kIxfe, 1}}},
        TMalformedCase{
            "RowWithoutItsAttributes",
            Record(record::kRow,
                   Concat({Word(0), Word(0), Word(1), Word(255), Word(0), {1}, Word(0), {0}})),
            {{record::kRow, 1}}},
        TMalformedCase{"ColumnDefaultShort",
                       Record(record::kColumnDefault, Concat({Word(0), Word(3), {0, 0, 0}})),
                       {{record::kColumnDefault, 1}}},
        TMalformedCase{"ColumnDefaultBackwards",
                       Record(record::kColumnDefault, Concat({Word(3), Word(1)})),
                       {{record::kColumnDefault, 1}}},
        TMalformedCase{"SelectionOfMoreRangesThanItHolds",
                       Record(record::kSelection,
                              Concat({{3}, Word(0), Word(0), Word(0), Word(2), Range(1, 1, 1, 1)})),
                       {{record::kSelection, 1}}},
        TMalformedCase{"PaneOfNoPane",
                       Record(record::kPane, Concat({Word(1), Word(1), Word(1), Word(1), {7}})),
                       {{record::kPane, 1}}},
        TMalformedCase{"HeaderCut", Record(record::kHeader, Hex("05 41")), {{record::kHeader, 1}}},
        TMalformedCase{
            "ShortMargin", Record(record::kTopMargin, Hex("00 00 00")), {{record::kTopMargin, 1}}},
        TMalformedCase{"PageBreaksCut",
                       Record(record::kHorizontalPageBreaks, Concat({Word(3), Word(1)})),
                       {{record::kHorizontalPageBreaks, 1}}},
        TMalformedCase{"NameCut",
                       Record(record::kName, Hex("00 00 00 05 00 41 42")),
                       {{record::kName, 1}}},
        TMalformedCase{"NoteContinuingNoNote", NoteContinued("lost"), {{record::kNote, 1}}},
        TMalformedCase{"NoteContinuedPastItsLength",
                       Concat({Note(1, 1, 3, "ab"), NoteContinued("cd")}),
                       {{record::kNote, 1}}},
        TMalformedCase{"ShortWordSettings",
                       Concat({Record(record::kCalcMode, {1}), Record(record::kProtect, {}),
                               Record(record::kDefColWidth, {1})}),
                       {{record::kCalcMode, 1}, {record::kProtect, 1}, {record::kDefColWidth, 1}}},
        TMalformedCase{"ArrayTokensCut",
                       Record(record::kArray, Concat({Range(1, 1, 1, 1), {0}, Hex("04 1E")})),
                       {{record::kArray, 1}}},
        TMalformedCase{
            "TableOpShort", Record(record::kTableOp, Range(1, 1, 1, 1)), {{record::kTableOp, 1}}},
        TMalformedCase{"TwoOfAKind",
                       Concat({Record(record::kFontColor, {}), Record(record::kFontColor, {})}),
                       {{record::kFontColor, 2}}}),
    [](const testing::TestParamInfo<TMalformedCase>& info) { return info.param.name; });

// An IXFE record as the file's last record before EOF refers to no cell.
TEST(Reader, NamesAnIxfeAtTheEndOfTheFile) {
  // The XF that the record refers to exists, so the index is good and the missing cell is the sole
  // reason. It has to be noticed when the file ends, because no later record is there to show it.
  const TSheet sheet = Read(Concat({kArial, Xf(0, 0, 0), Record(record::kIxfe, Word(0))}));
  EXPECT_EQ(sheet.malformedRecords, (std::map<std::uint16_t, std::size_t>{{record::kIxfe, 1}}));
}

TEST(Reader, NamesTheRecordsItDidNotUseInWords) {
  // The number decides between the singular and the plural of the kind's name, so one record and
  // two are both tried. The record's own name follows in brackets.
  EXPECT_EQ(excels::MalformedRecordsText(record::kFontColor, 1),
            "1 font colour (FONTCOLOR): too short or referring to what the file lacks, not used");
  EXPECT_EQ(excels::MalformedRecordsText(record::kNote, 2),
            "2 cell notes (NOTE): too short or referring to what the file lacks, not used");
}

}  // namespace
