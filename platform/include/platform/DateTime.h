/// @file
/// TDateTime: the date type of the text conversions and of the worksheet.
#pragma once

namespace platform {

/// Days since 30 December 1899 (day 0), the time of day as the fraction.
using TDateTime = double;

}  // namespace platform
