// The test classes of window_tests, by name; main runs the one named on
// its command line, so ctest reports each group on its own.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace window_test {

using TTestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::map<std::string, TTestFactory>& TestRegistry() {
  static std::map<std::string, TTestFactory> registry;
  return registry;
}

}  // namespace window_test

#define WINDOW_TEST(Class)                                        \
  static const bool registered##Class = [] {                      \
    window_test::TestRegistry()[#Class] = [] {                    \
      return std::unique_ptr<QObject>(std::make_unique<Class>()); \
    };                                                            \
    return true;                                                  \
  }();
