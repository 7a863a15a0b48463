// The application object: initialises the platform (the window system, and
// automation for the hand-off), runs the message loop.
#pragma once

#include <memory>

class QApplication;

namespace platform {

class TApplication {
 public:
  // REQUIRES: one TApplication per process.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Runs the message loop until the last window closes.
  int Run();

 private:
  std::unique_ptr<QApplication> app_;
  bool automationInitialized_ = false;
};

}  // namespace platform
