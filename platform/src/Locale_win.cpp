// The user's number and date settings and local time, on Windows.
#include <windows.h>

#include <ctime>
#include <string>

#include "System.h"
#include "platform/Conversions.h"

namespace platform {

namespace {

std::string UserLocaleInfo(LCTYPE type) {
  char buffer[128];
  const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  return length > 1 ? std::string(buffer, length - 1) : std::string();
}

}  // namespace

TFormatSettings FormatSettingsFromLocale() {
  TFormatSettings settings;
  const std::string decimal = UserLocaleInfo(LOCALE_SDECIMAL);
  const std::string date = UserLocaleInfo(LOCALE_SDATE);
  const std::string shortDate = UserLocaleInfo(LOCALE_SSHORTDATE);
  if (!decimal.empty()) settings.DecimalSeparator = decimal[0];
  if (!date.empty()) settings.DateSeparator = date[0];
  if (!shortDate.empty()) settings.ShortDateFormat = shortDate;
  return settings;
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  localtime_s(&local, &time);
  return local;
}

}  // namespace platform
