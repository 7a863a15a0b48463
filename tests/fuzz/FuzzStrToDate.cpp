// StrToDate on any text under any of the format settings: no crash or
// undefined behaviour; an accepted text gives the whole day count of a day
// from 0001-01-01 to 9999-12-31, is accepted again with the same value,
// also with spaces around it and written back in the settings' order with
// a four-digit year; every rejection carries the message for the whole
// text.
//
// Input: one byte choosing the separator and the order of day, month and
// year, one byte for today's year (1900 + byte), then the text.
#include <cmath>
#include <optional>

#include "FuzzSupport.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"

namespace {

using platform::TCalendarDate;
using platform::TFormatSettings;

std::optional<double> Convert(std::string_view text, const TFormatSettings& settings,
                              TCalendarDate today) {
  try {
    return platform::StrToDate(text, settings, today);
  } catch (const platform::EConvertError& e) {
    const std::string message = "'" + std::string(text) + "' is not a valid date";
    FUZZ_CHECK(fuzz::SameMessage(e.what(), message), "message: %s", e.what());
    return std::nullopt;
  }
}

// The calendar day of a day count (1899-12-30 is 0), by counting from a
// known day rather than by the conversion's own arithmetic.
TCalendarDate DayOf(double days) {
  auto daysInYear = [](int y) {
    return (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
  };
  TCalendarDate date{1, 1, 1};
  long left = static_cast<long>(days - platform::EncodeDate(1, 1, 1));
  // Whole 400-year cycles (146097 days) first, then years, then months.
  date.year += static_cast<int>(left / 146097) * 400;
  left %= 146097;
  while (left >= daysInYear(date.year)) left -= daysInYear(date.year++);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (;;) {
    const int month = kDays[date.month - 1] + (date.month == 2 && daysInYear(date.year) == 366);
    if (left < month) break;
    left -= month;
    ++date.month;
  }
  date.day = static_cast<int>(left) + 1;
  return date;
}

std::string Written(TCalendarDate d, const TFormatSettings& settings) {
  const char s = settings.DateSeparator;
  char text[64];
  switch (settings.DateOrder()) {
    case platform::TDateOrder::kDMY:
      std::snprintf(text, sizeof text, "%d%c%d%c%04d", d.day, s, d.month, s, d.year);
      break;
    case platform::TDateOrder::kMDY:
      std::snprintf(text, sizeof text, "%d%c%d%c%04d", d.month, s, d.day, s, d.year);
      break;
    case platform::TDateOrder::kYMD:
      std::snprintf(text, sizeof text, "%04d%c%d%c%d", d.year, s, d.month, s, d.day);
      break;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TInput input(data, size);
  static constexpr char kSeparators[] = {'/', '.', '-'};
  static const char* const kFormats[] = {"d/M/yyyy", "M/d/yyyy", "yyyy/M/d"};
  const std::uint8_t choice = input.Byte();
  TFormatSettings settings;
  settings.DateSeparator = kSeparators[choice % 3];
  settings.ShortDateFormat = kFormats[choice / 3 % 3];
  const TCalendarDate today{1900 + input.Byte(), 6, 15};
  const std::string text(input.Rest());

  const std::optional<double> value = Convert(text, settings, today);
  if (!value) return 0;
  FUZZ_CHECK(*value == std::floor(*value), "'%s' gives %f, not a whole day", text.c_str(), *value);
  FUZZ_CHECK(
      *value >= platform::EncodeDate(1, 1, 1) && *value <= platform::EncodeDate(9999, 12, 31),
      "'%s' gives %f, outside years 1 to 9999", text.c_str(), *value);
  FUZZ_CHECK(Convert(text, settings, today) == value, "a second conversion differs");
  FUZZ_CHECK(Convert("  " + text + "  ", settings, today) == value, "spaces change the value");
  const std::string written = Written(DayOf(*value), settings);
  FUZZ_CHECK(Convert(written, settings, today) == value, "'%s' written back as '%s' differs",
             text.c_str(), written.c_str());
  return 0;
}
