// The reader: files of the writer read back, other programs' records
// skipped, and every kind of damage refused with its place in the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "ExpectedBytes.h"
#include "MixedCells.h"
#include "excels/Excels.h"
#include "excels/XlsReader.h"
#include "platform/Errors.h"

namespace {

using excels::TCellKind;
using excels::TSheet;
using excels::TSheetState;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::Eof;
using testing_support::Header;
using testing_support::Hex;

std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One cell of each kind, both widths, a duplicate cell: what the window's
// users write.
Bytes SampleFile() {
  testing_support::MemoryDisk disk;
  excels::TXlsFile xls(disk.Factory());
  xls.Open("a.xls");
  xls.WriteString(1, 1, excels::taCenter,
                  "Gr\xFC\xDF"
                  "e \x80");
  xls.WriteInteger(2, 3, 1234);
  xls.WriteInteger(65536, 256, excels::taLeftJustify, 70000);
  xls.WriteNumber(4, 1, 0.1L);
  xls.WriteDate(5, 2, 45306.0);
  xls.SetColWidth(1, 20);
  xls.SetColWidth(256, 0);
  xls.WriteString(1, 1, static_cast<excels::TAlignment>(7), "");
  xls.Close();
  return disk.File("a.xls");
}

TEST(Reader, ReadsBackWhatTheWriterWrote) {
  const Bytes file = SampleFile();
  const TSheet sheet = excels::ReadSheet(Str(file), "a.xls");
  EXPECT_EQ(sheet.state, TSheetState::kComplete);
  EXPECT_EQ(sheet.records, 8u + 8u + 1u);
  EXPECT_EQ(sheet.wholeLength, file.size());
  EXPECT_TRUE(sheet.problem.empty());
  EXPECT_EQ(sheet.formats, (std::vector<std::string_view>{"General", "0", "0.00", "# ### ##0",
                                                          "# ### ##0.00", "yyyy/mm/dd"}));

  struct Expected {
    std::int32_t row, column;
    TCellKind kind;
    std::uint8_t format, alignment;
    double value;
    std::string_view text;
  };
  const Expected expected[] = {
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
  EXPECT_EQ(sheet.FormatOf(sheet.cells[4]), "yyyy/mm/dd");

  ASSERT_EQ(sheet.colWidths.size(), 2u);
  EXPECT_EQ(sheet.colWidths[0].firstColumn, 1);
  EXPECT_EQ(sheet.colWidths[0].lastColumn, 1);
  EXPECT_EQ(sheet.colWidths[0].width, 20 * 255 + 225);
  EXPECT_EQ(sheet.colWidths[1].firstColumn, 256);
  EXPECT_EQ(sheet.colWidths[1].width, 225);
}

TEST(Reader, CellAtGivesTheLastCellWrittenThere) {
  const TSheet sheet = excels::ReadSheet(Str(SampleFile()), "a.xls");
  ASSERT_TRUE(sheet.CellAt(1, 1));
  EXPECT_EQ(sheet.CellAt(1, 1)->text, "");
  EXPECT_EQ(sheet.CellAt(1, 1)->alignment, excels::kAlignGeneral);
  EXPECT_EQ(sheet.CellAt(2, 3)->value, 1234);
  EXPECT_FALSE(sheet.CellAt(3, 2));
}

TEST(Reader, CellsCopyIntoContainersAndAlgorithms) {
  const TSheet sheet = excels::ReadSheet(Str(SampleFile()), "a.xls");
  const std::vector<excels::TCell> cells(sheet.cells.begin(), sheet.cells.end());
  ASSERT_EQ(cells.size(), sheet.cells.size());
  EXPECT_EQ(cells[2].value, 70000);
  static_assert(std::input_iterator<excels::TCells::iterator>);
}

TEST(Reader, CopiesOfASheetKeepTheirTexts) {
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

// Files of other programs: BIFF2's own BOF, records this writer never
// writes (FONT, XF, BLANK, FORMULA with its STRING), and no FORMAT records.
TEST(Reader, SkipsRecordsItDoesNotUseAndStopsAtEof) {
  const Bytes file = Concat({
      Hex("09 00 04 00 00 00 10 00"),                                   // BOF, BIFF2
      Hex("31 00 05 00 C8 00 00 00 00"),                                // FONT (shortened)
      Hex("01 00 07 00 00 00 00 00 00 00 00"),                          // BLANK
      Hex("06 00 0B 00 00 00 01 00 00 00 00 01 02 03 04"),              // FORMULA (cut-down)
      Hex("07 00 02 00 01 41"),                                         // STRING
      Hex("03 00 0F 00 02 00 00 00 00 02 03 00 00 00 00 00 00 F8 3F"),  // NUMBER 1.5, format 2
      Eof(),
      Hex("04 00 0B 00 00 00 00 00 00 00 01 03 61 62 63"),  // after EOF: not read
  });
  const TSheet sheet = excels::InspectSheet(Str(file));
  EXPECT_EQ(sheet.state, TSheetState::kComplete);
  EXPECT_EQ(sheet.records, 7u);
  EXPECT_EQ(sheet.wholeLength, file.size() - 15);
  ASSERT_EQ(sheet.cells.size(), 1u);
  EXPECT_EQ(sheet.cells[0].row, 3);
  EXPECT_EQ(sheet.cells[0].value, 1.5);
  EXPECT_EQ(sheet.cells[0].format, 2);
  EXPECT_EQ(sheet.FormatOf(sheet.cells[0]), std::nullopt);
}

struct DamageCase {
  const char* name;
  Bytes file;
  TSheetState state;
  std::size_t offset;
  std::string problem;
  std::size_t cells;  // read before the problem
};

class Damage : public testing::TestWithParam<DamageCase> {};

TEST_P(Damage, StopsAtTheFirstProblemAndNamesIt) {
  const DamageCase& c = GetParam();
  const TSheet sheet = excels::InspectSheet(Str(c.file));
  EXPECT_EQ(sheet.state, c.state);
  EXPECT_EQ(sheet.problem, c.problem);
  EXPECT_EQ(sheet.problemOffset, c.offset);
  EXPECT_EQ(sheet.cells.size(), c.cells);
  EXPECT_LE(sheet.wholeLength, c.offset);

  try {
    excels::ReadSheet(Str(c.file), "Demo.XLS");
    FAIL() << "not refused";
  } catch (const platform::EReadError& e) {
    EXPECT_EQ(e.what(), "Demo.XLS: " + c.problem);
  }
}

const Bytes kCell = Hex("02 00 09 00 00 00 00 00 00 00 03 07 00");  // INTEGER 7 at A1

INSTANTIATE_TEST_SUITE_P(
    Reader, Damage,
    testing::Values(
        DamageCase{"Empty", {}, TSheetState::kDamaged, 0, "the file is empty", 0},
        DamageCase{"HalfARecordHeader", Hex("09 08"), TSheetState::kDamaged, 0,
                   "the record at byte 0 runs past the end of the file (2 bytes left)", 0},
        DamageCase{"NoBof", Concat({kCell, Eof()}), TSheetState::kDamaged, 0,
                   "the file does not start with a BOF record (the record at byte 0 has id 0x0002)",
                   0},
        DamageCase{"BofOfAChart", Hex("09 08 06 00 00 00 20 00 00 00 0A 00 00 00"),
                   TSheetState::kDamaged, 0,
                   "the BOF record at byte 0 is not a worksheet's (type 0x0020)", 0},
        DamageCase{
            "ShortFirstRecord", Hex("04 00 02 00 00 00 0A 00 00 00"), TSheetState::kDamaged, 0,
            "the file does not start with a BOF record (the record at byte 0 has id 0x0004)", 0},
        DamageCase{"BofTooShort", Hex("09 00 02 00 00 00 0A 00 00 00"), TSheetState::kDamaged, 0,
                   "the BOF record at byte 0 is too short: its body has 2 bytes, it needs 4", 0},
        DamageCase{"NoEof", Concat({Header(), kCell}), TSheetState::kUnterminated, 108,
                   "the file ends at byte 108 without an EOF record", 1},
        DamageCase{"TornCell", Concat({Header(), kCell, Hex("03 00 0F 00 00 00")}),
                   TSheetState::kDamaged, 108,
                   "the record at byte 108 runs past the end of the file (6 bytes left)", 1},
        DamageCase{"TornEof", Concat({Header(), kCell, Hex("0A 00 00")}), TSheetState::kDamaged,
                   108, "the record at byte 108 runs past the end of the file (3 bytes left)", 1},
        DamageCase{"OneByteLeft", Concat({Header(), Hex("0A")}), TSheetState::kDamaged, 95,
                   "the record at byte 95 runs past the end of the file (1 byte left)", 0},
        DamageCase{"LabelLongerThanItsBody",
                   Concat({Header(), Hex("04 00 09 00 00 00 00 00 00 00 01 05 61"), Eof()}),
                   TSheetState::kDamaged, 95,
                   "the LABEL record at byte 95 is too short: its body has 9 bytes, it needs 13",
                   0},
        DamageCase{"IntegerWithoutValue",
                   Concat({Header(), kCell, Hex("02 00 07 00 00 00 00 00 00 00 03"), Eof()}),
                   TSheetState::kDamaged, 108,
                   "the INTEGER record at byte 108 is too short: its body has 7 bytes, it needs 9",
                   1},
        DamageCase{
            "ShortNumber", Concat({Header(), Hex("03 00 08 00 00 00 00 00 00 04 03 00"), Eof()}),
            TSheetState::kDamaged, 95,
            "the NUMBER record at byte 95 is too short: its body has 8 bytes, it needs 15", 0},
        DamageCase{"ShortColWidth", Concat({Header(), Hex("24 00 02 00 00 00"), Eof()}),
                   TSheetState::kDamaged, 95,
                   "the COLWIDTH record at byte 95 is too short: its body has 2 bytes, it needs 4",
                   0},
        DamageCase{"LabelCutBeforeItsLength",
                   Concat({Header(), Hex("04 00 05 00 00 00 00 00 00"), Eof()}),
                   TSheetState::kDamaged, 95,
                   "the LABEL record at byte 95 is too short: its body has 5 bytes, it needs 8", 0},
        DamageCase{
            "EmptyFormat", Concat({Header(), Hex("1E 00 00 00"), Eof()}), TSheetState::kDamaged, 95,
            "the FORMAT record at byte 95 is too short: its body has 0 bytes, it needs 1", 0},
        DamageCase{"FormatLongerThanItsBody", Concat({Header(), Hex("1E 00 02 00 05 30"), Eof()}),
                   TSheetState::kDamaged, 95,
                   "the FORMAT record at byte 95 is too short: its body has 2 bytes, it needs 6",
                   0}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// Files of other formats and other versions of the record layout: named
// from their first bytes, whatever lengths those would claim.
struct ForeignCase {
  const char* name;
  Bytes file;
  std::string is;  // what the problem says the file is
};

class Foreign : public testing::TestWithParam<ForeignCase> {};

TEST_P(Foreign, NamesWhatTheFileIs) {
  const ForeignCase& c = GetParam();
  const std::string problem = "the file is " + c.is + ", which this reader does not read";
  const TSheet sheet = excels::InspectSheet(Str(c.file));
  EXPECT_EQ(sheet.state, TSheetState::kForeign);
  EXPECT_EQ(sheet.problem, problem);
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

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A BOF record of id 0x0809 with `version`, as the later layouts begin.
Bytes BofOfVersion(const char* version) {
  return Concat({Hex("09 08 10 00"), Hex(version), Hex("05 00 00 00 00 00 00 00 00 00 00 00")});
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Foreign,
    testing::Values(
        ForeignCase{"Excel97Workbook", Concat({Hex("D0 CF 11 E0 A1 B1 1A E1"), Bytes(504, 0)}),
                    "a compound document, the format of Excel 97-2003 workbooks"},
        ForeignCase{"CutCompoundDocument", Hex("D0 CF 11 E0"),
                    "a compound document, the format of Excel 97-2003 workbooks"},
        ForeignCase{"Xlsx", Concat({Text("PK"), Hex("03 04 14 00 06 00"), Bytes(30, 0)}),
                    "a zip archive, the format of Excel 2007 and later workbooks"},
        ForeignCase{"EmptyZip", Concat({Text("PK"), Hex("05 06"), Bytes(18, 0)}),
                    "a zip archive, the format of Excel 2007 and later workbooks"},
        ForeignCase{"Csv",
                    Text("Name;Amount\r\n\"Gr\xFC\xDF"
                         "e\";12,5\r\n"),
                    "text (CSV or the like)"},
        ForeignCase{"OneLetter", Text("a"), "text (CSV or the like)"},
        ForeignCase{"Biff3", Hex("09 02 06 00 00 00 10 00 00 00 0A 00 00 00"),
                    "in the BIFF3 record layout of Excel 3.0"},
        ForeignCase{"Biff4", Hex("09 04 06 00 00 00 10 00 00 00 0A 00 00 00"),
                    "in the BIFF4 record layout of Excel 4.0"},
        ForeignCase{"Biff5", BofOfVersion("00 05"), "in the BIFF5 record layout of Excel 5.0/95"},
        ForeignCase{"Biff8", BofOfVersion("00 06"), "in the BIFF8 record layout of Excel 97-2003"},
        ForeignCase{"OtherBofVersion", BofOfVersion("00 02"),
                    "in a record layout of BOF version 0x0200"}),
    [](const testing::TestParamInfo<ForeignCase>& info) { return info.param.name; });

class ReaderFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("xls-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ReaderFile, ReadsAFileFromDisk) {
  const std::string path = Path("a.xls");
  excels::TXlsFile xls;
  xls.Open(path);
  xls.WriteString(1, 1, excels::taLeftJustify, "edInp");
  xls.Close();
  const TSheet sheet = excels::ReadXlsFile(path);
  ASSERT_EQ(sheet.cells.size(), 1u);
  EXPECT_EQ(sheet.cells[0].text, "edInp");
}

// A file of many pages read from disk reads as the same bytes in memory.
TEST_F(ReaderFile, ReadsALargeFileAsInMemory) {
  const std::string path = Path("big.xls");
  excels::TXlsFile xls;
  xls.SetBulkMode(true);
  xls.Open(path);
  for (int i = 0; i < 60000; ++i) testing_support::WriteMixedCell(xls, i);
  xls.Close();
  const TSheet fromFile = excels::ReadXlsFile(path);
  const TSheet inMemory = excels::ReadSheet(std::string(fromFile.bytes), path);
  ASSERT_GT(fromFile.bytes.size(), 4 * 256 * 1024u);
  EXPECT_EQ(fromFile.records, inMemory.records);
  EXPECT_EQ(fromFile.colWidths.size(), 10000u);
  EXPECT_EQ(fromFile.formats, inMemory.formats);
  ASSERT_EQ(fromFile.cells.size(), 50000u);
  for (std::size_t i = 0; i < fromFile.cells.size(); ++i) {
    const excels::TCell a = fromFile.cells[i], b = inMemory.cells[i];
    ASSERT_TRUE(a.row == b.row && a.column == b.column && a.kind == b.kind && a.value == b.value &&
                a.text == b.text)
        << i;
  }
}

// A file above the limit (a disk image given by mistake) is refused from
// its size and first bytes; only those are read. Sparse: it takes no room.
TEST_F(ReaderFile, RefusesAFileAboveTheLimitUnread) {
  const std::string path = Path("disk.img");
  const std::size_t size = std::size_t{5} << 30;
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
    ASSERT_EQ(std::fclose(out), 0);
    std::filesystem::resize_file(path, size);
    const TSheet sheet = excels::InspectXlsFile(path);
    EXPECT_EQ(sheet.state, c.state);
    EXPECT_EQ(sheet.problem, c.problem);
    EXPECT_EQ(sheet.fileSize, size);
    EXPECT_LE(sheet.bytes.size(), 512u);
    std::filesystem::remove(path);
  }
}

TEST_F(ReaderFile, RefusesAnUnterminatedFileByName) {
  const std::string path = Path("Demo.XLS");
  const Bytes file = Concat({Header(), kCell});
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
  EXPECT_EQ(excels::InspectXlsFile(path).cells.size(), 1u);
}

}  // namespace
