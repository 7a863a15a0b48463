// StrToFloat on any text with either decimal separator: no crash or
// undefined behaviour; an accepted text gives a finite value, is accepted
// again with the same value, also with spaces around it, negated, and
// written back with 21 significant digits; every rejection carries the
// message for the whole text.
//
// Input: one byte choosing the separator ('.' or ','), then the text.
#include <cmath>
#include <optional>

#include "FuzzSupport.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"

namespace {

using platform::TFormatSettings;

bool Same(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;  // the 80 value bits, sign of zero included
}

std::optional<long double> Convert(std::string_view text, const TFormatSettings& settings) {
  try {
    return platform::StrToFloat(text, settings);
  } catch (const platform::EConvertError& e) {
    const std::string message = "'" + std::string(text) + "' is not a valid floating point value";
    FUZZ_CHECK(fuzz::SameMessage(e.what(), message), "message: %s", e.what());
    return std::nullopt;
  }
}

void CheckSame(std::string_view text, const TFormatSettings& settings, long double value,
               const char* what) {
  const std::optional<long double> again = Convert(text, settings);
  FUZZ_CHECK(again && Same(*again, value), "%s: '%.*s' gives %s %.21Lg", what,
             static_cast<int>(text.size()), text.data(), again ? "" : "no value",
             again ? *again : 0.0L);
}

// The value with 21 significant digits, which read back give it exactly.
std::string Written(long double value, char separator) {
  char text[64];
  std::snprintf(text, sizeof text, "%.20Le", value);
  std::string out = text;
  for (char& c : out) {
    if (c == '.') c = separator;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TInput input(data, size);
  TFormatSettings settings;
  settings.DecimalSeparator = input.Byte() % 2 ? ',' : '.';
  const std::string text(input.Rest());

  const std::optional<long double> value = Convert(text, settings);
  if (!value) return 0;
  FUZZ_CHECK(std::isfinite(*value), "'%s' gives a value that is not finite", text.c_str());
  for (char c : text) {
    const bool allowed = c == ' ' || c == '+' || c == '-' || c == 'e' || c == 'E' ||
                         c == settings.DecimalSeparator || (c >= '0' && c <= '9');
    FUZZ_CHECK(allowed, "'%s' accepted with the character %d", text.c_str(), c);
  }
  CheckSame(text, settings, *value, "again");
  CheckSame(" " + text + " ", settings, *value, "with spaces");
  CheckSame(Written(*value, settings.DecimalSeparator), settings, *value, "written back");
  const std::size_t start = text.find_first_not_of(' ');
  if (text[start] != '+' && text[start] != '-') {
    // Appended rather than "-" + text.substr(start): g++ 12 at -O3 warns of
    // an overlapping copy inside std::string's insert that cannot happen.
    std::string negated = "-";
    negated.append(text, start);
    CheckSame(negated, settings, -*value, "negated");
  }
  return 0;
}
