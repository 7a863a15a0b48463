// What a stand-in program records, received through a FIFO: the test waits
// for the stand-in's write itself, never for a length of time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The FIFO `path`, open for reading from the start: a stand-in writing
// into it never blocks, and Read waits until one has written and closed.
class TRecordFifo {
 public:
  explicit TRecordFifo(std::filesystem::path path) : path_(std::move(path)) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_;
    Open();
  }
  ~TRecordFifo() { ::close(fd_); }
  TRecordFifo(const TRecordFifo&) = delete;
  TRecordFifo& operator=(const TRecordFifo&) = delete;

  // What the next writer wrote, once it closed the FIFO; empty, with a
  // failure, when none came within a minute (a start that never happens).
  std::string Read() {
    std::string text;
    while (true) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 60'000) != 1) {
        ADD_FAILURE() << "nothing was written into " << path_;
        break;
      }
      char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got == 0) break;  // the writer is done
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd_);
    Open();  // ready for the next writer
    return text;
  }

  const std::filesystem::path& Path() const { return path_; }

 private:
  void Open() { fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

  std::filesystem::path path_;
  int fd_ = -1;
};
