// The user's number and date settings, read without touching the process's
// own locale (which other code may rely on), and local time.
#include <langinfo.h>
#include <locale.h>

#include <ctime>
#include <string>
#include <string_view>

#include "System.h"
#include "platform/Conversions.h"

namespace platform {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A separator must be a visible ASCII mark: a space could never be matched
// by the date conversion, which skips blanks, and a byte of a multibyte
// character (as in "%Y年%m月%d日") is no single character at all.
bool IsSeparatorCandidate(char c) {
  return c > ' ' && c < 0x7F && c != '%' && !IsAsciiLetter(c) && !(c >= '0' && c <= '9');
}

// Replaces the composite conversions by the fields they stand for.
std::string ExpandComposites(std::string_view format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'D') {
      out += "%m/%d/%y";
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'F') {
      out += "%Y-%m-%d";
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The letters of one strftime conversion in the d/M/y notation; fields
// that carry no day, month or year (weekday, era name) give none.
std::string FieldLetters(char conversion) {
  switch (conversion) {
    case 'd':
    case 'e': return "dd";
    case 'm': return "MM";
    case 'b':
    case 'B':
    case 'h': return "MMM";
    case 'y': return "yy";
    case 'Y':
    case 'C':
    case 'G': return "yyyy";
    default: return "";
  }
}

// Skips the flags, width and E/O modifiers of a conversion ("%-d", "%Ey").
std::size_t SkipModifiers(std::string_view format, std::size_t pos) {
  while (pos < format.size() &&
         std::string_view("_-0^#123456789EO").find(format[pos]) != std::string_view::npos)
    ++pos;
  return pos;
}

void ApplyDateFormat(std::string_view dFmt, TFormatSettings& settings) {
  const std::string format = ExpandComposites(dFmt);
  std::string shortDate;
  char separator = 0;
  bool afterField = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      i = SkipModifiers(format, i + 1);
      if (i >= format.size()) break;
      shortDate += FieldLetters(format[i]);
      afterField = true;
    } else {
      if (separator == 0 && afterField && IsSeparatorCandidate(format[i])) separator = format[i];
      // Literal letters would be taken for d, m or y by the date order.
      if (!IsAsciiLetter(format[i])) shortDate += format[i];
    }
  }
  if (separator != 0) settings.DateSeparator = separator;
  if (shortDate.find_first_of("dMy") != std::string::npos) settings.ShortDateFormat = shortDate;
}

void ApplyRadix(std::string_view radix, TFormatSettings& settings) {
  // A multibyte radix cannot be one char; the default stays.
  if (radix.size() == 1) settings.DecimalSeparator = radix[0];
}

}  // namespace

// An unusable locale environment leaves the defaults, which are those of
// the C locale.
TFormatSettings FormatSettingsFromLocale() {
  TFormatSettings settings;
  locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return settings;
  ApplyRadix(nl_langinfo_l(RADIXCHAR, locale), settings);
  ApplyDateFormat(nl_langinfo_l(D_FMT, locale), settings);
  freelocale(locale);
  return settings;
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

}  // namespace platform
