// Automation without COM: ProgIDs are served by classes of our own that the
// layers above register (RegisterOwnClass).
#include <map>
#include <mutex>

#include "platform/Ascii.h"
#include "platform/automation/Automation.h"

namespace platform::automation {
namespace {

class TOwnAutomation final : public TAutomationSystem {
 public:
  void Register(const std::string& progId, TClassFactory factory) {
    const std::lock_guard lock(mutex_);
    factories_[AsciiLower(progId)] = std::move(factory);
  }

  // Our objects run only while referenced: there is never one to attach to.
  TAutoRef GetActiveObject(const std::string& progId) override {
    FactoryOf(progId);
    throw EOleSysError(kMkEUnavailable);
  }

  TAutoRef CreateObject(const std::string& progId) override { return FactoryOf(progId)(); }

 private:
  // Throws as COM does for a ProgID that no class answers to.
  TClassFactory FactoryOf(const std::string& progId) {
    const std::lock_guard lock(mutex_);
    const auto found = factories_.find(AsciiLower(progId));
    if (found == factories_.end() || !found->second) throw EOleSysError(kCoEClassString);
    return found->second;
  }

  std::mutex mutex_;
  std::map<std::string, TClassFactory> factories_;
};

TOwnAutomation& OwnAutomation() {
  static TOwnAutomation automation;
  return automation;
}

}  // namespace

std::string SystemErrorText(THResult) { return std::string(); }

TAutomationSystem& SystemAutomation() { return OwnAutomation(); }

void RegisterOwnClass(const std::string& progId, TClassFactory factory) {
  OwnAutomation().Register(progId, std::move(factory));
}

TComApartment::TComApartment() = default;
TComApartment::~TComApartment() = default;

}  // namespace platform::automation
