// The classes of our own that RegisterOwnClass registers: all the
// automation there is without COM, and on Windows the stand-in for a
// ProgID that COM does not know.
#pragma once

#include "platform/automation/Automation.h"

namespace platform::automation {

// Serves the registered classes; other ProgIDs are unknown (EOleSysError
// "OLE error 800401F3").
TAutomationSystem& OwnAutomation();

// Whether a class is registered for `progId` (compared without regard to
// case).
bool IsOwnClass(const std::string& progId);

}  // namespace platform::automation
