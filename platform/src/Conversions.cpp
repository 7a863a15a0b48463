#include "platform/Conversions.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"

namespace platform {
namespace {

[[noreturn]] void Reject(std::string_view text, const char* kind) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + kind);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the space character counts as a blank, not tabs or line breaks.
std::size_t SkipSpaces(std::string_view s, std::size_t pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  return pos;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// ---- integer ----

// Length of a hexadecimal prefix at the start of `s`, 0 when there is none.
std::size_t HexPrefixLength(std::string_view s) {
  if (StartsWith(s, "0x") || StartsWith(s, "0X")) return 2;
  if (StartsWith(s, "$") || StartsWith(s, "x") || StartsWith(s, "X")) return 1;
  return 0;
}

// Any 32-bit pattern is accepted and read as two's complement.
std::optional<int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::optional<int32_t> ParseDecimal(std::string_view s) {
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // The magnitude of the most negative value is one above the largest.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// ---- floating point ----

// A number reduced to an integer mantissa and a decimal exponent, so that
// the C library reads it without any decimal point and hence without
// regard to the process's locale.
struct TDecimalNumber {
  bool negative = false;
  std::string mantissa;
  long long exponent = 0;

  std::string Text() const {
    return (negative ? "-" : "") + (mantissa.empty() ? "0" : mantissa) + "e" +
           std::to_string(exponent);
  }
};

// Reads digits with at most one separator; false when neither occurs.
bool ScanMantissa(std::string_view s, std::size_t& pos, char separator, TDecimalNumber& number) {
  bool separatorSeen = false;
  for (; pos < s.size(); ++pos) {
    if (IsDigit(s[pos])) {
      number.mantissa += s[pos];
      if (separatorSeen) --number.exponent;
    } else if (s[pos] == separator && !separatorSeen) {
      separatorSeen = true;
    } else {
      break;
    }
  }
  return separatorSeen || !number.mantissa.empty();
}

// Reads an optional exponent; digits stop being taken once it reaches 500,
// and a digit left over makes the text invalid.
bool ScanExponent(std::string_view s, std::size_t& pos, TDecimalNumber& number) {
  if (pos >= s.size() || (s[pos] != 'E' && s[pos] != 'e')) return true;
  ++pos;
  bool negative = pos < s.size() && s[pos] == '-';
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) ++pos;
  long long exponent = 0;
  for (; pos < s.size() && IsDigit(s[pos]) && exponent < 500; ++pos)
    exponent = exponent * 10 + (s[pos] - '0');
  if (pos < s.size() && IsDigit(s[pos])) return false;
  number.exponent += negative ? -exponent : exponent;
  return true;
}

std::optional<TDecimalNumber> ParseFloatText(std::string_view s, char separator) {
  TDecimalNumber number;
  std::size_t pos = SkipSpaces(s, 0);
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) number.negative = s[pos++] == '-';
  if (!ScanMantissa(s, pos, separator, number)) return std::nullopt;
  if (!ScanExponent(s, pos, number)) return std::nullopt;
  if (SkipSpaces(s, pos) != s.size()) return std::nullopt;
  return number;
}

// ---- date ----

struct TDateNumber {
  int value = 0;
  int length = 0;  // digits written, which decides the century window
};

// Digits are taken while the value so far is below 1000, so at most 9999.
bool ScanDateNumber(std::string_view s, std::size_t& pos, TDateNumber& number) {
  pos = SkipSpaces(s, pos);
  number = TDateNumber{};
  for (; pos < s.size() && IsDigit(s[pos]) && number.value < 1000; ++pos) {
    number.value = number.value * 10 + (s[pos] - '0');
    ++number.length;
  }
  return number.length > 0;
}

bool ScanChar(std::string_view s, std::size_t& pos, char c) {
  pos = SkipSpaces(s, pos);
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// Two or three numbers; a separator may end the text (once), so "1/2/"
// reads as two numbers and "1/2/3/" as three.
std::optional<std::vector<TDateNumber>> ScanDateNumbers(std::string_view s, char separator) {
  std::vector<TDateNumber> numbers(3);
  std::size_t pos = 0;
  if (!ScanDateNumber(s, pos, numbers[0]) || !ScanChar(s, pos, separator) ||
      !ScanDateNumber(s, pos, numbers[1]))
    return std::nullopt;
  if (ScanChar(s, pos, separator) && ScanDateNumber(s, pos, numbers[2]))
    ScanChar(s, pos, separator);
  else
    numbers.pop_back();  // any separator read was the trailing one
  if (SkipSpaces(s, pos) != s.size()) return std::nullopt;
  return numbers;
}

// A year of one or two characters falls within [Year - 50, Year + 49].
int WindowYear(int year, int currentYear) {
  const int base = currentYear - 50;
  year += base / 100 * 100;
  return year < base ? year + 100 : year;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
long long DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

TDateOrder TFormatSettings::DateOrder() const {
  for (char c : ShortDateFormat) {
    switch (c) {
      case 'd':
      case 'D': return TDateOrder::kDMY;
      case 'm':
      case 'M': return TDateOrder::kMDY;
      case 'y':
      case 'Y': return TDateOrder::kYMD;
      default: break;
    }
  }
  return TDateOrder::kMDY;
}

int32_t StrToInt(std::string_view text) {
  const std::string_view rest = text.substr(SkipSpaces(text, 0));
  const std::size_t prefix = HexPrefixLength(rest);
  const std::optional<int32_t> value =
      prefix > 0 ? ParseHex(rest.substr(prefix)) : ParseDecimal(rest);
  if (!value) Reject(text, "integer value");
  return *value;
}

long double StrToFloat(std::string_view text, const TFormatSettings& settings) {
  const std::optional<TDecimalNumber> number = ParseFloatText(text, settings.DecimalSeparator);
  if (!number) Reject(text, "floating point value");
  // Underflow leaves zero or a denormal, which is accepted; only an
  // overflow to infinity is an error.
  const long double value = std::strtold(number->Text().c_str(), nullptr);
  if (std::isinf(value)) Reject(text, "floating point value");
  return value;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings, TCalendarDate today) {
  const auto numbers = ScanDateNumbers(text, settings.DateSeparator);
  if (!numbers) Reject(text, "date");
  const std::vector<TDateNumber>& n = *numbers;
  int year = today.year, month = n[0].value, day = n[1].value;
  const TDateOrder order = settings.DateOrder();
  if (n.size() == 2) {
    if (order == TDateOrder::kDMY) std::swap(month, day);
  } else {
    TDateNumber y = n[2];
    switch (order) {
      case TDateOrder::kMDY: break;
      case TDateOrder::kDMY:
        month = n[1].value;
        day = n[0].value;
        break;
      case TDateOrder::kYMD:
        y = n[0];
        month = n[1].value;
        day = n[2].value;
        break;
    }
    year = y.length <= 2 ? WindowYear(y.value, today.year) : y.value;
  }
  if (!IsValidDate(year, month, day)) Reject(text, "date");
  return EncodeDate(year, month, day);
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
}

}  // namespace platform
