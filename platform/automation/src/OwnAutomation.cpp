// ProgIDs served by classes of our own that the layers above register
// (RegisterOwnClass).
#include "OwnAutomation.h"

#include <map>
#include <mutex>

#include "platform/Ascii.h"

namespace platform::automation {
namespace {

class TOwnAutomation final : public TAutomationSystem {
 public:
  void Register(const std::string& progId, TClassFactory factory) {
    const std::lock_guard lock(mutex_);
    factories_[AsciiLower(progId)] = std::move(factory);
  }

  bool Has(const std::string& progId) {
    const std::lock_guard lock(mutex_);
    const auto found = factories_.find(AsciiLower(progId));
    return found != factories_.end() && found->second;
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

TOwnAutomation& Classes() {
  static TOwnAutomation automation;
  return automation;
}

}  // namespace

TAutomationSystem& OwnAutomation() { return Classes(); }

bool IsOwnClass(const std::string& progId) { return Classes().Has(progId); }

void RegisterOwnClass(const std::string& progId, TClassFactory factory) {
  Classes().Register(progId, std::move(factory));
}

}  // namespace platform::automation
