// The output file on a real file system when things go wrong, in both
// modes: a writer process killed at chosen records, a write that fails at
// every position of a file, and a second process on the same path. Every
// file left behind holds whole records only, and they are the records the
// writer was given, in order.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "../writer/ExpectedBytes.h"
#include "../writer/MixedCells.h"
#include "../writer/WholeRecords.h"
#include "excels/Excels.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace {

namespace fs = std::filesystem;
using excels::TXlsFile;
using testing_support::TBytes;
using testing_support::TMemoryDisk;
using testing_support::WholeRecords;
using testing_support::WriteMixedCell;

// The whole file that Open, `cells` calls of WriteMixedCell and Close give.
TBytes ExpectedFile(int cells) {
  TMemoryDisk disk;
  TXlsFile xls(disk.Factory());
  xls.Open("f");
  for (int i = 0; i < cells; ++i) WriteMixedCell(xls, i);
  xls.Close();
  return disk.File("f");
}

TBytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

bool IsPrefix(const TBytes& part, const TBytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

enum class TMode { kWriteThrough, kBulk };

void PrintTo(TMode mode, std::ostream* os) {
  *os << (mode == TMode::kBulk ? "bulk" : "write-through");
}

std::string ModeName(const ::testing::TestParamInfo<TMode>& info) {
  return info.param == TMode::kBulk ? "Bulk" : "WriteThrough";
}

class CrashTest : public ::testing::TestWithParam<TMode> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xls-crash-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    path_ = (dir_ / "out.xls").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  bool Bulk() const { return GetParam() == TMode::kBulk; }

  fs::path dir_;
  std::string path_;
};

// ---- a write that fails at each position ----

// What a child that met a failed write reports through a pipe: the error
// message, then the file as it was at that moment.
struct TFailureReport {
  std::string message;
  TBytes fileAtFailure;
};

// Where the writes of ExpectedFile(cells) end, in the given mode.
std::vector<std::size_t> WriteEnds(bool bulk, int cells) {
  std::vector<std::size_t> ends;
  std::size_t total = 0;
  class TRecorder : public excels::TRecordSink {
   public:
    TRecorder(std::vector<std::size_t>& ends, std::size_t& total) : ends_(ends), total_(total) {}
    void Append(std::span<const std::uint8_t> bytes) override {
      total_ += bytes.size();
      ends_.push_back(total_);
    }

   private:
    std::vector<std::size_t>& ends_;
    std::size_t& total_;
  };
  TXlsFile xls([&](const std::string&) { return std::make_unique<TRecorder>(ends, total); });
  xls.SetBulkMode(bulk);
  xls.Open("f");
  for (int i = 0; i < cells; ++i) WriteMixedCell(xls, i);
  xls.Close();
  return ends;
}

// ---- killed at a chosen record ----

// The platform's file, as the writer's own sink writes it, except that
// before its `stopAt`-th append the process says so through `report` and
// waits to be killed.
class TStoppingSink : public excels::TRecordSink {
 public:
  TStoppingSink(const std::string& path, std::size_t stopAt, int report)
      : stream_(platform::TFileStream::Create(path)), stopAt_(stopAt), report_(report) {}
  void Append(std::span<const std::uint8_t> bytes) override {
    if (appends_++ == stopAt_) {
      const char stopped = 's';
      if (::write(report_, &stopped, 1) != 1) ::_exit(4);
      for (;;) ::pause();
    }
    stream_->Write(bytes);
  }

 private:
  std::unique_ptr<platform::TFileStream> stream_;
  std::size_t stopAt_;
  int report_;
  std::size_t appends_ = 0;
};

// Whether a child writing `cells` cells stopped before its `stopAt`-th
// append; it is killed there.
bool KillAtAppend(const std::string& path, bool bulk, int cells, std::size_t stopAt) {
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    TXlsFile xls([&](const std::string& name) {
      return std::make_unique<TStoppingSink>(name, stopAt, report[1]);
    });
    xls.SetBulkMode(bulk);
    xls.Open(path);
    for (int i = 0; i < cells; ++i) WriteMixedCell(xls, i);
    xls.Close();
    ::_exit(0);
  }
  ::close(report[1]);
  char stopped = 0;
  const bool atTheAppend = ::read(report[0], &stopped, 1) == 1;
  ::close(report[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return atTheAppend;
}

using KilledWriterTest = CrashTest;

// Killed before the header, after it, after each of the first cells and
// in the middle, and before the last append (Close's): the file holds
// exactly what the appends before the kill wrote, nothing of the rest.
TEST_P(KilledWriterTest, LeavesExactlyTheRecordsWrittenBeforeTheKill) {
  const int cells = Bulk() ? 12000 : 300;
  const TBytes expected = ExpectedFile(cells);
  const std::vector<std::size_t> ends = WriteEnds(Bulk(), cells);
  ASSERT_GT(ends.size(), 4u);
  const std::set<std::size_t> stops = {0, 1, 2, 3, 4, ends.size() / 2, ends.size() - 1};
  for (const std::size_t stop : stops) {
    SCOPED_TRACE("killed before append " + std::to_string(stop) + " of " +
                 std::to_string(ends.size()));
    fs::remove(path_);
    ASSERT_TRUE(KillAtAppend(path_, Bulk(), cells, stop)) << "the writer ended before it";
    const TBytes file = ReadFile(path_);
    const std::size_t written = stop == 0 ? 0 : ends[stop - 1];
    EXPECT_EQ(file, TBytes(expected.begin(), expected.begin() + static_cast<long>(written)));
    EXPECT_TRUE(WholeRecords(file));
  }
}

// In a child limited to `limit` bytes of file: Open, the cells and Close,
// each repeated once after the first failure with the limit lifted.
int WriteWithLimit(const std::string& path, bool bulk, int cells, std::size_t limit, int report) {
  (void)::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
  rlimit fileSize{limit, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &fileSize);
  bool failed = false;
  auto attempt = [&](const std::function<void()>& call) {
    try {
      call();
    } catch (const platform::EWriteError& e) {
      if (failed) ::_exit(3);  // a second failure once there is room
      failed = true;
      const std::string message = e.what();
      const TBytes file = ReadFile(path);
      const std::uint32_t sizes[2] = {static_cast<std::uint32_t>(message.size()),
                                      static_cast<std::uint32_t>(file.size())};
      if (::write(report, sizes, sizeof sizes) != sizeof sizes ||
          ::write(report, message.data(), message.size()) < 0 ||
          ::write(report, file.data(), file.size()) < 0) {
        ::_exit(4);
      }
      fileSize.rlim_cur = RLIM_INFINITY;
      ::setrlimit(RLIMIT_FSIZE, &fileSize);
      call();  // the same call again, now that there is room
    }
  };
  TXlsFile xls;
  xls.SetBulkMode(bulk);
  attempt([&] { xls.Open(path); });
  for (int i = 0; i < cells; ++i) attempt([&] { WriteMixedCell(xls, i); });
  attempt([&] { xls.Close(); });
  return failed ? 0 : 2;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Runs WriteWithLimit in a child; the report when a write failed.
std::optional<TFailureReport> RunWithLimit(const std::string& path, bool bulk, int cells,
                                           std::size_t limit, int& exitCode) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    ::_exit(WriteWithLimit(path, bulk, cells, limit, pipeEnds[1]));
  }
  ::close(pipeEnds[1]);
  std::optional<TFailureReport> report;
  std::uint32_t sizes[2];
  if (ReadAll(pipeEnds[0], sizes, sizeof sizes)) {
    report.emplace();
    report->message.resize(sizes[0]);
    report->fileAtFailure.resize(sizes[1]);
    ReadAll(pipeEnds[0], report->message.data(), sizes[0]);
    ReadAll(pipeEnds[0], report->fileAtFailure.data(), sizes[1]);
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return report;
}

// The byte limits to try: write-through, every byte of a small file, so
// that each write fails at each of its positions; bulk, a larger file
// (several buffers) and each write's first, second, middle and last byte.
std::vector<std::size_t> Limits(bool bulk, int cells) {
  std::vector<std::size_t> limits;
  std::size_t begin = 0;
  for (std::size_t end : WriteEnds(bulk, cells)) {
    if (bulk) {
      limits.insert(limits.end(), {begin, begin + 1, (begin + end) / 2, end - 1});
    } else {
      for (std::size_t limit = begin; limit < end; ++limit) limits.push_back(limit);
    }
    begin = end;
  }
  return limits;
}

using FailingWriteTest = CrashTest;

TEST_P(FailingWriteTest, AtEveryPositionIsReportedLeavesWholeRecordsAndCanBeRepeated) {
  const int cells = Bulk() ? 12000 : 25;
  const TBytes expected = ExpectedFile(cells);
  const std::vector<std::size_t> limits = Limits(Bulk(), cells);
  ASSERT_GT(limits.size(), 20u);
  for (std::size_t limit : limits) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    int exitCode = -1;
    const auto report = RunWithLimit(path_, Bulk(), cells, limit, exitCode);
    ASSERT_EQ(exitCode, 0) << "2: no write failed, 3: a repeated call failed again";
    ASSERT_TRUE(report);
    EXPECT_EQ(report->message, "Cannot write file " + path_ + ": File too large");
    EXPECT_LE(report->fileAtFailure.size(), limit);
    EXPECT_TRUE(WholeRecords(report->fileAtFailure));
    EXPECT_TRUE(IsPrefix(report->fileAtFailure, expected));
    EXPECT_EQ(ReadFile(path_), expected) << "the file after the repeated call";
  }
}

// ---- a second process on the same path ----

using SecondProcessTest = CrashTest;

TEST_P(SecondProcessTest, IsRefusedAndTheFirstFileStaysIntact) {
  constexpr int kCells = 3000;
  const TBytes expected = ExpectedFile(2 * kCells);
  int opened[2], proceed[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(proceed), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    TXlsFile xls;
    xls.SetBulkMode(Bulk());
    xls.Open(path_);
    for (int i = 0; i < kCells; ++i) WriteMixedCell(xls, i);
    char signal = 'o';
    if (::write(opened[1], &signal, 1) != 1 || ::read(proceed[0], &signal, 1) != 1) ::_exit(1);
    for (int i = kCells; i < 2 * kCells; ++i) WriteMixedCell(xls, i);
    xls.Close();
    ::_exit(0);
  }
  char signal = 0;
  ASSERT_EQ(::read(opened[0], &signal, 1), 1);
  const TBytes before = ReadFile(path_);

  const pid_t second = ::fork();
  if (second == 0) {
    TXlsFile xls;
    xls.SetBulkMode(Bulk());
    try {
      xls.Open(path_);
    } catch (const platform::EFCreateError& e) {
      ::_exit(std::string(e.what()) == "Cannot create file " + path_ ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(second, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "1: the second process opened the file, 2: wrong message";
  EXPECT_EQ(ReadFile(path_), before) << "the second process touched the file";

  ASSERT_EQ(::write(proceed[1], &signal, 1), 1);
  ::waitpid(first, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(path_), expected);
  for (int fd : {opened[0], opened[1], proceed[0], proceed[1]}) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledWriterTest,
                         ::testing::Values(TMode::kWriteThrough, TMode::kBulk), ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, FailingWriteTest,
                         ::testing::Values(TMode::kWriteThrough, TMode::kBulk), ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, SecondProcessTest,
                         ::testing::Values(TMode::kWriteThrough, TMode::kBulk), ModeName);

}  // namespace
