#include "platform/AnsiCodePage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Errors.h"

namespace platform {
namespace {

using testing::HasSubstr;

std::string ErrorOf(std::string_view utf8) {
  try {
    Utf8ToAnsi(utf8);
  } catch (const EConvertError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no EConvertError thrown";
  return {};
}

TEST(AnsiCodePageTest, BytesToUtf8) {
  struct TCase {
    unsigned char byte;
    const char* utf8;
  };
  const std::vector<TCase> cases = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\u20AC"},
      {0x82, "\u201A"},
      {0x83, "\u0192"},
      {0x85, "\u2026"},
      {0x88, "\u02C6"},
      {0x8A, "\u0160"},
      {0x8C, "\u0152"},
      {0x8E, "\u017D"},
      {0x91, "\u2018"},
      {0x96, "\u2013"},
      {0x98, "\u02DC"},
      {0x99, "\u2122"},
      {0x9C, "\u0153"},
      {0x9F, "\u0178"},
      {0xA0, "\u00A0"},
      {0xE9, "\u00E9"},
      {0xFF, "\u00FF"},
      // Undefined in Windows-1252: the C1 control of the same value.
      {0x81, "\xC2\x81"},
      {0x8D, "\xC2\x8D"},
      {0x8F, "\xC2\x8F"},
      {0x90, "\xC2\x90"},
      {0x9D, "\xC2\x9D"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(AnsiToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
}

// Every byte, NUL included, survives the way to UTF-8 and back, so the
// two directions agree on the whole table.
TEST(AnsiCodePageTest, EveryByteRoundTrips) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(AnsiCodePageTest, TextToAnsi) {
  EXPECT_EQ(Utf8ToAnsi(""), "");
  EXPECT_EQ(Utf8ToAnsi("Gr\u00FC\u00DFe \u2013 5 \u20AC"),
            "Gr\xFC\xDF"
            "e \x96 5 \x80");
}

TEST(AnsiCodePageTest, UnrepresentableCharacters) {
  EXPECT_EQ(ErrorOf("ab\u0100c"), "Character '\u0100' (U+0100) cannot be stored in a cell");
  EXPECT_EQ(ErrorOf("\U0001F600"), "Character '\U0001F600' (U+1F600) cannot be stored in a cell");
  struct TCase {
    const char* utf8;
    const char* code;
  };
  const std::vector<TCase> cases = {
      {"\xC2\x80", "U+0080"},  // C1 controls that bytes do not stand for
      {"\xC2\x9F", "U+009F"},
      {"\u0193", "U+0193"},
      {"\u20AD", "U+20AD"},
      {"\uFFFD", "U+FFFD"},
      {"ok \u00E9 \u0416 \u20AC", "U+0416"},  // the first one is named
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_THAT(ErrorOf(c.utf8), HasSubstr(c.code));
  }
}

// The byte named is the one that starts the ill-formed sequence.
TEST(AnsiCodePageTest, InvalidUtf8) {
  EXPECT_EQ(ErrorOf("abc\xFF"), "Invalid UTF-8 byte 0xFF in text");
  struct TCase {
    const char* bytes;
    const char* named;
  };
  const std::vector<TCase> cases = {
      {"\x80", "0x80"},  // continuation without a lead
      {"\u00E9\xBF", "0xBF"},
      {"a\xC3", "0xC3"},  // cut short at the end
      {"\xC3(", "0xC3"},  // cut short by another byte
      {"\xE2\x82", "0xE2"},
      {"\xC0\xAF", "0xC0"},  // overlong
      {"\xE0\x80\x80", "0xE0"},
      {"\xF0\x80\x80\x80", "0xF0"},
      {"\xED\xA0\x80", "0xED"},      // surrogate
      {"\xF4\x90\x80\x80", "0xF4"},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80", "0xF8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_THAT(ErrorOf(c.bytes), HasSubstr(c.named));
  }
}

}  // namespace
}  // namespace platform
