#include "platform/Conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/Ascii.h"
#include "platform/Errors.h"

namespace platform {
namespace {

// The message of the EConvertError that `convert` throws; fails the test
// when it throws none.
template <class Convert>
std::string ConvertErrorOf(Convert convert) {
  try {
    convert();
  } catch (const EConvertError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no EConvertError thrown";
  return {};
}

TFormatSettings Settings(char decimal, char dateSeparator, std::string shortDate) {
  TFormatSettings settings;
  settings.DecimalSeparator = decimal;
  settings.DateSeparator = dateSeparator;
  settings.ShortDateFormat = std::move(shortDate);
  return settings;
}

// ---------------------------------------------------------------- integer

TEST(StrToIntTest, AcceptedTexts) {
  struct TCase {
    const char* text;
    int32_t value;
  };
  const std::vector<TCase> cases = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"007", 7},
      {"   42", 42},
      {"2147483647", 2147483647},
      {"+2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"00000000002147483647", 2147483647},
      {"$FF", 255},
      {"$ff", 255},
      {"x1A", 26},
      {"X1a", 26},
      {"0x10", 16},
      {"0X10", 16},
      {"  $10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"0x0000000000FFFFFFFF", -1},
      {"$0", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToInt(c.text), c.value);
  }
}

TEST(StrToIntTest, RejectedTexts) {
  const std::vector<const char*> cases = {
      "",
      "   ",
      "+",
      "-",
      "- 1",
      "+-1",
      "--1",
      "1 ",
      "1a",
      "1.0",
      "1e3",
      "\t1",
      "2147483648",
      "-2147483649",
      "+2147483648",
      "99999999999999999999",
      "$",
      "x",
      "0x",
      "$100000000",
      "0x0100000000",
      "-$1",
      "+0x1",
      "$G",
      "0x 1",
      "$FF ",
      "0x-1",
      "$$1",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StrToInt(text), EConvertError);
  }
}

TEST(StrToIntTest, MessageQuotesTheWholeText) {
  EXPECT_EQ(ConvertErrorOf([] { StrToInt("  12x"); }), "'  12x' is not a valid integer value");
}

// --------------------------------------------------------- floating point

struct FloatCase {
  std::string text;
  long double value;
};

void ExpectFloats(const TFormatSettings& settings, const std::vector<FloatCase>& cases) {
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(StrToFloat(c.text, settings), c.value);
  }
}

void ExpectFloatRejected(const TFormatSettings& settings, const std::vector<std::string>& cases) {
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_THROW(StrToFloat(text, settings), EConvertError);
  }
}

TEST(StrToFloatTest, AcceptedTextsWithDecimalPoint) {
  ExpectFloats(Settings('.', '/', "M/d/yyyy"),
               {
                   {"0", 0.0L},
                   {"1", 1.0L},
                   {"+2.25", 2.25L},
                   {"-1.5", -1.5L},
                   {"  3.5  ", 3.5L},
                   {".5", 0.5L},
                   {"5.", 5.0L},
                   {".", 0.0L},
                   {"-.", 0.0L},
                   {"00012.500", 12.5L},
                   {"1234.5678e-2", 12.345678L},
                   {"1e3", 1000.0L},
                   {"1E3", 1000.0L},
                   {"1e+3", 1000.0L},
                   {"1e-3", 1e-3L},
                   {"1.5e2 ", 150.0L},
                   {"1e", 1.0L},
                   {"1e+", 1.0L},
                   {".e", 0.0L},
                   {"1e0000000000000000002", 100.0L},
                   {"123456789012345678901234567890", 123456789012345678901234567890.0L},
                   {"0.1", 0.1L},
                   {"1e499", 1e499L},
               });
}

TEST(StrToFloatTest, AcceptedTextsWithDecimalComma) {
  ExpectFloats(Settings(',', '.', "dd.MM.yyyy"), {
                                                     {"1,5", 1.5L},
                                                     {",25", 0.25L},
                                                     {"-3,", -3.0L},
                                                     {"2,5E1", 25.0L},
                                                 });
}

// The value is extended precision: beyond the double range is accepted,
// only beyond the extended range fails, and underflow is no error.
TEST(StrToFloatTest, ExtendedRange) {
  const std::string zeros(4999, '0');
  ExpectFloats(Settings('.', '/', "M/d/yyyy"), {
                                                   {"1e400", 1e400L},
                                                   {"-1e400", -1e400L},
                                                   {"1e4931", 1e4931L},
                                                   {"1e-4940", 1e-4940L},  // a denormal
                                                   {"1e-4999", 0.0L},
                                                   {"0." + zeros + "1", 0.0L},
                                                   {"1" + zeros + "e-4999", 1.0L},
                                               });
  ExpectFloatRejected(Settings('.', '/', "M/d/yyyy"),
                      {"1e4933", "1e4999", "-1e4999", "1" + zeros + "0"});
}

// "0.1" must be the double nearest to 0.1 after narrowing, with no error
// from reading it in two steps.
TEST(StrToFloatTest, NarrowsToTheNearestDouble) {
  const double value = static_cast<double>(StrToFloat("0.1", Settings('.', '/', "M/d/yyyy")));
  const unsigned char expected[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F};
  unsigned char bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

TEST(StrToFloatTest, RejectedTexts) {
  ExpectFloatRejected(
      Settings('.', '/', "M/d/yyyy"),
      {
          "",        " ",       "+",          "-",     "--1",  "- 1",  "e5",      "E",
          "1..2",    "1.2.3",   "1,5",        "1 000", "1 e5", "1e 5", "1e++5",   "1e5x",
          "1e1.5",   "\t1",     "1\t",        "0x10",  "inf",  "nan",  "1,000.5",
          "1e49999",  // the exponent stops at 4999; a digit is left over
          "1e5000",  "1e-5000", "1e-0005000",
      });
  ExpectFloatRejected(Settings(',', '.', "dd.MM.yyyy"), {"1.5", "1,2,3"});
}

TEST(StrToFloatTest, MessageQuotesTheWholeText) {
  EXPECT_EQ(ConvertErrorOf([] { StrToFloat("  1,5", Settings('.', '/', "M/d/yyyy")); }),
            "'  1,5' is not a valid floating point value");
}

// ------------------------------------------------------------------- date

TEST(EncodeDateTest, DayCounts) {
  struct TCase {
    int year, month, day;
    double days;
  };
  const std::vector<TCase> cases = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},    {1900, 1, 1, 2},    {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {2024, 1, 15, 45306}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.days);
  }
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
}

TEST(DateOrderTest, FirstDayMonthOrYearLetterDecides) {
  struct TCase {
    const char* format;
    TDateOrder order;
  };
  const std::vector<TCase> cases = {
      {"M/d/yyyy", TDateOrder::kMDY},   {"dd.MM.yyyy", TDateOrder::kDMY},
      {"yyyy-MM-dd", TDateOrder::kYMD}, {"D/M/Y", TDateOrder::kDMY},
      {"mm/dd/yy", TDateOrder::kMDY},   {"Y.m.d", TDateOrder::kYMD},
      {"", TDateOrder::kMDY},           {"gg ee", TDateOrder::kMDY},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Settings('.', '/', c.format).DateOrder(), c.order);
  }
}

constexpr TCalendarDate kToday{2026, 12, 15};

struct DateCase {
  const char* text;
  int year, month, day;
};

void ExpectDates(const TFormatSettings& settings, const std::vector<DateCase>& cases,
                 TCalendarDate today = kToday) {
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToDate(c.text, settings, today), EncodeDate(c.year, c.month, c.day));
  }
}

TEST(StrToDateTest, MonthDayYear) {
  ExpectDates(Settings('.', '/', "M/d/yyyy"), {
                                                  {"1/15/2024", 2024, 1, 15},
                                                  {" 1 / 15 / 2024 ", 2024, 1, 15},
                                                  {"1/15/2024/", 2024, 1, 15},
                                                  {"1/15/2024 /  ", 2024, 1, 15},
                                                  {"01/02/0003", 3, 1, 2},
                                                  {"1/2/003", 3, 1, 2},
                                                  {"1/2/0001", 1, 1, 2},
                                                  {"1/2/02024", 2024, 1, 2},
                                                  {"12/31/9999", 9999, 12, 31},
                                                  {"12/25", 2026, 12, 25},
                                                  {"12/25/", 2026, 12, 25},
                                                  {" 12 /25 / ", 2026, 12, 25},
                                              });
}

TEST(StrToDateTest, DayMonthYear) {
  ExpectDates(Settings(',', '.', "dd.MM.yyyy"), {
                                                    {"15.1.2024", 2024, 1, 15},
                                                    {"15.01.2024.", 2024, 1, 15},
                                                    {"15.01", 2026, 1, 15},
                                                    {"15.01.", 2026, 1, 15},
                                                    {"31.12.75", 2075, 12, 31},
                                                });
}

TEST(StrToDateTest, YearMonthDay) {
  ExpectDates(Settings('.', '-', "yyyy-MM-dd"),
              {
                  {"2024-01-15", 2024, 1, 15},
                  {"75-1-2", 2075, 1, 2},
                  {"1-15", 2026, 1, 15},  // two numbers: month and day
              });
}

TEST(StrToDateTest, NoOrderLetterMeansMonthFirst) {
  ExpectDates(Settings('.', '/', ""), {{"1/15/2024", 2024, 1, 15}});
}

// A year of one or two characters lies in [today - 50, today + 49].
TEST(StrToDateTest, ShortYearsAreWindowedAroundToday) {
  ExpectDates(Settings('.', '/', "M/d/yyyy"),
              {
                  {"1/2/75", 2075, 1, 2},
                  {"1/2/76", 1976, 1, 2},
                  {"1/2/99", 1999, 1, 2},
                  {"1/2/00", 2000, 1, 2},
                  {"1/2/0", 2000, 1, 2},
                  {"1/2/5", 2005, 1, 2},
                  {"1/2/ 5", 2005, 1, 2},  // spaces are no characters
                  {"1/2/075", 75, 1, 2},
              });
  ExpectDates(Settings('.', '/', "M/d/yyyy"), {{"1/2/49", 2049, 1, 2}, {"1/2/50", 1950, 1, 2}},
              TCalendarDate{2000, 6, 1});
}

TEST(StrToDateTest, LeapDays) {
  const TFormatSettings mdy = Settings('.', '/', "M/d/yyyy");
  ExpectDates(mdy,
              {
                  {"2/29/2024", 2024, 2, 29},
                  {"2/29/2000", 2000, 2, 29},
                  {"2/29/96", 1996, 2, 29},
                  {"2/29", 2024, 2, 29},
              },
              TCalendarDate{2024, 3, 1});
  for (const char* text : {"2/29/2023", "2/29/1900", "2/29/2100", "2/29"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StrToDate(text, mdy, kToday), EConvertError);
  }
}

TEST(StrToDateTest, RejectedTexts) {
  const std::vector<const char*> cases = {
      "",          "   ",        "1",         "1/",         "/1/2",       "1//2",      "1/2//",
      "1/2/3//",   "1/2/3/4",    "1-2-2024",  "1 2 2024",   "13/1/2024",  "0/1/2024",  "1/0/2024",
      "1/32/2024", "4/31/2024",  "1/1/0000",  "1/1/000",    "1/1/10000",  "1/2/12345", "1/1/2024x",
      "a/1/2024",  "1/1/2024 1", "+1/2/2024", "1.5/2/2024", "\t1/2/2024",
  };
  const TFormatSettings mdy = Settings('.', '/', "M/d/yyyy");
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StrToDate(text, mdy, kToday), EConvertError);
  }
  EXPECT_THROW(StrToDate("15/01/2024", Settings(',', '.', "dd.MM.yyyy"), kToday), EConvertError);
}

TEST(StrToDateTest, MessageQuotesTheWholeText) {
  EXPECT_EQ(ConvertErrorOf([] { StrToDate(" 2/30/2024", Settings('.', '/', "M/d/yyyy"), kToday); }),
            "' 2/30/2024' is not a valid date");
}

// Only A to Z change: the neighbours of both ranges, digits and the bytes
// of UTF-8 and Latin-1 letters stay as they are.
TEST(AsciiLowerTest, OnlyAToZChange) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Excel.Application", "excel.application"},
      {"@AZ[`az{", "@az[`az{"},
      {"GNOME:KDE", "gnome:kde"},
      {"R2D2", "r2d2"},
      {"\xC3\x84RGER", "\xC3\x84rger"},  // UTF-8 "Ä"
      {"\xC4", "\xC4"},                  // Latin-1 "Ä"
      {std::string("A\0B", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& [text, lower] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(AsciiLower(text), lower);
  }
}

}  // namespace
}  // namespace platform
