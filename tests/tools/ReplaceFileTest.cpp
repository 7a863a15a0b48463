// xlscheck's file replacement, on the system it is built for (Linux, or
// Windows under wine): the new bytes in place of the old, and the refusals
// that leave the original as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ReplaceFile.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own and one path in it. Demo.XLS does not exist until Write()
// creates it, so a test can also start with the file missing.
class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps runs at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() /
              ("replace-file-test-" + std::to_string(std::random_device{}()));
    fs::create_directory(folder_);
    path_ = (folder_ / "Demo.XLS").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next call. Binary mode keeps Windows from changing line ends.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Expects ReplaceFile to throw E with `message`, and the file and its
  // folder to be as they were.
  template <typename E>
  void ExpectRefused(const std::string& path, std::size_t expectedSize,
                     const std::string& message) {
    const std::string before = fs::exists(path_) ? Read() : "";
    try {
      xlscheck::ReplaceFile(path, "new bytes", expectedSize);
      FAIL() << "replaced " << path;
    } catch (const E& e) {
      // Compares only the beginning, so a message may end in the system's own wording.
      EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message);
    }
    if (fs::exists(path_)) {
      EXPECT_EQ(Read(), before);
    }
    // The folder holds one entry if Demo.XLS existed and none if it did not; a second one would be
    // a leftover.
    EXPECT_LE(FolderNames().size(), 1u) << "a file was left beside it";
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(ReplaceFileTest, PutsTheNewBytesInPlaceAndLeavesNothingBeside) {
  Write("old");
  // The explicit length keeps the zero byte and what follows it: 3 + 1 + 5 = 9. The last argument,
  // 3, is the size of "old".
  xlscheck::ReplaceFile(path_, std::string("new\0bytes", 9), 3);
  EXPECT_EQ(Read(), std::string("new\0bytes", 9));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Demo.XLS"});
}

TEST_F(ReplaceFileTest, RefusesWhatIsNoFileToReplace) {
  // Nothing has been written yet, so the path names no file.
  ExpectRefused<platform::EFOpenError>(path_, 0, "Cannot open file " + path_ + ": ");
  const std::string folder = (folder_ / "sub").string();
  fs::create_directory(folder);
  try {
    xlscheck::ReplaceFile(folder, "new bytes", 0);
    FAIL() << "replaced the folder " << folder;
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file " + folder + ": ", 0), 0u)
        << e.what();
  }
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ReplaceFileTest, RefusesAFileThatChangedSinceItWasRead) {
  // These are 9 bytes while the call below expects 3, as if the file had grown since it was read.
  Write("old bytes");
  ExpectRefused<platform::EWriteError>(
      path_, 3, "Cannot write file " + path_ + ": it changed while it was being read");
}

TEST_F(ReplaceFileTest, RefusesAFileTheWriterHoldsOpen) {
  const std::uint8_t record[] = {0x09, 0x08, 0x00, 0x00};
  {
    // The inner block closes the writer before the file is read back.
    auto writer = platform::TFileStream::Create(path_);
    writer->Write(record);
    try {
      // The expected size matches the four bytes written, so a changed size cannot be the reason
      // for the refusal.
      xlscheck::ReplaceFile(path_, "new bytes", sizeof record);
      FAIL() << "replaced a file held open for writing";
    } catch (const platform::EWriteError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot write file " + path_ + ": another program has it open for writing");
    }
  }
  // Read once the writer let go: Windows shares no file open for writing.
  EXPECT_EQ(Read(), std::string(reinterpret_cast<const char*>(record), sizeof record));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Demo.XLS"});
}

}  // namespace
