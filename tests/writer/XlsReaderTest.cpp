// The reader: files of the writer read back, other programs' records
// skipped, and every kind of damage refused with its place in the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <fstream>
#include <iterator>

#include "ExpectedBytes.h"
#include "MixedCells.h"
#include "excels/Excels.h"
#include "excels/RecordFormat.h"
#include "excels/XlsReader.h"
#include "platform/Errors.h"

namespace {

using excels::TCellKind;
using excels::TSheet;
using excels::TSheetState;
using testing_support::Concat;
using testing_support::Eof;
using testing_support::Header;
using testing_support::Hex;
using testing_support::TBytes;

// Built from iterators, not from a C string, because the bytes hold zeros that would end it early.
std::string Str(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One cell of each kind, both widths, a duplicate cell: what the window's
// users write.
TBytes SampleFile() {
  testing_support::TMemoryDisk disk;
  excels::TXlsFile xls(disk.Factory());
  xls.Open("a.xls");
  // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
  // the e would be read as part of it. The bytes FC, DF and 80 lie above ASCII and must come back
  // unchanged.
  xls.WriteString(1, 1, excels::taCenter,
                  "Gr\xFC\xDF"
                  "e \x80");
  xls.WriteInteger(2, 3, 1234);
  // The highest row and column used here, stored as 65535 and 255. 70000 does not fit the 16-bit
  // value of an INTEGER record, so the cell is read back as a number with format 4.
  xls.WriteInteger(65536, 256, excels::taLeftJustify, 70000);
  xls.WriteNumber(4, 1, 0.1L);
  xls.WriteDate(5, 2, 45306.0);
  xls.SetColWidth(1, 20);
  xls.SetColWidth(256, 0);
  // An alignment of 7 reads back as kAlignGeneral. The cell also repeats row 1, column 1 with an
  // empty text, which the CellAt test relies on.
  xls.WriteString(1, 1, static_cast<excels::TAlignment>(7), "");
  xls.Close();
  return disk.File("a.xls");
}

TEST(Reader, ReadsBackWhatTheWriterWrote) {
  const TBytes file = SampleFile();
  const TSheet sheet = excels::ReadSheet(Str(file), "a.xls");
  EXPECT_EQ(sheet.state, TSheetState::kComplete);
  // Eight records of the header, the BOF and the six FORMAT records among them, then one for each
  // of the eight writer calls between Open and Close, then the EOF record.
  EXPECT_EQ(sheet.records, 8u + 8u + 1u);
  EXPECT_EQ(sheet.wholeLength, file.size());
  EXPECT_TRUE(sheet.problem.empty());
  EXPECT_EQ(sheet.formats, (std::vector<std::string_view>{"General", "0", "0.00", "# ### ##0",
                                                          "# ### ##0.00", "yyyy/mm/dd"}));

  struct TExpected {
    std::int32_t row, column;
    TCellKind kind;
    std::uint8_t format, alignment;
    double value;
    std::string_view text;
  };
  // In the order of the writer calls, the two widths left out, with rows and columns counted from
  // 1 again. Values are compared exactly: 0.1L has to come back as the double nearest to 0.1. The
  // date is a plain number cell that only its format, 5, marks as a date.
  const TExpected expected[] = {
      {1, 1, TCellKind::kText, 0, excels::kAlignCentre, 0,
       "Gr\xFC\xDF"
       "e \x80"},
      {2, 3, TCellKind::kInteger, 0, excels::kAlignRight, 1234, ""},
      {65536, 256, TCellKind::kNumber, 4, excels::kAlignLeft, 70000, ""},
      {4, 1, TCellKind::kNumber, 4, excels::kAlignRight, 0.1, ""},
      {5, 2, TCellKind::kNumber, 5, excels::kAlignLeft, 45306, ""},
      {1, 1, TCellKind::kText, 0, excels::kAlignGeneral, 0, ""},
  };
  ASSERT_EQ(sheet.cells.size(), std::size(expected));
  // The initializer leaves the kinds after these three at zero, so the check also shows that no
  // cell of another kind was counted.
  EXPECT_EQ(sheet.cellsOfKind,
            (std::array<std::size_t, excels::kCellKinds>{2, 1, 3}));  // text, integer, number
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const excels::TCell cell = sheet.cells[i];
    EXPECT_EQ(cell.row, expected[i].row);
    EXPECT_EQ(cell.column, expected[i].column);
    EXPECT_EQ(cell.kind, expected[i].kind);
    EXPECT_EQ(cell.format, expected[i].format);
    EXPECT_EQ(cell.alignment, expected[i].alignment);
    EXPECT_EQ(cell.value, expected[i].value);
    EXPECT_EQ(cell.text, expected[i].text);
  }
  // Format indexes count from 0, so index 5 names the sixth FORMAT record.
  EXPECT_EQ(sheet.FormatOf(sheet.cells[4]), "yyyy/mm/dd");

  ASSERT_EQ(sheet.colWidths.size(), 2u);
  EXPECT_EQ(sheet.colWidths[0].firstColumn, 1);
  EXPECT_EQ(sheet.colWidths[0].lastColumn, 1);
  // Width 20 is stored as 20 * 255 + 225 = 5325. Width 0 keeps just the 225, as column 256 shows
  // below.
  EXPECT_EQ(sheet.colWidths[0].width, 20 * 255 + 225);
  EXPECT_EQ(sheet.colWidths[1].firstColumn, 256);
  EXPECT_EQ(sheet.colWidths[1].width, 225);
}

TEST(Reader, CellAtGivesTheLastCellWrittenThere) {
  const TSheet sheet = excels::ReadSheet(Str(SampleFile()), "a.xls");
  ASSERT_TRUE(sheet.CellAt(1, 1));
  // This cell was written first with a text and last with an empty one. The lookup gives the later
  // of the two, while sheet.cells keeps both in file order.
  EXPECT_EQ(sheet.CellAt(1, 1)->text, "");
  EXPECT_EQ(sheet.CellAt(1, 1)->alignment, excels::kAlignGeneral);
  EXPECT_EQ(sheet.CellAt(2, 3)->value, 1234);
  // The mirror of the cell at row 2, column 3: it would be found if the lookup mixed up row and
  // column.
  EXPECT_FALSE(sheet.CellAt(3, 2));
}

TEST(Reader, CellsCopyIntoContainersAndAlgorithms) {
  const TSheet sheet = excels::ReadSheet(Str(SampleFile()), "a.xls");
  const std::vector<excels::TCell> cells(sheet.cells.begin(), sheet.cells.end());
  ASSERT_EQ(cells.size(), sheet.cells.size());
  EXPECT_EQ(cells[2].value, 70000);
  // Checked at compile time, so a change to the iterator that no longer meets the concept stops
  // the build here.
  static_assert(std::input_iterator<excels::TCells::iterator>);
}

TEST(Reader, CopiesOfASheetKeepTheirTexts) {
  // Declared outside the block so that it outlives the sheet it is copied from. The formats are
  // string views, so the copy must keep the bytes behind them alive by itself; views into storage
  // that only the first sheet owns would dangle once the block ends.
  TSheet copy;
  {
    const TSheet sheet = excels::ReadSheet(Str(SampleFile()), "a.xls");
    copy = sheet;
  }
  EXPECT_EQ(copy.cells[0].text,
            "Gr\xFC\xDF"
            "e \x80");
  EXPECT_EQ(copy.formats[4], "# ### ##0.00");
}

// A small generator of other programs' records: id, body length, body.
TBytes Record(std::uint16_t id, const TBytes& body) {
  // Both words go out low byte first: id 0x0809 gives 09 08, and a body of 300 bytes would give
  // the length 2C 01. The length has 16 bits, so a body must stay below 65536 bytes.
  const TBytes header = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                         static_cast<std::uint8_t>(body.size()),
                         static_cast<std::uint8_t>(body.size() >> 8)};
  return Concat({header, body});
}
// Cell header: row - 1, column - 1 (words), XF, format, alignment bytes.
TBytes CellHeader(int row, int column, std::uint8_t xf, std::uint8_t format, std::uint8_t align) {
  // Row 2 and column 3 become 01 00 02 00. The 1 is taken off before the number is split into
  // bytes, so that row 65536 gives FF FF and still fits its word.
  return {static_cast<std::uint8_t>(row - 1),
          static_cast<std::uint8_t>((row - 1) >> 8),
          static_cast<std::uint8_t>(column - 1),
          static_cast<std::uint8_t>((column - 1) >> 8),
          xf,
          format,
          align};
}
TBytes CellRecord(std::uint16_t id, const TBytes& value, std::uint8_t xf = 0,
                  std::uint8_t format = 0, std::uint8_t align = 0) {
  // Every cell made here stands at row 2, column 3; the two differ, so a reader that swapped them
  // would be noticed. The value follows the 7 bytes of the cell header, which makes the body 7 +
  // value.size() bytes long.
  return Record(id, Concat({CellHeader(2, 3, xf, format, align), value}));
}
TBytes DoubleBytes(double value) {
  std::uint8_t out[8];
  excels::record::EncodeDouble(out, value);
  return TBytes(out, out + 8);
}
// FORMULA with cached `result` (8 bytes), no recalculation, tokens for =1+2.
TBytes Formula(const TBytes& result) {
  // After the result come the recalculation flag 00, the token length 05 and five token bytes. The
  // body has 7 + 8 + 7 = 22 bytes and the record 26, so behind the 95-byte header the next record
  // starts at byte 121, the offset that two damage cases expect.
  return CellRecord(excels::record::kFormula, Concat({result, Hex("00 05 1E 01 00 1E 02")}));
}
TBytes Special(std::uint8_t form, std::uint8_t value) {
  // Read as a double, eight bytes that end in FF FF are a NaN, which is how such a result is told
  // from a number. The first byte then gives the form: 0 for a text in the STRING record that
  // follows, 1 for a boolean, 2 for an error, 3 for an empty text. The third byte holds the
  // boolean or error value.
  return {form, 0, value, 0, 0, 0, 0xFF, 0xFF};
}
// A BOF record with version word 0 and type 0x0010, a worksheet. Unlike Header() it brings no
// FORMAT records, so a test can define its own or use format numbers that refer to none.
const TBytes kBiff2Bof = Hex("09 00 04 00 00 00 10 00");

// Each cell record of other programs, read as the one cell of a file.
struct TOtherCellCase {
  const char* name;
  // One record, or two where the text of a formula follows in a STRING record.
  TBytes records;
  TCellKind kind;
  bool formula;
  double value;  // NaN: any NaN
  std::string_view text;
  std::uint8_t xf = 0, format = 0, alignment = 0;
};

class OtherCellTest : public testing::TestWithParam<TOtherCellCase> {};

TEST_P(OtherCellTest, ReadsAsItsKindWithItsAttributes) {
  const TOtherCellCase& c = GetParam();
  const TSheet sheet = excels::ReadSheet(Str(Concat({kBiff2Bof, c.records, Eof()})), "a.xls");
  ASSERT_EQ(sheet.cells.size(), 1u);
  const excels::TCell cell = sheet.cells[0];
  EXPECT_EQ(cell.row, 2);
  EXPECT_EQ(cell.column, 3);
  EXPECT_EQ(cell.kind, c.kind);
  EXPECT_EQ(cell.formula, c.formula);
  // NaN equals nothing, not even itself, so EXPECT_EQ could not pass for it.
  if (std::isnan(c.value))
    EXPECT_TRUE(std::isnan(cell.value));
  else
    EXPECT_EQ(cell.value, c.value);
  EXPECT_EQ(cell.text, c.text);
  EXPECT_EQ(cell.xf, c.xf);
  EXPECT_EQ(cell.format, c.format);
  EXPECT_EQ(cell.alignment, c.alignment);
  std::array<std::size_t, excels::kCellKinds> kinds{}, formulas{};
  // A formula cell is counted in both arrays, under the kind of its result; a plain cell leaves
  // formulasOfKind all zero.
  kinds[static_cast<std::size_t>(c.kind)] = 1;
  formulas[static_cast<std::size_t>(c.kind)] = c.formula ? 1 : 0;
  EXPECT_EQ(sheet.cellsOfKind, kinds);
  EXPECT_EQ(sheet.formulasOfKind, formulas);
  // This covers the STRING record after a formula too: it is used up as the text of that cell and
  // must not be counted as skipped.
  EXPECT_TRUE(sheet.skippedRecords.empty());
}

using excels::record::kBlank;
using excels::record::kBoolErr;
using excels::record::kString;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only the low bits of the attribute bytes count. In the Blank case 0xC5 & 0x3F gives XF 5, 0x42 &
// 0x3F gives format 2 and 0xF3 & 0x07 gives alignment 3. The second byte of a BOOLERR value is a
// flag: 07 01 is error 7, while 01 00 is TRUE. Negative zero starts with a 0 byte like the text
// form, but it does not end in FF FF and so stays a number; as -0.0 equals 0, its sign is not
// checked.
INSTANTIATE_TEST_SUITE_P(
    Reader, OtherCellTest,
    testing::Values(
        // The attribute bytes' other bits: LookRecordTest.CellAttributes.
        TOtherCellCase{"Blank", CellRecord(kBlank, {}, 0xC5, 0x42, 0xF3), TCellKind::kBlank, false,
                       0, "", 5, 2, 3},
        TOtherCellCase{"True", CellRecord(kBoolErr, Hex("01 00")), TCellKind::kBoolean, false, 1,
                       ""},
        TOtherCellCase{"False", CellRecord(kBoolErr, Hex("00 00"), 0, 1, 1), TCellKind::kBoolean,
                       false, 0, "", 0, 1, 1},
        // Any byte but 0 is TRUE, as spreadsheet programs show it: the value says 1.
        TOtherCellCase{"TrueOfAnotherByte", CellRecord(kBoolErr, Hex("73 00")), TCellKind::kBoolean,
                       false, 1, ""},
        TOtherCellCase{"DivisionByZero", CellRecord(kBoolErr, Hex("07 01")), TCellKind::kError,
                       false, 7, ""},
        TOtherCellCase{"FormulaNumber", Formula(DoubleBytes(3)), TCellKind::kNumber, true, 3, ""},
        TOtherCellCase{"FormulaNegativeZero", Formula(DoubleBytes(-0.0)), TCellKind::kNumber, true,
                       0, ""},
        TOtherCellCase{"FormulaTrue", Formula(Special(1, 1)), TCellKind::kBoolean, true, 1, ""},
        TOtherCellCase{"FormulaTrueOfAnotherByte", Formula(Special(1, 0x73)), TCellKind::kBoolean,
                       true, 1, ""},
        TOtherCellCase{"FormulaError", Formula(Special(2, 0x2A)), TCellKind::kError, true, 0x2A,
                       ""},
        TOtherCellCase{"FormulaEmptyText", Formula(Special(3, 0)), TCellKind::kText, true, 0, ""},
        TOtherCellCase{"FormulaText",
                       Concat({Formula(Special(0, 0)), Record(kString, Hex("02 61 62"))}),
                       TCellKind::kText, true, 0, "ab"},
        // A special form no program defines is the NaN it spells.
        TOtherCellCase{"FormulaUnknownForm", Formula(Special(9, 0)), TCellKind::kNumber, true, kNaN,
                       ""}),
    [](const testing::TestParamInfo<TOtherCellCase>& info) { return info.param.name; });

// A cell refers to one of the first 64 formats (6 bits): the others are
// read past, not kept, so that a file of FORMAT records takes no memory.
TEST(Reader, KeepsOnlyTheFormatsACellCanReferTo) {
  TBytes file = kBiff2Bof;
  // Each body is the length byte 1 and one letter, running from A to Z and starting over. The cell
  // below uses index 63, the highest that 6 bits can hold, and 63 % 26 = 11 gives the letter L.
  for (int i = 0; i < 70; ++i)
    file = Concat(
        {file, Record(excels::record::kFormat, {1, static_cast<std::uint8_t>('A' + i % 26)})});
  file = Concat({file, CellRecord(kBlank, {}, 0, 63), Eof()});
  const TSheet sheet = excels::ReadSheet(Str(file), "a.xls");
  ASSERT_EQ(sheet.formats.size(), excels::kFormatIndexes);
  EXPECT_EQ(sheet.FormatOf(sheet.cells[0]), "L");  // the 64th
  // The six formats past the limit are dropped, but they are records the reader knows, so they
  // must not show up as skipped.
  EXPECT_TRUE(sheet.skippedRecords.empty());
}

// Records it does not read are skipped by their length and counted by id,
// so that a "complete" file never hides what it holds; after the EOF
// record nothing is read.
TEST(Reader, CountsTheRecordsItSkipsAndStopsAtEof) {
  const TBytes file = Concat({
      kBiff2Bof,
      Hex("31 00 05 00 C8 00 00 00 00"),                                // FONT, no name
      Hex("31 00 00 00"),                                               // FONT, empty
      Record(kString, Hex("01 41")),                                    // STRING after no formula
      Hex("44 00 02 00 40 00"),                                         // IXFE
      Hex("03 00 0F 00 02 00 00 00 00 02 03 00 00 00 00 00 00 F8 3F"),  // NUMBER 1.5, format 2
      Eof(),
      Hex("04 00 0B 00 00 00 00 00 00 00 01 03 61 62 63"),  // after EOF: not read
  });
  const TSheet sheet = excels::InspectSheet(Str(file));
  EXPECT_EQ(sheet.state, TSheetState::kComplete);
  // The BOF, two FONT, STRING, IXFE, NUMBER and EOF records. Skipped and malformed records count
  // as well; the LABEL behind the EOF record does not.
  EXPECT_EQ(sheet.records, 7u);
  // The LABEL behind the EOF record takes 4 + 11 = 15 bytes, and wholeLength stops before it.
  EXPECT_EQ(sheet.wholeLength, file.size() - 15);
  // Only the STRING record is skipped, since no formula with a text result stands before it. The
  // first FONT record is long enough to be used and appears in neither map.
  EXPECT_EQ(sheet.skippedRecords, (std::map<std::uint16_t, std::size_t>{{0x0007, 1}}));
  // Too short, or an XF index the file does not define: not used.
  EXPECT_EQ(sheet.malformedRecords,
            (std::map<std::uint16_t, std::size_t>{{0x0031, 1}, {0x0044, 1}}));
  ASSERT_EQ(sheet.cells.size(), 1u);
  EXPECT_EQ(sheet.cells[0].row, 3);
  EXPECT_EQ(sheet.cells[0].value, 1.5);
  EXPECT_EQ(sheet.cells[0].format, 2);
  // The cell keeps its format number 2, but the file has no FORMAT record, so the lookup must
  // answer with no value and not index into the empty list.
  EXPECT_EQ(sheet.FormatOf(sheet.cells[0]), std::nullopt);
}

// It takes 13 bytes, so placed right after the 95-byte header it moves the next record to byte
// 108, the offset that several damage cases name.
const TBytes kCell = Hex("02 00 09 00 00 00 00 00 00 00 03 07 00");  // INTEGER 7 at A1

// The date system and the code page: the last record of each wins, as
// in the programs that read them; without them, 1900 and Windows-1252.
TEST(Reader, ReadsTheDateSystemAndTheCodePage) {
  struct TCase {
    TBytes settings;
    bool date1904;
    std::optional<unsigned> codePage;
  };
  // The words are stored low byte first: 52 03 is 0x0352 = 850, and E3 04 is 0x04E3 = 1251. The
  // stored values 0x8000 and 0x8001 are not page numbers themselves and are mapped to 10000 and
  // 1252. The third case turns the 1904 system on and then off again, so the later record has to
  // win.
  const TCase cases[] = {
      {{}, false, std::nullopt},
      {Hex("22 00 02 00 01 00"), true, std::nullopt},
      {Hex("22 00 02 00 01 00 22 00 02 00 00 00"), false, std::nullopt},
      {Hex("42 00 02 00 52 03"), false, 850},
      {Hex("42 00 02 00 00 80"), false, 10000},  // Mac Roman
      {Hex("42 00 02 00 01 80"), false, 1252},
      {Hex("42 00 02 00 E3 04 22 00 02 00 01 00"), true, 1251},
  };
  for (const TCase& c : cases) {
    struct TSettings : excels::TSheetVisitor {
      // The visitor gets the mapped number, the same one as in the summary. Without a CODEPAGE
      // record the call does not come, and `seen` stays empty.
      void CodePage(unsigned codePage) override { seen = codePage; }
      std::optional<unsigned> seen;
    } visitor;
    const std::string file = Str(Concat({Header(), c.settings, kCell, Eof()}));
    const excels::TSheetSummary sheet = excels::WalkSheet(file, file.size(), visitor);
    EXPECT_EQ(sheet.state, TSheetState::kComplete);
    EXPECT_EQ(sheet.date1904, c.date1904);
    EXPECT_EQ(sheet.codePage, c.codePage);
    EXPECT_EQ(visitor.seen, c.codePage);
    // The default of 1252 is filled in only by TextCodePage. The codePage field stays empty, so a
    // caller can still tell a file that names 1252 from one that names no page.
    EXPECT_EQ(sheet.TextCodePage(), c.codePage.value_or(1252));
    EXPECT_TRUE(sheet.skippedRecords.empty());
  }
}

// Skipped records are named in words, an id only where no description
// names its kind.
TEST(Reader, NamesTheRecordsItSkipsInWords) {
  // Counts of 1 and above 1 both appear because the words change with them, as in "1 cell note"
  // and "2 cell notes". A STRING record has a name but no description, and an id without either is
  // shown as four hex digits. Of these kinds only INDEX and BACKUP are expected to hold nothing to
  // carry.
  const struct {
    std::uint16_t id;
    std::size_t count;
    const char* text;
    bool nothingToCarry;
  } cases[] = {
      {0x001C, 1, "1 cell note (NOTE)", false},
      {0x001C, 2, "2 cell notes (NOTE)", false},
      {0x0031, 3, "3 fonts (FONT)", false},
      {0x000B, 1, "1 index of the rows (INDEX)", true},
      {0x0040, 1, "1 backup setting (BACKUP)", true},
      {excels::record::kString, 1, "1 STRING record", false},
      {0x00FF, 1, "1 record of id 0x00FF", false},
      {0x1234, 2, "2 records of id 0x1234", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excels::SkippedRecordsText(c.id, c.count), c.text);
    EXPECT_EQ(excels::HoldsNothingToCarry(c.id), c.nothingToCarry) << c.text;
  }
}

// A walk hands on what it reads in file order, the cells only to a visitor
// that wants them; its summary is that of the sheet.
TEST(Reader, WalkHandsOnCellsWidthsAndFormatsInFileOrder) {
  struct TRecorder : excels::TSheetVisitor {
    explicit TRecorder(bool cells) : cells(cells) {}
    // The walk asks this before it hands on cells. Cell() itself records whatever it is given, so
    // a cell sent to the visitor that declined them would show up in the count.
    bool WantsCells() const override { return cells; }
    void Cell(const excels::TCell& cell) override {
      seen.push_back("cell " + std::to_string(cell.row) + "," + std::to_string(cell.column));
    }
    void ColWidth(const excels::TColWidth& width) override {
      seen.push_back("width " + std::to_string(width.firstColumn));
    }
    void Format(std::string_view format) override {
      seen.push_back("format " + std::string(format));
    }
    bool cells;
    std::vector<std::string> seen;
  };
  const std::string file = Str(SampleFile());
  TRecorder all(true), counting(false);
  const excels::TSheetSummary summary = excels::WalkSheet(file, file.size(), all);
  excels::WalkSheet(file, file.size(), counting);
  EXPECT_EQ(all.seen,
            (std::vector<std::string>{"format General", "format 0", "format 0.00",
                                      "format # ### ##0", "format # ### ##0.00",
                                      "format yyyy/mm/dd", "cell 1,1", "cell 2,3", "cell 65536,256",
                                      "cell 4,1", "cell 5,2", "width 1", "width 256", "cell 1,1"}));
  // The full walk gives 14 entries: six formats, six cells and two widths. Without the cells 8
  // remain. The repeated cell counts twice, because a walk hands on each cell record and does not
  // look for duplicates.
  EXPECT_EQ(counting.seen.size(), all.seen.size() - 6);
  const TSheet sheet = excels::InspectSheet(file);
  EXPECT_EQ(summary.cellsOfKind, sheet.cellsOfKind);
  EXPECT_EQ(summary.records, sheet.records);
  EXPECT_EQ(summary.state, TSheetState::kComplete);
}

struct TDamageCase {
  const char* name;
  TBytes file;
  TSheetState state;
  // The start of the record at fault, or the end of the file where the EOF record is lacking. For
  // a formula whose text is not there it is the record found in place of the STRING, at byte 121,
  // and not the formula at byte 95.
  std::size_t offset;
  // Without a file name: ReadSheet puts the name it was given and a colon before it.
  std::string problem;
  std::size_t cells;  // read before the problem
};

class DamageTest : public testing::TestWithParam<TDamageCase> {};

TEST_P(DamageTest, StopsAtTheFirstProblemAndNamesIt) {
  const TDamageCase& c = GetParam();
  // InspectSheet reports the problem and keeps the cells read before it, while ReadSheet below
  // throws for the same bytes. Both have to give the same words.
  const TSheet sheet = excels::InspectSheet(Str(c.file));
  EXPECT_EQ(sheet.state, c.state);
  EXPECT_EQ(sheet.problem, c.problem);
  EXPECT_EQ(sheet.problemOffset, c.offset);
  EXPECT_EQ(sheet.cells.size(), c.cells);
  // The part counted as whole must not reach past the problem, or damaged bytes would pass for
  // good ones.
  EXPECT_LE(sheet.wholeLength, c.offset);

  try {
    excels::ReadSheet(Str(c.file), "Demo.XLS");
    FAIL() << "not refused";
  } catch (const platform::EReadError& e) {
    EXPECT_EQ(e.what(), "Demo.XLS: " + c.problem);
  }
}

// The offsets follow from the 95-byte header and the 13-byte kCell: 95 for a record right after
// the header, 108 after one cell. The sizes needed start with the 7 bytes of a cell header: NUMBER
// 7 + 8 = 15, FORMULA 7 + 8 + 2 = 17, LABEL 8 until its length byte is there, then 7 + 1 + 5 = 13
// for a length of 5. ShortFirstRecord shows that the id is checked before the length. NoEof alone
// is kUnterminated, and Encrypted alone is kForeign.
INSTANTIATE_TEST_SUITE_P(
    Reader, DamageTest,
    testing::Values(
        TDamageCase{"Empty", {}, TSheetState::kDamaged, 0, "the file is empty", 0},
        TDamageCase{"HalfARecordHeader", Hex("09 08"), TSheetState::kDamaged, 0,
                    "the record at byte 0 runs past the end of the file (2 bytes left)", 0},
        TDamageCase{
            "NoBof", Concat({kCell, Eof()}), TSheetState::kDamaged, 0,
            "the file does not start with a BOF record (the record at byte 0 has id 0x0002)", 0},
        TDamageCase{"BofOfAChart", Hex("09 08 06 00 00 00 20 00 00 00 0A 00 00 00"),
                    TSheetState::kDamaged, 0,
                    "the BOF record at byte 0 is not a worksheet's (type 0x0020)", 0},
        TDamageCase{
            "ShortFirstRecord", Hex("04 00 02 00 00 00 0A 00 00 00"), TSheetState::kDamaged, 0,
            "the file does not start with a BOF record (the record at byte 0 has id 0x0004)", 0},
        TDamageCase{"BofTooShort", Hex("09 00 02 00 00 00 0A 00 00 00"), TSheetState::kDamaged, 0,
                    "the BOF record at byte 0 is too short: its body has 2 bytes, it needs 4", 0},
        TDamageCase{"NoEof", Concat({Header(), kCell}), TSheetState::kUnterminated, 108,
                    "the file ends at byte 108 without an EOF record", 1},
        TDamageCase{"TornCell", Concat({Header(), kCell, Hex("03 00 0F 00 00 00")}),
                    TSheetState::kDamaged, 108,
                    "the record at byte 108 runs past the end of the file (6 bytes left)", 1},
        TDamageCase{"TornEof", Concat({Header(), kCell, Hex("0A 00 00")}), TSheetState::kDamaged,
                    108, "the record at byte 108 runs past the end of the file (3 bytes left)", 1},
        TDamageCase{"OneByteLeft", Concat({Header(), Hex("0A")}), TSheetState::kDamaged, 95,
                    "the record at byte 95 runs past the end of the file (1 byte left)", 0},
        TDamageCase{"LabelLongerThanItsBody",
                    Concat({Header(), Hex("04 00 09 00 00 00 00 00 00 00 01 05 61"), Eof()}),
                    TSheetState::kDamaged, 95,
                    "the LABEL record at byte 95 is too short: its body has 9 bytes, it needs 13",
                    0},
        TDamageCase{"IntegerWithoutValue",
                    Concat({Header(), kCell, Hex("02 00 07 00 00 00 00 00 00 00 03"), Eof()}),
                    TSheetState::kDamaged, 108,
                    "the INTEGER record at byte 108 is too short: its body has 7 bytes, it needs 9",
                    1},
        TDamageCase{
            "ShortNumber", Concat({Header(), Hex("03 00 08 00 00 00 00 00 00 04 03 00"), Eof()}),
            TSheetState::kDamaged, 95,
            "the NUMBER record at byte 95 is too short: its body has 8 bytes, it needs 15", 0},
        TDamageCase{"ShortColWidth", Concat({Header(), Hex("24 00 02 00 00 00"), Eof()}),
                    TSheetState::kDamaged, 95,
                    "the COLWIDTH record at byte 95 is too short: its body has 2 bytes, it needs 4",
                    0},
        TDamageCase{
            "LabelCutBeforeItsLength", Concat({Header(), Hex("04 00 05 00 00 00 00 00 00"), Eof()}),
            TSheetState::kDamaged, 95,
            "the LABEL record at byte 95 is too short: its body has 5 bytes, it needs 8", 0},
        TDamageCase{
            "EmptyFormat", Concat({Header(), Hex("1E 00 00 00"), Eof()}), TSheetState::kDamaged, 95,
            "the FORMAT record at byte 95 is too short: its body has 0 bytes, it needs 1", 0},
        TDamageCase{"FormulaTextWithoutString",
                    Concat({Header(), Formula(Special(0, 0)), kCell, Eof()}), TSheetState::kDamaged,
                    121,
                    "the FORMULA record at byte 95 has a text result but no STRING record after it "
                    "(the record at byte 121 has id 0x0002)",
                    0},
        TDamageCase{"FormulaTextThenEof", Concat({Header(), Formula(Special(0, 0)), Eof()}),
                    TSheetState::kDamaged, 121,
                    "the FORMULA record at byte 95 has a text result but no STRING record after it "
                    "(the record at byte 121 has id 0x000A)",
                    0},
        TDamageCase{
            "FormulaWithoutTokens",
            Concat({Header(), CellRecord(excels::record::kFormula, TBytes(9, 0)), Eof()}),
            TSheetState::kDamaged, 95,
            "the FORMULA record at byte 95 is too short: its body has 16 bytes, it needs 17", 0},
        TDamageCase{
            "BoolErrWithoutFlag", Concat({Header(), CellRecord(kBoolErr, Hex("01")), Eof()}),
            TSheetState::kDamaged, 95,
            "the BOOLERR record at byte 95 is too short: its body has 8 bytes, it needs 9", 0},
        TDamageCase{"ShortCodePage", Concat({Header(), Hex("42 00 01 00 52"), Eof()}),
                    TSheetState::kDamaged, 95,
                    "the CODEPAGE record at byte 95 is too short: its body has 1 bytes, it needs 2",
                    0},
        TDamageCase{"Short1904", Concat({Header(), Hex("22 00 00 00"), Eof()}),
                    TSheetState::kDamaged, 95,
                    "the 1904 record at byte 95 is too short: its body has 0 bytes, it needs 2", 0},
        // Nothing after it is read: the cells are encrypted.
        TDamageCase{"Encrypted", Concat({Header(), Hex("2F 00 04 00 34 12 CD AB"), kCell, Eof()}),
                    TSheetState::kForeign, 95,
                    "the file is encrypted (the FILEPASS record at byte 95), which this reader "
                    "does not read",
                    0},
        TDamageCase{"FormatLongerThanItsBody", Concat({Header(), Hex("1E 00 02 00 05 30"), Eof()}),
                    TSheetState::kDamaged, 95,
                    "the FORMAT record at byte 95 is too short: its body has 2 bytes, it needs 6",
                    0}),
    [](const testing::TestParamInfo<TDamageCase>& info) { return info.param.name; });

// Files of other formats and other versions of the record layout: named
// from their first bytes, whatever lengths those would claim.
struct TForeignCase {
  const char* name;
  TBytes file;
  std::string is;  // what the problem says the file is
};

class ForeignTest : public testing::TestWithParam<TForeignCase> {};

TEST_P(ForeignTest, NamesWhatTheFileIs) {
  const TForeignCase& c = GetParam();
  const std::string problem = "the file is " + c.is + ", which this reader does not read";
  const TSheet sheet = excels::InspectSheet(Str(c.file));
  EXPECT_EQ(sheet.state, TSheetState::kForeign);
  EXPECT_EQ(sheet.problem, problem);
  // The file is judged as a whole by its beginning, so the problem lies at byte 0 and no record is
  // counted, not even the BOF record that the BIFF cases begin with.
  EXPECT_EQ(sheet.problemOffset, 0u);
  EXPECT_EQ(sheet.records, 0u);
  EXPECT_TRUE(sheet.cells.empty());
  try {
    excels::ReadSheet(Str(c.file), "a.xls");
    FAIL() << "not refused";
  } catch (const platform::EReadError& e) {
    EXPECT_EQ(e.what(), "a.xls: " + problem);
  }
}

TBytes Text(std::string_view text) { return TBytes(text.begin(), text.end()); }

// A BOF record of id 0x0809 with `version`, as the later layouts begin.
TBytes BofOfVersion(const char* version) {
  // `version` is hex text with the low byte first: "00 05" is 0x0500 and "00 06" is 0x0600. The
  // BIFF5 and BIFF8 cases share the id 0x0809, so only this word tells them apart, whereas BIFF3
  // and BIFF4 are known by their ids 0x0209 and 0x0409.
  return Concat({Hex("09 08 10 00"), Hex(version), Hex("05 00 00 00 00 00 00 00 00 00 00 00")});
}

// A compound document of 512-byte sectors whose directory (sector 0) holds
// the root entry and the stream `stream`.
TBytes CompoundDocument(std::string_view stream) {
  // The header block, sector 0 and one more sector, 1536 bytes in all and zero wherever nothing is
  // set below. Sector n starts at byte (n + 1) * 512, so the directory in sector 0 lies at byte
  // 512.
  TBytes file(std::size_t{3} * 512, 0);
  const TBytes magic = Hex("D0 CF 11 E0 A1 B1 1A E1");
  std::copy(magic.begin(), magic.end(), file.begin());
  file[30] = 9;  // sectors of 2^9 bytes
  file[48] = 0;  // directory in sector 0, after the header
  // Fills the directory entry that starts at `at`. The name is UTF-16, its high bytes left at
  // zero; byte 64 holds its length in bytes with the closing zero, and byte 66 the type. "Book"
  // gives 2 * (4 + 1) = 10.
  const auto entry = [&](std::size_t at, std::string_view name, std::uint8_t type) {
    for (std::size_t i = 0; i < name.size(); ++i) file[at + 2 * i] = name[i];
    file[at + 64] = static_cast<std::uint8_t>(2 * (name.size() + 1));
    file[at + 66] = type;
  };
  // Type 5 is the root entry and type 2 a stream, and entries lie 128 bytes apart. The files made
  // here differ only in the second entry, so the reader must find the kind of document in the
  // directory and not in the magic bytes.
  entry(512, "Root Entry", 5);
  entry(512 + 128, stream, 2);
  return file;
}

// A zip entry, stored: signature, version 10, flags, method, time, date,
// CRC, compressed size, size, name length, extra length, name, data.
TBytes ZipEntry(std::string_view name, std::string_view data) {
  // Just the low byte of each length is filled in, so data and name must both stay below 256
  // bytes; the longest type used here has 46. The entry is stored, so compressed and plain size
  // are the same. The 12 zeros cover flags, method, time, date and CRC, so the CRC does not match
  // the data. The name starts at byte 30 of the entry.
  const auto size = static_cast<std::uint8_t>(data.size());
  return Concat({Text("PK"), Hex("03 04 0A 00"), TBytes(12, 0),
                 TBytes{size, 0, 0, 0, size, 0, 0, 0},
                 TBytes{static_cast<std::uint8_t>(name.size()), 0, 0, 0}, Text(name), Text(data)});
}

// A zip archive whose first entry is the uncompressed `mimetype`.
TBytes ZipWithMimetype(std::string_view type) { return ZipEntry("mimetype", type); }

// A zip's entries, then its central directory's signature.
TBytes Zip(std::initializer_list<TBytes> entries) {
  // A walk from entry to entry ends here, because 01 02 stands where another entry would have 03
  // 04. The directory itself is not written out, so the names have to come from the entries' own
  // headers.
  return Concat({Concat(entries), Text("PK"), Hex("01 02")});
}

// A dBASE III table of one character field and no rows.
TBytes DBaseTable() {
  // The row count is zero. The header length 0x0041 = 65 is made of 32 bytes of file header, 32
  // for the one field and the closing 0D. The row length 0x000B = 11 is a deletion mark and 10
  // characters.
  TBytes file = Hex("03 7C 05 11 00 00 00 00 41 00 0B 00");
  file.resize(32, 0);
  // A field descriptor of 32 bytes: the name padded to 11, the type C at byte 11 and the width 10
  // at byte 16. The type is appended, so the first resize has to come before it and the second
  // after it.
  TBytes field = Text("NAME");
  field.resize(11, 0);
  field.push_back('C');
  field.resize(32, 0);
  field[16] = 10;
  return Concat({file, field, Hex("0D 1A")});
}

// A Visual FoxPro table: a dBASE header whose 0x0D is followed by a
// 263-byte backlink.
TBytes FoxProTable() {
  TBytes file = DBaseTable();
  file[0] = 0x30;
  // The header now includes the backlink but not the end-of-file mark: 66 - 1 + 263 = 328 =
  // 0x0148, stored as 48 01. This is worked out before pop_back, while size() still counts the
  // mark.
  file[8] = static_cast<std::uint8_t>(file.size() - 1 + 263);
  file[9] = static_cast<std::uint8_t>((file.size() - 1 + 263) >> 8);
  file.pop_back();  // the end-of-file mark comes after the backlink
  // Grows the 65 bytes left to 328, the length that the header claims.
  file.resize(file.size() + 263, 0);
  return file;
}

// A bare signature gets the common answer: a compound document without a usable directory counts
// as Excel 97-2003, and a zip archive without telling entries as Excel 2007 and later. Four of the
// eight magic bytes are enough for the first. Both Office Open XML cases hold [Content_Types].xml,
// so xl/ or word/ in the other entry has to decide. An OpenDocument file is known by its mimetype
// entry, even when that is not the first.
INSTANTIATE_TEST_SUITE_P(
    Reader, ForeignTest,
    testing::Values(
        TForeignCase{"Excel97Workbook", Concat({Hex("D0 CF 11 E0 A1 B1 1A E1"), TBytes(504, 0)}),
                     "a compound document, the format of Excel 97-2003 workbooks"},
        TForeignCase{"CutCompoundDocument", Hex("D0 CF 11 E0"),
                     "a compound document, the format of Excel 97-2003 workbooks"},
        TForeignCase{"Xlsx", Concat({Text("PK"), Hex("03 04 14 00 06 00"), TBytes(30, 0)}),
                     "a zip archive, the format of Excel 2007 and later workbooks"},
        TForeignCase{"EmptyZip", Concat({Text("PK"), Hex("05 06"), TBytes(18, 0)}),
                     "a zip archive, the format of Excel 2007 and later workbooks"},
        TForeignCase{"Csv",
                     Text("Name;Amount\r\n\"Gr\xFC\xDF"
                          "e\";12,5\r\n"),
                     "text (CSV or the like)"},
        TForeignCase{"OneLetter", Text("a"), "text (CSV or the like)"},
        TForeignCase{"Biff3", Hex("09 02 06 00 00 00 10 00 00 00 0A 00 00 00"),
                     "in the BIFF3 record layout of Excel 3.0"},
        TForeignCase{"Biff4", Hex("09 04 06 00 00 00 10 00 00 00 0A 00 00 00"),
                     "in the BIFF4 record layout of Excel 4.0"},
        TForeignCase{"Biff5", BofOfVersion("00 05"), "in the BIFF5 record layout of Excel 5.0/95"},
        TForeignCase{"Biff8", BofOfVersion("00 06"), "in the BIFF8 record layout of Excel 97-2003"},
        TForeignCase{"OtherBofVersion", BofOfVersion("00 02"),
                     "in a record layout of BOF version 0x0200"},
        TForeignCase{"Excel5Workbook", CompoundDocument("Book"),
                     "a compound document, the format of Excel 5.0/95 workbooks"},
        TForeignCase{"Excel97WorkbookByItsStream", CompoundDocument("Workbook"),
                     "a compound document, the format of Excel 97-2003 workbooks"},
        TForeignCase{"WordDocument", CompoundDocument("WordDocument"),
                     "a compound document without a workbook (a file of another Office program)"},
        TForeignCase{"Ods", ZipWithMimetype("application/vnd.oasis.opendocument.spreadsheet"),
                     "a zip archive, the OpenDocument format of LibreOffice spreadsheets (.ods)"},
        TForeignCase{"Odt", ZipWithMimetype("application/vnd.oasis.opendocument.text"),
                     "a zip archive, an OpenDocument file but no spreadsheet"},
        TForeignCase{"Utf16LittleEndian", Hex("FF FE 61 00 3B 00 62 00"),
                     "UTF-16 text (CSV or the like)"},
        TForeignCase{"Utf16BigEndian", Hex("FE FF 00 61 00 3B 00 62"),
                     "UTF-16 text (CSV or the like)"},
        TForeignCase{"Lotus123Wk1", Hex("00 00 02 00 06 04 06 00 08 00 00 00 00 00"),
                     "a Lotus 1-2-3 worksheet (.wk1)"},
        TForeignCase{"Lotus123Wk3", Concat({Hex("00 00 1A 00 00 10 04 00"), TBytes(24, 0)}),
                     "a Lotus 1-2-3 worksheet (.wk3)"},
        TForeignCase{"DBase", DBaseTable(), "a dBASE table (.dbf)"},
        TForeignCase{"VisualFoxPro", FoxProTable(),
                     "a Visual FoxPro table, of the dBASE family (.dbf)"},
        TForeignCase{"OdsWithMimetypeNotFirst",
                     Zip({ZipEntry("content.xml", "<x/>"),
                          ZipEntry("mimetype", "application/vnd.oasis.opendocument.spreadsheet")}),
                     "a zip archive, the OpenDocument format of LibreOffice spreadsheets (.ods)"},
        TForeignCase{"XlsxByItsEntries",
                     Zip({ZipEntry("[Content_Types].xml", "<Types/>"),
                          ZipEntry("xl/workbook.xml", "<workbook/>")}),
                     "a zip archive, the format of Excel 2007 and later workbooks"},
        TForeignCase{"Docx",
                     Zip({ZipEntry("[Content_Types].xml", "<Types/>"),
                          ZipEntry("word/document.xml", "<document/>")}),
                     "a zip archive, an Office Open XML file but no spreadsheet"}),
    [](const testing::TestParamInfo<TForeignCase>& info) { return info.param.name; });

class ReaderFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process share the name, and each starts with a fresh directory because TearDown removes the
    // last one with its files.
    dir_ = std::filesystem::temp_directory_path() / ("xls-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ReaderFileTest, ReadsAFileFromDisk) {
  const std::string path = Path("a.xls");
  // Made without a factory, so the records go to a real file, which ReadXlsFile then opens by its
  // path.
  excels::TXlsFile xls;
  xls.Open(path);
  xls.WriteString(1, 1, excels::taLeftJustify, "edInp");
  // Has to come before the read: without the EOF record ReadXlsFile would refuse the file.
  xls.Close();
  const TSheet sheet = excels::ReadXlsFile(path);
  ASSERT_EQ(sheet.cells.size(), 1u);
  EXPECT_EQ(sheet.cells[0].text, "edInp");
}

// A file of many pages read from disk reads as the same bytes in memory.
TEST_F(ReaderFileTest, ReadsALargeFileAsInMemory) {
  const std::string path = Path("big.xls");
  excels::TXlsFile xls;
  xls.SetBulkMode(true);
  xls.Open(path);
  // The 60000 calls leave 50000 cells and 10000 column widths, as the counts below expect.
  for (int i = 0; i < 60000; ++i) testing_support::WriteMixedCell(xls, i);
  xls.Close();
  const TSheet fromFile = excels::ReadXlsFile(path);
  std::ifstream in(path, std::ios::binary);
  // Reads the bytes without the reader's own file code, so the two results come by different ways.
  // The extra parentheses keep the line from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TSheet inMemory = excels::ReadSheet(bytes, path);
  ASSERT_GT(bytes.size(), 4 * 256 * 1024u);  // many blocks of the walk
  EXPECT_EQ(fromFile.fileSize, bytes.size());
  EXPECT_EQ(fromFile.records, inMemory.records);
  EXPECT_EQ(fromFile.colWidths.size(), 10000u);
  EXPECT_EQ(fromFile.formats, inMemory.formats);
  ASSERT_EQ(fromFile.cells.size(), 50000u);
  for (std::size_t i = 0; i < fromFile.cells.size(); ++i) {
    const excels::TCell a = fromFile.cells[i], b = inMemory.cells[i];
    // One assertion for all the fields, which ends the test at the first cell that differs and
    // names its index, so a shift in the data does not give thousands of failures.
    ASSERT_TRUE(a.row == b.row && a.column == b.column && a.kind == b.kind && a.value == b.value &&
                a.text == b.text)
        << i;
  }
}

// A file above the limit (a disk image given by mistake) is refused from
// its size and first bytes; only those are read. Sparse: it takes no room.
TEST_F(ReaderFileTest, RefusesAFileAboveTheLimitUnread) {
  const std::string path = Path("disk.img");
  // 5 * 2^30 = 5368709120 bytes, above the limit of 2^32 - 1 = 4294967295.
  const std::size_t size = std::size_t{5} << 30;
  // Both files have the same size and get different answers. A known signature goes before the
  // size check, so a large zip archive is still named for what it is, and only a file that is not
  // recognized is called too large.
  const struct {
    const char* head;
    TSheetState state;
    std::string problem;
  } cases[] = {
      {"", TSheetState::kDamaged, "the file is too large (5368709120 bytes; at most 4294967295)"},
      {"PK\x03\x04", TSheetState::kForeign,
       "the file is a zip archive, the format of Excel 2007 and later workbooks, which this "
       "reader does not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(c.head, out);
    // Closed before the file is resized, so that the buffered first bytes are on disk by then.
    // resize_file fills the rest with zeros, so the case with an empty head is all zeros.
    ASSERT_EQ(std::fclose(out), 0);
    std::filesystem::resize_file(path, size);
    const TSheet sheet = excels::InspectXlsFile(path);
    EXPECT_EQ(sheet.state, c.state);
    EXPECT_EQ(sheet.problem, c.problem);
    EXPECT_EQ(sheet.fileSize, size);
    std::filesystem::remove(path);
  }
}

TEST_F(ReaderFileTest, RefusesAnUnterminatedFileByName) {
  const std::string path = Path("Demo.XLS");
  // Put together by hand, because a writer adds the EOF record when it is closed or destroyed. The
  // 95 + 13 bytes give the 108 in the message.
  const TBytes file = Concat({Header(), kCell});
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  ASSERT_EQ(std::fclose(out), 0);
  try {
    excels::ReadXlsFile(path);
    FAIL();
  } catch (const platform::EReadError& e) {
    EXPECT_EQ(e.what(), path + ": the file ends at byte 108 without an EOF record");
  }
  // The same file is not refused here: InspectXlsFile does not throw, and the cell before the
  // missing EOF record can still be used.
  EXPECT_EQ(excels::InspectXlsFile(path).cells.size(), 1u);
}

}  // namespace
