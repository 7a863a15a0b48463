// A fresh folder of the system's temporary files for each test, removed
// after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "../writer/ExpectedBytes.h"

namespace testing_support {

class TTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random name, made only if nobody has it: other runs may share the
    // temporary folder.
    std::random_device random;
    do {
      dir_ = std::filesystem::temp_directory_path() / ("xls-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(dir_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static TBytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
};

}  // namespace testing_support
