// Base of the test classes that drive the main window: every test function
// gets a fresh window, shown and active, in FHarness.
#pragma once

#include <QObject>
#include <QTest>
#include <memory>

#include "WindowHarness.h"

namespace window_test {

class TWindowTest : public QObject {
  Q_OBJECT

 protected:
  std::unique_ptr<TWindowHarness> FHarness;

 private slots:
  // A test class may declare its own init(); Qt Test then runs that one.
  void init() {
    FHarness = std::make_unique<TWindowHarness>();
    QVERIFY(FHarness->Show());
  }
  void cleanup() { FHarness.reset(); }
};

}  // namespace window_test
