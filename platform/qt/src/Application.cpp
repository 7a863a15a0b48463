#include "platform/Application.h"

#include <QApplication>

namespace platform {

TApplication::TApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
  // AUTOMATION START-UP: the automation layer initialises COM here for this
  // thread as a single-threaded apartment, before any window exists, and
  // sets automationInitialized_ when that succeeded. Not wired yet.
}

TApplication::~TApplication() {
  // AUTOMATION END: uninitialise COM when automationInitialized_ is set.
}

int TApplication::Run() { return app_->exec(); }

}  // namespace platform
