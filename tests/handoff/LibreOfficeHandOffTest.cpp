// The hand-off on Linux, with a stand-in `soffice` on PATH that records how
// it was started and copies the file it was given.
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "HandOff.h"
#include "excels/Excels.h"

namespace {

namespace fs = std::filesystem;
using platform::automation::EOleError;
using testing::ElementsAre;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  return parts;
}

class LibreOfficeHandOff : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/handoff-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    fs::create_directory(dir_ / "bin");
    fs::create_directory(dir_ / "record");
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    UseOwnPath();
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // PATH holds only our folder: no test may reach a real soffice.
  void UseOwnPath() const { ::setenv("PATH", (dir_ / "bin").string().c_str(), 1); }

  // Puts `script` on PATH as `soffice`.
  void InstallStandIn(const std::string& script, fs::perms perms = fs::perms::owner_all) {
    const fs::path program = dir_ / "bin" / "soffice";
    std::ofstream(program) << script;
    fs::permissions(program, perms);
    UseOwnPath();
  }

  // Records its arguments (NUL-separated), a copy of the file it was given
  // as its third argument, its session and its standard input; "args" is
  // written last.
  void InstallRecordingStandIn() {
    const std::string record = (dir_ / "record").string();
    InstallStandIn("#!/bin/sh\n"
                   "PATH=/usr/bin:/bin\n"
                   "cat -- \"$3\" > " + record + "/copy\n"
                   "cut -d' ' -f6 /proc/$$/stat > " + record + "/session\n"
                   "readlink /proc/$$/fd/0 > " + record + "/stdin\n"
                   "printf '%s\\0' \"$@\" > " + record + "/args.part\n"
                   "mv " + record + "/args.part " + record + "/args\n");
  }

  // Waits for the stand-in to finish recording.
  bool WaitForRecord() const {
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(dir_ / "record" / "args")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string Record(const std::string& name) const { return ReadFile(dir_ / "record" / name); }

  // A complete worksheet file, written and closed.
  std::string WriteWorksheet(const fs::path& path) const {
    excels::TXlsFile xls;
    xls.Open(path.string());
    xls.WriteString(1, 1, excels::taLeftJustify, "handed over");
    xls.WriteNumber(2, 1, 1.5L);
    xls.Close();
    return ReadFile(path);
  }

  std::string HandOffError(const std::string& fileName) {
    try {
      OpenInSpreadsheet(fileName);
      return "";
    } catch (const EOleError& e) {
      return e.what();
    }
  }

  fs::path dir_;
  std::string savedPath_;
};

TEST_F(LibreOfficeHandOff, StartsSofficeOnTheCompleteFileAsANewDocument) {
  InstallRecordingStandIn();
  const fs::path file = dir_ / "Demo.XLS";
  const std::string written = WriteWorksheet(file);

  ASSERT_EQ(HandOffError(file.string()), "");
  ASSERT_TRUE(WaitForRecord());
  EXPECT_THAT(SplitAtNul(Record("args")), ElementsAre("--calc", "-n", file.string()));
  const std::string copy = Record("copy");
  EXPECT_EQ(copy, written);
  ASSERT_GE(copy.size(), 4u);
  EXPECT_EQ(copy.substr(copy.size() - 4), std::string("\x0A\x00\x00\x00", 4)) << "no EOF record";
}

TEST_F(LibreOfficeHandOff, PathGoesAsOneArgumentWhateverItHoldsAndNeverThroughAShell) {
  InstallRecordingStandIn();
  const fs::path folder = dir_ / "it's a \"folder\"; rm -rf x & $(echo no) `id`";
  fs::create_directory(folder);
  const fs::path file = folder / "my file;*.XLS";
  WriteWorksheet(file);

  ASSERT_EQ(HandOffError(file.string()), "");
  ASSERT_TRUE(WaitForRecord());
  EXPECT_THAT(SplitAtNul(Record("args")), ElementsAre("--calc", "-n", file.string()));
  EXPECT_TRUE(fs::exists(folder)) << "a shell ran the path";
}

TEST_F(LibreOfficeHandOff, RelativePathIsMadeAbsoluteSoItCannotPassForAnOption) {
  InstallRecordingStandIn();
  const fs::path file = dir_ / "-n.xls";
  WriteWorksheet(file);
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  const std::string error = HandOffError("-n.xls");
  fs::current_path(saved);

  ASSERT_EQ(error, "");
  ASSERT_TRUE(WaitForRecord());
  EXPECT_THAT(SplitAtNul(Record("args")), ElementsAre("--calc", "-n", file.string()));
}

TEST_F(LibreOfficeHandOff, SofficeRunsDetachedAndLeavesNoChildBehind) {
  InstallRecordingStandIn();
  const fs::path file = dir_ / "Demo.XLS";
  WriteWorksheet(file);

  ASSERT_EQ(HandOffError(file.string()), "");
  ASSERT_TRUE(WaitForRecord());
  EXPECT_NE(std::stoi(Record("session")), ::getsid(0));
  EXPECT_EQ(Record("stdin"), "/dev/null\n");
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "a child of ours is left to reap";
}

TEST_F(LibreOfficeHandOff, NoSofficeOnPathMeansNoSpreadsheetProgram) {
  const fs::path file = dir_ / "Demo.XLS";
  WriteWorksheet(file);
  EXPECT_EQ(HandOffError(file.string()),
            "No spreadsheet program was found (soffice is not installed)");

  InstallStandIn("#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(HandOffError(file.string()),
            "No spreadsheet program was found (soffice is not installed)")
      << "a soffice that cannot be run counts as none";
}

TEST_F(LibreOfficeHandOff, SofficeThatCannotStartIsReported) {
  InstallStandIn("#!/nonexistent/interpreter\n");
  const fs::path file = dir_ / "Demo.XLS";
  WriteWorksheet(file);
  EXPECT_EQ(HandOffError(file.string()),
            "Cannot start " + (dir_ / "bin" / "soffice").string() +
                ": No such file or directory");
}

TEST_F(LibreOfficeHandOff, FileThatCannotBeReadEndsItBeforeAnythingIsShown) {
  InstallRecordingStandIn();
  const std::string missing = (dir_ / "gone.xls").string();
  EXPECT_EQ(HandOffError(missing), "Cannot open file " + missing + ": No such file or directory");
  EXPECT_EQ(HandOffError(dir_.string()), "Cannot open file " + dir_.string() + ": Not a regular file");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(dir_ / "record" / "args"));
}

TEST(OwnAutomation, KnowsOnlyTheSpreadsheetProgId) {
  auto& system = platform::automation::SystemAutomation();
  for (auto attempt : {&platform::automation::TAutomationSystem::GetActiveObject,
                       &platform::automation::TAutomationSystem::CreateObject}) {
    try {
      (system.*attempt)("Word.Application");
      ADD_FAILURE();
    } catch (const platform::automation::EOleSysError& e) {
      EXPECT_STREQ(e.what(), "OLE error 800401F3");
    }
  }
}

}  // namespace
