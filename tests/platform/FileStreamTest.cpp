// The output file on a real file system, on every system: truncation,
// failures by name, writes in order. What differs between systems is in
// FileStreamTest_posix.cpp and FileStreamTest_win.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;

using FileCreation = testing_support::TempDir;

TEST_F(FileCreation, TruncatesAnExistingFile) {
  WriteText(Path("a.xls"), "old contents");
  auto stream = platform::TFileStream::Create(Path("a.xls"));
  EXPECT_EQ(fs::file_size(Path("a.xls")), 0u);
}

TEST_F(FileCreation, FailuresNameTheFile) {
  fs::create_directory(Path("folder"));
  for (const std::string& path : {Path("missing/a.xls"), Path("folder"), std::string("")}) {
    try {
      platform::TFileStream::Create(path);
      ADD_FAILURE() << path;
    } catch (const platform::EFCreateError& e) {
      EXPECT_EQ(e.what(), "Cannot create file " + path);
    }
  }
}

TEST_F(FileCreation, WritesAppendInOrder) {
  auto stream = platform::TFileStream::Create(Path("a.bin"));
  const std::uint8_t one[] = {1, 2, 3};
  const std::uint8_t two[] = {4, 5};
  stream->Write(one);
  stream->Write(two);
  stream->Write({});
  stream.reset();
  EXPECT_EQ(Read(Path("a.bin")), (Bytes{1, 2, 3, 4, 5}));
}

}  // namespace
