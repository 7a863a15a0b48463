/// @file
/// The application object: initialises the platform (the window system, and
/// automation for the hand-off), runs the message loop.
#pragma once

#include <memory>

class QApplication;

namespace platform {
namespace automation {
class TComApartment;
}

/// The application object (see Application.h).
class TApplication {
 public:
  /// REQUIRES: one TApplication per process.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  /// Runs the message loop until the last window closes.
  int Run();

 private:
  /// Declared first: automation is initialised before the window system and
  /// ended after it.
  std::unique_ptr<automation::TComApartment> com_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace platform
