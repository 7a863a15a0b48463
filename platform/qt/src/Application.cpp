#include "platform/qt/Application.h"

#include <QApplication>

#include "platform/automation/Automation.h"

namespace platform {

// Automation (COM on Windows, a single-threaded apartment for this thread)
// is ready before any window exists; the hand-off relies on it.
TApplication::TApplication(int& argc, char** argv)
    : com_(std::make_unique<automation::TComApartment>()),
      app_(std::make_unique<QApplication>(argc, argv)) {}

TApplication::~TApplication() = default;

int TApplication::Run() { return app_->exec(); }

}  // namespace platform
