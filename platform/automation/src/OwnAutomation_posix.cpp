// Automation without COM: only the classes of our own.
#include "OwnAutomation.h"

namespace platform::automation {

std::string SystemErrorText(THResult) { return std::string(); }

TAutomationSystem& SystemAutomation() { return OwnAutomation(); }

TComApartment::TComApartment() = default;
TComApartment::~TComApartment() = default;

}  // namespace platform::automation
