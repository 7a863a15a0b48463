// The user's number and date settings and today's date, on Windows.
#include <windows.h>

#include <ctime>
#include <string>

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

TCalendarDate Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
