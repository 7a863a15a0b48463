/// @file
/// Text conversions: text to integer, to floating-point and to date.
///
/// Each accepts exactly the texts described beside it and otherwise throws
/// EConvertError whose message names the whole text as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace platform {

/// The order of a date's numbers: month, day, year (MDY) and so on.
enum class TDateOrder { kMDY, kDMY, kYMD };

/// The user's format settings that the conversions depend on.
struct TFormatSettings {
  char DecimalSeparator = '.';  ///< of floating-point numbers
  char DateSeparator = '/';     ///< between a date's numbers
  /// Short date format, e.g. "M/d/yyyy". Only the first of the letters
  /// d, m, y (either case) matters: it gives the order of a date's numbers.
  std::string ShortDateFormat = "M/d/yyyy";

  /// The order that ShortDateFormat gives.
  TDateOrder DateOrder() const;
};

/// A calendar day, used as "today" by StrToDate.
struct TCalendarDate {
  int year;   ///< the full year, e.g. 2024
  int month;  ///< 1..12
  int day;    ///< 1..31
};

/// Leading spaces; then an optional sign directly followed by decimal digits
/// in -2147483648..2147483647, or (no sign) one of "$", "x", "X", "0x", "0X"
/// followed by hexadecimal digits whose value fits in 32 bits, taken as a
/// signed 32-bit integer. Nothing may follow.
/// Throws EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

/// Leading spaces, optional sign, digits with at most one decimal separator
/// (a lone separator reads as 0), optional exponent "E"/"e" with optional
/// sign and digits, trailing spaces. Computed in extended precision; a value
/// beyond the extended range fails, one too small gives (nearly) zero.
/// Throws EConvertError "'<text>' is not a valid floating point value".
long double StrToFloat(std::string_view text, const TFormatSettings& settings);

/// Two or three numbers separated by the date separator, in the order of the
/// short date format; two numbers take the year from `today`; a one- or
/// two-character year lies within fifty years before to forty-nine after
/// today's year. Returns the whole day count.
/// Throws EConvertError "'<text>' is not a valid date".
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings, TCalendarDate today);

/// The day count of a valid Gregorian date (1899-12-30 is 0).
TDateTime EncodeDate(int year, int month, int day);

/// Today's date in local time.
TCalendarDate Today();

/// The decimal separator, date separator and short date format of the
/// user's locale (LANG, LC_ALL, LC_NUMERIC, LC_TIME on Linux).
TFormatSettings FormatSettingsFromLocale();

}  // namespace platform
