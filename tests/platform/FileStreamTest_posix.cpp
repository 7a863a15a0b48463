// The output file on a POSIX file system: what is no regular file, a
// second writer, inheritance by programs, whole records under write
// failures and under a killed process.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "excels/Excels.h"
#include "platform/Errors.h"
#include "platform/FileBytes.h"
#include "platform/FileStream.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Header;
using testing_support::TTempDir;

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

using FileCreationTest = TTempDir;

// A FIFO or a socket would block the writes for ever once nothing reads
// it, a block device would be overwritten: each is refused as it is opened
// (the FIFO has no reader, so an open that waited for one would not
// return) and left as it was.
TEST_F(FileCreationTest, WhatIsNoRegularFileIsRefusedAndLeftAlone) {
  struct TCase {
    const char* name;
    mode_t type;
    std::function<bool(const std::string&)> make;  // false: cannot be made here
  };
  const TCase cases[] = {
      {"fifo", S_IFIFO, [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
      {"socket", S_IFSOCK,
       [](const std::string& path) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
       }},
      // The first loop device: opened, never written.
      {"block", S_IFBLK,
       [](const std::string& path) {
         return ::mknod(path.c_str(), S_IFBLK | 0600, ::makedev(7, 0)) == 0;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    if (!c.make(path)) {
      EXPECT_EQ(c.type, mode_t{S_IFBLK}) << "cannot make " << path;  // mknod needs privileges
      continue;
    }
    try {
      platform::TFileStream::Create(path);
      ADD_FAILURE() << "accepted";
    } catch (const platform::EFCreateError& e) {
      EXPECT_EQ(e.what(), "Cannot create file " + path + ": not a regular file");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  // Nothing was written into the FIFO.
  const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
}

// Character devices stay accepted: /dev/null discards a sheet, and
// /dev/full shows a full disk (below).
TEST_F(FileCreationTest, CharacterDevicesAreWrittenAsFiles) {
  excels::TXlsFile xls;
  xls.Open("/dev/null");
  xls.WriteInteger(1, 1, 1);
  EXPECT_NO_THROW(xls.Close());
}

TEST_F(FileCreationTest, ASecondWriterIsRefusedAndTheFirstFileStaysIntact) {
  excels::TXlsFile first;
  first.Open(Path("a.xls"));
  first.WriteInteger(1, 1, 1);

  excels::TXlsFile second;
  EXPECT_THROW(second.Open(Path("a.xls")), platform::EFCreateError);
  const int status = InChild([&] {
    try {
      platform::TFileStream::Create(Path("a.xls"));
    } catch (const platform::EFCreateError&) {
      ::_exit(7);
    }
  });
  EXPECT_EQ(WEXITSTATUS(status), 7) << "another process opened the held file";

  EXPECT_EQ(fs::file_size(Path("a.xls")), 95u + 13u);
  first.Close();
  EXPECT_EQ(fs::file_size(Path("a.xls")), 95u + 13u + 4u);
  EXPECT_NO_THROW(second.Open(Path("a.xls")));  // free again once closed
}

TEST_F(FileCreationTest, DescriptorIsNotInheritedByPrograms) {
  auto stream = platform::TFileStream::Create(Path("a.xls"));
  int found = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) != fs::path(Path("a.xls"))) continue;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ++found;
  }
  EXPECT_EQ(found, 1);
}

using FileWriteFailureTest = TTempDir;

TEST_F(FileWriteFailureTest, FullDeviceIsReportedWithTheSystemReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  excels::TXlsFile xls;
  try {
    xls.Open("/dev/full");
    FAIL() << "no error";
  } catch (const platform::EWriteError& e) {
    EXPECT_STREQ(e.what(), "Cannot write file /dev/full: No space left on device");
  }
  EXPECT_FALSE(xls.IsOpen());
}

// With the file size limited, the write that crosses the limit is partly
// stored by the system; the file must be cut back to its last whole record.
TEST_F(FileWriteFailureTest, ShortWriteIsCutBackToTheLastWholeRecord) {
  const std::string path = Path("limited.xls");
  const int status = InChild([&] {
    (void)::signal(SIGXFSZ, SIG_IGN);  // a failure shows: SIGXFSZ kills the child
    rlimit limit{100, 100};            // header (95) fits, the first cell (13) crosses
    ::setrlimit(RLIMIT_FSIZE, &limit);
    excels::TXlsFile xls;
    xls.Open(path);
    try {
      xls.WriteInteger(1, 1, 1);
    } catch (const platform::EWriteError& e) {
      const bool named = std::string(e.what()) == "Cannot write file " + path + ": File too large";
      if (named && xls.IsOpen()) ::_exit(3);
    }
    ::_exit(1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(Read(path), Header());
}

}  // namespace

namespace {

// A failure keeps the system's code behind its message, for programs that
// act on the cause rather than the words.
TEST_F(FileCreationTest, FailuresKeepTheSystemsCode) {
  const std::string missingFolder = Path("no-such-folder/Demo.XLS");
  const struct {
    const char* name;
    std::function<void()> fail;
    int code;
  } cases[] = {
      {"create in a missing folder", [&] { platform::TFileStream::Create(missingFolder); }, ENOENT},
      {"read a missing file", [&] { platform::TFileReader::Open(missingFolder); }, ENOENT},
      {"create over a folder", [&] { platform::TFileStream::Create(Path("")); }, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.fail();
      ADD_FAILURE() << "no failure";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.SystemCode(), c.code) << e.what();
    }
  }
}

}  // namespace
