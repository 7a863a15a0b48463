#include "platform/AnsiCodePage.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/Errors.h"

namespace platform {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the high half is
// Latin-1. The five bytes Windows-1252 leaves undefined stand for the C1
// controls of the same value.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t AnsiToCodePoint(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte;
}

std::optional<char> CodePointToAnsi(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

struct TUtf8Sequence {
  int length = 0;
  char32_t minimum = 0;  // smaller values would be overlong
  char32_t bits = 0;     // payload of the lead byte
};

std::optional<TUtf8Sequence> DecodeLead(unsigned char lead) {
  if (lead < 0x80) return TUtf8Sequence{1, 0, lead};
  if ((lead & 0xE0) == 0xC0) return TUtf8Sequence{2, 0x80, lead & 0x1Fu};
  if ((lead & 0xF0) == 0xE0) return TUtf8Sequence{3, 0x800, lead & 0x0Fu};
  if ((lead & 0xF8) == 0xF0) return TUtf8Sequence{4, 0x10000, lead & 0x07u};
  return std::nullopt;
}

// Decodes the character at `pos`, or returns nothing when the sequence that
// starts there is not well-formed UTF-8 (overlong, surrogate, too large,
// cut short).
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& pos) {
  const std::optional<TUtf8Sequence> seq = DecodeLead(static_cast<unsigned char>(s[pos]));
  if (!seq || pos + seq->length > s.size()) return std::nullopt;
  char32_t cp = seq->bits;
  for (int i = 1; i < seq->length; ++i) {
    const auto byte = static_cast<unsigned char>(s[pos + i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte & 0x3Fu);
  }
  if (cp < seq->minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  pos += seq->length;
  return cp;
}

[[noreturn]] void RejectByte(unsigned char byte) {
  char message[40];
  std::snprintf(message, sizeof message, "Invalid UTF-8 byte 0x%02X in text", byte);
  throw EConvertError(message);
}

[[noreturn]] void RejectCharacter(char32_t cp) {
  std::string character;
  AppendUtf8(character, cp);
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  throw EConvertError("Character '" + character + "' (" + code + ") cannot be stored in a cell");
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string ansi;
  ansi.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(utf8, pos);
    if (!cp) RejectByte(static_cast<unsigned char>(utf8[start]));
    const std::optional<char> byte = CodePointToAnsi(*cp);
    if (!byte) RejectCharacter(*cp);
    ansi += *byte;
  }
  return ansi;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string utf8;
  utf8.reserve(ansi.size() * 2);
  for (char c : ansi) AppendUtf8(utf8, AnsiToCodePoint(static_cast<unsigned char>(c)));
  return utf8;
}

}  // namespace platform
