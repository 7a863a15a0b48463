#include "CellText.h"
#include "CellTextParts.h"

#include <charconv>
#include <cmath>

#include "excels/Formula.h"
#include "platform/AnsiCodePage.h"

namespace xlscheck {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

void AppendHex(std::string& line, unsigned char byte) {
  line += "\\x";
  line += kDigits[byte >> 4];
  line += kDigits[byte & 0xF];
}

std::size_t Utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

std::string EscapedLine(std::string_view utf8) {
  std::string line;
  line.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8Length(utf8.substr(i));
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // C1 controls (U+0080..U+009F), which terminals act on, and bytes
    // that are no UTF-8, which they may take for them.
    if (length == 0 ||
        (length == 2 && byte == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0)) {
      AppendHex(line, length == 0 ? byte : static_cast<unsigned char>(utf8[i + 1]));
      i += length == 0 ? 1 : 2;
      continue;
    }
    switch (utf8[i]) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F)
          AppendHex(line, byte);
        else
          line.append(utf8.substr(i, length));
    }
    i += length;
  }
  return line;
}

std::string LineText(std::string_view text) { return EscapedLine(platform::AnsiToUtf8(text)); }

std::string LineText(std::string_view text, const platform::TCodePageDecoder& decoder) {
  return EscapedLine(decoder.ToUtf8(text));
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
  return ValueText(cell, platform::TCodePageDecoder());
}

std::string ValueText(const excels::TCell& cell, const platform::TCodePageDecoder& decoder) {
  switch (cell.kind) {
    case excels::TCellKind::kText: return LineText(cell.text, decoder);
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

bool IsDateFormat(std::string_view format) {
  char closing = 0;  // of the quoted or bracketed part we are in
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (closing != 0) {
      if (c == closing) closing = 0;
    } else if (c == '"') {
      closing = '"';
    } else if (c == '[') {
      closing = ']';
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown as it is
    } else if (c == 'd' || c == 'D' || c == 'y' || c == 'Y') {
      return true;
    }
  }
  return false;
}

std::string FormulaText(const excels::TCell& cell, const platform::TCodePageDecoder& decoder,
                        std::span<const excels::TDefinedName> names) {
  if (!cell.formula) return "";
  const excels::TFormulaText formula = excels::FormulaOf(cell, names);
  switch (formula.fault) {
    case excels::TFormulaFault::kNone:
      // Appended, not "=" + LineText(...): g++ 12 gives a false -Wrestrict
      // for a literal before a temporary string in optimized builds.
      return std::string("=").append(LineText(formula.text, decoder));
    case excels::TFormulaFault::kDamaged: return "damaged: " + formula.problem;
    case excels::TFormulaFault::kNotCarried: break;
  }
  return "not carried: " + formula.problem;
}

}  // namespace xlscheck
