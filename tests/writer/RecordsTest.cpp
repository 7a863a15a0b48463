// One call, one record: the bytes each writer operation appends.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "ExpectedBytes.h"
#include "excels/Excels.h"
#include "platform/Errors.h"

namespace {

using excels::TAlignment;
using excels::TXlsFile;
using testing_support::Hex;
using testing_support::TBytes;
using testing_support::TMemoryDisk;

// One row of the tables below: RecordTest runs `call` on a freshly opened file and compares what
// it appended with `bytes`.
struct TRecordCase {
  // The suites return it as the test name suffix, and gtest takes only letters, digits and
  // underscores there, with no duplicates in a suite. That is why 1.5 is spelled Float1_5 and -1
  // is spelled Minus1.
  const char* name;
  std::function<void(TXlsFile&)> call;
  const char* bytes;  // the record the call appends, in hex
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failing case would be printed as a raw dump of the object's bytes.
void PrintTo(const TRecordCase& c, std::ostream* os) { *os << c.name; }

class RecordTest : public ::testing::TestWithParam<TRecordCase> {};

// Everything the call appended after the header.
TBytes Appended(const std::function<void(TXlsFile&)>& call) {
  // Declared before the writer so that it is destroyed after it: the sink made by Factory() keeps
  // a reference to the disk.
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("t.xls");
  call(xls);
  const TBytes& file = disk.File("t.xls");
  // The copy is made while the file is still open, so it holds just what `call` has already handed
  // to the sink, and nothing that closing might add. Open must have stored the full header by now,
  // or the start iterator would lie past the end.
  return TBytes(file.begin() + excels::record::kHeaderSize, file.end());
}

TEST_P(RecordTest, AppendsExactBytes) {
  EXPECT_EQ(Appended(GetParam().call), Hex(GetParam().bytes));
}

const auto kLeft = excels::taLeftJustify;
const auto kRight = excels::taRightJustify;
const auto kCenter = excels::taCenter;

// Numbers are little-endian: id, body length, zero-based row and column, three attribute bytes,
// then the value. TextLeft: id 4, length 0B = 2+2+3+1+3, row 2 stored as 1, column 3 as 2,
// alignment 1 in the last attribute byte, text length 3, "abc". Integers from 0 to 65535 fit the
// two-byte value of record 2; others go into record 3 as an eight-byte double, hence the cases on
// both sides of each limit. Without an alignment argument numbers get 3 (right) and dates 1
// (left).
INSTANTIATE_TEST_SUITE_P(
    Cells, RecordTest,
    ::testing::Values(
        TRecordCase{"TextLeft", [](TXlsFile& x) { x.WriteString(2, 3, kLeft, "abc"); },
                    "04 00 0B 00 01 00 02 00 00 00 01 03 61 62 63"},
        TRecordCase{"EmptyText", [](TXlsFile& x) { x.WriteString(1, 1, kLeft, ""); },
                    "04 00 08 00 00 00 00 00 00 00 01 00"},
        TRecordCase{"TextRight", [](TXlsFile& x) { x.WriteString(1, 1, kRight, "a"); },
                    "04 00 09 00 00 00 00 00 00 00 03 01 61"},
        TRecordCase{"TextCenter", [](TXlsFile& x) { x.WriteString(1, 1, kCenter, "a"); },
                    "04 00 09 00 00 00 00 00 00 00 02 01 61"},
        TRecordCase{"TextOtherAlignmentIsGeneral",
                    [](TXlsFile& x) { x.WriteString(1, 1, TAlignment(255), "a"); },
                    "04 00 09 00 00 00 00 00 00 00 00 01 61"},
        TRecordCase{"HighCodePageBytesUnchanged",
                    [](TXlsFile& x) { x.WriteString(1, 1, kLeft, "\x80\xE9\xFF"); },
                    "04 00 0B 00 00 00 00 00 00 00 01 03 80 E9 FF"},
        TRecordCase{"Integer1234", [](TXlsFile& x) { x.WriteInteger(2, 3, 1234); },
                    "02 00 09 00 01 00 02 00 00 00 03 D2 04"},
        TRecordCase{"Integer0", [](TXlsFile& x) { x.WriteInteger(2, 3, 0); },
                    "02 00 09 00 01 00 02 00 00 00 03 00 00"},
        TRecordCase{"Integer65535", [](TXlsFile& x) { x.WriteInteger(2, 3, 65535); },
                    "02 00 09 00 01 00 02 00 00 00 03 FF FF"},
        TRecordCase{"Integer65536IsNumber", [](TXlsFile& x) { x.WriteInteger(2, 3, 65536); },
                    "03 00 0F 00 01 00 02 00 00 04 03 00 00 00 00 00 00 F0 40"},
        TRecordCase{"Integer70000IsNumber", [](TXlsFile& x) { x.WriteInteger(2, 3, 70000); },
                    "03 00 0F 00 01 00 02 00 00 04 03 00 00 00 00 00 17 F1 40"},
        TRecordCase{"IntegerMinus1IsNumber", [](TXlsFile& x) { x.WriteInteger(2, 3, -1); },
                    "03 00 0F 00 01 00 02 00 00 04 03 00 00 00 00 00 00 F0 BF"},
        TRecordCase{"IntegerMinus5IsNumber", [](TXlsFile& x) { x.WriteInteger(2, 3, -5); },
                    "03 00 0F 00 01 00 02 00 00 04 03 00 00 00 00 00 00 14 C0"},
        TRecordCase{"IntegerMinimum", [](TXlsFile& x) { x.WriteInteger(2, 3, INT32_MIN); },
                    "03 00 0F 00 01 00 02 00 00 04 03 00 00 00 00 00 00 E0 C1"},
        TRecordCase{"IntegerWithAlignment", [](TXlsFile& x) { x.WriteInteger(2, 3, kCenter, 1); },
                    "02 00 09 00 01 00 02 00 00 00 02 01 00"},
        TRecordCase{"NegativeIntegerKeepsAlignment",
                    [](TXlsFile& x) { x.WriteInteger(2, 3, kLeft, -5); },
                    "03 00 0F 00 01 00 02 00 00 04 01 00 00 00 00 00 00 14 C0"},
        TRecordCase{"Float1_5", [](TXlsFile& x) { x.WriteNumber(2, 3, 1.5L); },
                    "03 00 0F 00 01 00 02 00 00 04 03 00 00 00 00 00 00 F8 3F"},
        TRecordCase{"Float0_1RoundsToNearestDouble", [](TXlsFile& x) { x.WriteNumber(2, 3, 0.1L); },
                    "03 00 0F 00 01 00 02 00 00 04 03 9A 99 99 99 99 99 B9 3F"},
        TRecordCase{"FloatLargestDouble",
                    [](TXlsFile& x) { x.WriteNumber(2, 3, static_cast<long double>(DBL_MAX)); },
                    "03 00 0F 00 01 00 02 00 00 04 03 FF FF FF FF FF FF EF 7F"},
        TRecordCase{"FloatTooSmallBecomesZero", [](TXlsFile& x) { x.WriteNumber(2, 3, 1e-400L); },
                    "03 00 0F 00 01 00 02 00 00 04 03 00 00 00 00 00 00 00 00"},
        TRecordCase{"Date2024_01_15", [](TXlsFile& x) { x.WriteDate(2, 3, 45306.0); },
                    "03 00 0F 00 01 00 02 00 00 05 01 00 00 00 00 40 1F E6 40"},
        TRecordCase{"DateTimeFractionUnchanged",
                    [](TXlsFile& x) { x.WriteDate(2, 3, kCenter, 1.5); },
                    "03 00 0F 00 01 00 02 00 00 05 02 00 00 00 00 00 00 F8 3F"},
        TRecordCase{"Row255Column255", [](TXlsFile& x) { x.WriteInteger(255, 255, 1); },
                    "02 00 09 00 FE 00 FE 00 00 00 03 01 00"},
        TRecordCase{"Row300NotWrapped", [](TXlsFile& x) { x.WriteInteger(300, 1, 1); },
                    "02 00 09 00 2B 01 00 00 00 00 03 01 00"},
        TRecordCase{"LastAddressableCell", [](TXlsFile& x) { x.WriteInteger(65536, 256, 1); },
                    "02 00 09 00 FF FF FF 00 00 00 03 01 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The body is first column, last column and a 16-bit width. Both column bytes hold the same
// zero-based column, so column 256 gives FF FF. The stored width is width * 255 + 225: for 9 that
// is 2520 = 09D8, written D8 09. The largest argument, 255, gives 65250 = FEE2, which still fits
// 16 bits.
INSTANTIATE_TEST_SUITE_P(
    ColumnWidths, RecordTest,
    ::testing::Values(TRecordCase{"Width9Column1", [](TXlsFile& x) { x.SetColWidth(1, 9); },
                                  "24 00 04 00 00 00 D8 09"},
                      TRecordCase{"Width5Column2", [](TXlsFile& x) { x.SetColWidth(2, 5); },
                                  "24 00 04 00 01 01 DC 05"},
                      TRecordCase{"Width0", [](TXlsFile& x) { x.SetColWidth(1, 0); },
                                  "24 00 04 00 00 00 E1 00"},
                      TRecordCase{"Width255", [](TXlsFile& x) { x.SetColWidth(1, 255); },
                                  "24 00 04 00 00 00 E2 FE"},
                      TRecordCase{"Column256", [](TXlsFile& x) { x.SetColWidth(256, 1); },
                                  "24 00 04 00 FF FF E0 01"}),
    [](const auto& info) { return std::string(info.param.name); });

// The longest text whose length fits the single length byte. The record's own length no longer
// fits one byte, so this also covers the high byte of that field.
TEST(LabelRecord, StoresTextOf255CharactersWhole) {
  const std::string text(255, 'x');
  TBytes appended =
      Appended([&](TXlsFile& x) { x.WriteString(1, 1, excels::taLeftJustify, text); });
  // 12 is the four bytes of id and length plus eight fixed body bytes: row, column, attributes and
  // text length.
  ASSERT_EQ(appended.size(), 12u + 255u);
  EXPECT_EQ(TBytes(appended.begin(), appended.begin() + 12),
            Hex("04 00 07 01 00 00 00 00 00 00 01 FF"));  // body length 263
  EXPECT_EQ(std::string(appended.begin() + 12, appended.end()), text);
}

// Values and addresses the file cannot hold are refused, and nothing of
// the record is written.
struct TRefusalCase {
  const char* name;
  std::function<void(TXlsFile&)> call;
  // Compared as a whole with what(), so any change of wording in the writer has to be made here
  // too.
  const char* message;
};

void PrintTo(const TRefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public ::testing::TestWithParam<TRefusalCase> {};

// A refused call must throw before anything reaches the sink; a partial record would make the rest
// of the file unreadable as records.
TEST_P(RefusalTest, ThrowsAndWritesNothing) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("t.xls");
  try {
    GetParam().call(xls);
    // Reached when the call did not throw. FAIL also returns from the test, so the checks after
    // the catch are skipped.
    FAIL() << "no error";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
  // 95 bytes is what Open alone leaves in the file.
  EXPECT_EQ(disk.File("t.xls").size(), 95u);
  // A refusal does not close the file, so the caller can go on writing other cells.
  EXPECT_TRUE(xls.IsOpen());
}

// The limits are tried from both sides and through different write methods, since each has to
// check its address. Column257 passes 70000 so that the check is also covered for an integer
// stored as a double. Infinity is reported as overflow, like a finite value too large for a
// double, while NaN has its own message. Literals such as 1e400L need a long double with a wider
// range than double to be finite.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        TRefusalCase{
            "Text256",
            [](TXlsFile& x) { x.WriteString(1, 1, excels::taLeftJustify, std::string(256, 'a')); },
            "The text has 256 characters; a cell holds at most 255"},
        TRefusalCase{
            "Text300",
            [](TXlsFile& x) { x.WriteString(1, 1, excels::taLeftJustify, std::string(300, 'a')); },
            "The text has 300 characters; a cell holds at most 255"},
        TRefusalCase{"Row0", [](TXlsFile& x) { x.WriteInteger(0, 1, 1); },
                     "Row 0 is out of range (1 to 65536)"},
        TRefusalCase{"Row65537", [](TXlsFile& x) { x.WriteNumber(65537, 1, 1.0L); },
                     "Row 65537 is out of range (1 to 65536)"},
        TRefusalCase{"RowNegative", [](TXlsFile& x) { x.WriteDate(-1, 1, 1.0); },
                     "Row -1 is out of range (1 to 65536)"},
        TRefusalCase{"Column0",
                     [](TXlsFile& x) { x.WriteString(1, 0, excels::taLeftJustify, "a"); },
                     "Column 0 is out of range (1 to 256)"},
        TRefusalCase{"Column257", [](TXlsFile& x) { x.WriteInteger(1, 257, 70000); },
                     "Column 257 is out of range (1 to 256)"},
        TRefusalCase{"WidthColumn0", [](TXlsFile& x) { x.SetColWidth(0, 9); },
                     "Column 0 is out of range (1 to 256)"},
        TRefusalCase{"WidthColumn257", [](TXlsFile& x) { x.SetColWidth(257, 9); },
                     "Column 257 is out of range (1 to 256)"},
        TRefusalCase{"FloatBeyondDouble", [](TXlsFile& x) { x.WriteNumber(1, 1, 1e400L); },
                     "Floating point overflow"},
        TRefusalCase{"NegativeFloatBeyondDouble", [](TXlsFile& x) { x.WriteNumber(1, 1, -1e309L); },
                     "Floating point overflow"},
        TRefusalCase{"Infinity", [](TXlsFile& x) { x.WriteNumber(1, 1, HUGE_VALL); },
                     "Floating point overflow"},
        TRefusalCase{"NotANumber", [](TXlsFile& x) { x.WriteNumber(1, 1, NAN); },
                     "Invalid floating point operation"}),
    [](const auto& info) { return std::string(info.param.name); });

// The overflow check has to judge the rounded result: comparing the long double with DBL_MAX
// directly would refuse this value. Half an ulp there is about 5.6e-17 of the value, and the
// excess is only 1e-17.
TEST(Narrowing, ValueJustAboveLargestDoubleRoundsDownWithoutError) {
  // Less than half an ulp above DBL_MAX still rounds to DBL_MAX.
  const long double value = static_cast<long double>(DBL_MAX) * (1.0L + 1e-17L);
  TBytes appended = Appended([&](TXlsFile& x) { x.WriteNumber(1, 1, value); });
  // The double is the last field of the record, so its eight bytes are the tail of what was
  // appended.
  EXPECT_EQ(TBytes(appended.end() - 8, appended.end()), Hex("FF FF FF FF FF FF EF 7F"));
}

}  // namespace
