// Base of the test classes that drive the main window: every test function
// gets a fresh window, shown and active, in harness_.
#pragma once

#include <QObject>
#include <QTest>
#include <memory>

#include "WindowHarness.h"

namespace window_test {

class TWindowTest : public QObject {
  Q_OBJECT

 protected:
  std::unique_ptr<TWindowHarness> harness_;

 private slots:
  // A test class may declare its own init(); Qt Test then runs that one.
  void init() {
    harness_ = std::make_unique<TWindowHarness>();
    QVERIFY(harness_->Show());
  }
  void cleanup() { harness_.reset(); }
};

}  // namespace window_test
