#include "CellText.h"

#include <charconv>
#include <cmath>

#include "platform/AnsiCodePage.h"

namespace xlscheck {

std::string LineText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string utf8 = platform::AnsiToUtf8(text);
  std::string line;
  line.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    auto byte = static_cast<unsigned char>(c);
    // The bytes that Windows-1252 leaves undefined arrive as C1 controls
    // (U+0080..U+009F, two bytes in UTF-8), which terminals act on.
    if (byte == 0xC2 && i + 1 < utf8.size() && (utf8[i + 1] & 0xE0) == 0x80) {
      byte = static_cast<unsigned char>(utf8[++i]);
      line += "\\x";
      line += kDigits[byte >> 4];
      line += kDigits[byte & 0xF];
      continue;
    }
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          line += "\\x";
          line += kDigits[byte >> 4];
          line += kDigits[byte & 0xF];
        } else {
          line += c;
        }
    }
  }
  return line;
}

std::string NumberText(double value) {
  if (std::isnan(value)) return "nan";  // whatever its sign and payload
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

const char* KindName(excels::TCellKind kind) {
  switch (kind) {
    case excels::TCellKind::kText: return "text";
    case excels::TCellKind::kInteger: return "integer";
    case excels::TCellKind::kNumber: return "number";
    case excels::TCellKind::kBlank: return "blank";
    case excels::TCellKind::kBoolean: return "boolean";
    case excels::TCellKind::kError: return "error";
  }
  return "?";
}

std::string CellKindName(const excels::TCell& cell) {
  return (cell.formula ? "formula " : "") + std::string(KindName(cell.kind));
}

std::string AlignmentName(std::uint8_t code) {
  static constexpr const char* kNames[] = {"general", "left",    "centre",       "right",
                                           "fill",    "justify", "centre-across"};
  return code < std::size(kNames) ? kNames[code] : std::to_string(code);
}

std::string ValueText(const excels::TCell& cell) {
  switch (cell.kind) {
    case excels::TCellKind::kText: return LineText(cell.text);
    case excels::TCellKind::kBlank: return "";
    case excels::TCellKind::kBoolean: return cell.value != 0 ? "TRUE" : "FALSE";
    case excels::TCellKind::kError: {
      const auto code = static_cast<std::uint8_t>(cell.value);
      if (const auto name = excels::ErrorName(code)) return std::string(*name);
      static constexpr char kDigits[] = "0123456789ABCDEF";
      return std::string("#0x") + kDigits[code >> 4] + kDigits[code & 0xF];
    }
    case excels::TCellKind::kInteger:
    case excels::TCellKind::kNumber: break;
  }
  return NumberText(cell.value);
}

}  // namespace xlscheck
