// Automation without COM: ProgIDs are served by classes of our own that the
// layers above register (RegisterOwnClass).
#include <map>
#include <mutex>

#include "platform/automation/Automation.h"

namespace platform::automation {
namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

class TOwnAutomation final : public TAutomationSystem {
 public:
  void Register(const std::string& progId, TClassFactory factory) {
    const std::lock_guard lock(mutex_);
    factories_[Lowered(progId)] = std::move(factory);
  }

  // Our objects run only while referenced: there is never one to attach to.
  TAutoRef GetActiveObject(const std::string& progId) override {
    FactoryOf(progId);
    throw EOleSysError(kMkEUnavailable);
  }

  TAutoRef CreateObject(const std::string& progId) override {
    return FactoryOf(progId)();
  }

 private:
  // Throws as COM does for a ProgID that no class answers to.
  TClassFactory FactoryOf(const std::string& progId) {
    const std::lock_guard lock(mutex_);
    const auto found = factories_.find(Lowered(progId));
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
