// Runs one test class: window_tests <Class> [QTest options and functions].
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <vector>

#include "TestRegistry.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const auto& registry = window_test::TestRegistry();
  const auto test = argc > 1 ? registry.find(argv[1]) : registry.end();
  if (test == registry.end()) {
    std::fprintf(stderr, "usage: %s <test class> [QTest options]\nclasses:", argv[0]);
    for (const auto& [name, factory] : registry) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<char*> arguments{argv[0]};
  arguments.insert(arguments.end(), argv + 2, argv + argc);
  const auto object = test->second();
  return QTest::qExec(object.get(), static_cast<int>(arguments.size()), arguments.data());
}
