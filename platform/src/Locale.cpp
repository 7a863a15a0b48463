// Today's date, the same on every system (local time is
// Locale_<system>.cpp's).
#include <ctime>

#include "System.h"
#include "platform/Conversions.h"

namespace platform {

TCalendarDate Today() {
  const std::tm local = LocalTime(std::time(nullptr));
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
