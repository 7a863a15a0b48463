// Windows: the output file stream on the system's file API (no sharing
// while open, truncation only once the file is ours, whole records).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "excels/Excels.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"

namespace {

namespace fs = std::filesystem;

class WindowsFileStream : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("xls-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(WindowsFileStream, TruncatesAnExistingFile) {
  std::ofstream(Path("a.xls"), std::ios::binary) << "old contents";
  auto stream = platform::TFileStream::Create(Path("a.xls"));
  EXPECT_EQ(fs::file_size(Path("a.xls")), 0u);
}

TEST_F(WindowsFileStream, FailuresNameTheFile) {
  fs::create_directory(Path("folder"));
  for (const std::string& path : {Path("missing\\a.xls"), Path("folder"), std::string("")}) {
    try {
      platform::TFileStream::Create(path);
      ADD_FAILURE() << path;
    } catch (const platform::EFCreateError& e) {
      EXPECT_EQ(e.what(), "Cannot create file " + path);
    }
  }
}

// A pipe would block the writes for ever once nothing reads it; a device
// is no file to keep. The pipe's server gets no byte.
TEST_F(WindowsFileStream, WhatIsNoDiskFileIsRefused) {
  const std::string pipeName = "\\\\.\\pipe\\xls-test-" + std::to_string(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 0, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::string& path : {pipeName, std::string("NUL")}) {
    try {
      platform::TFileStream::Create(path);
      ADD_FAILURE() << path << " accepted";
    } catch (const platform::EFCreateError& e) {
      EXPECT_EQ(e.what(), "Cannot create file " + path + ": not a regular file");
    }
  }
  char byte;
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(server, &byte, 1, &got, nullptr) && got > 0);
  CloseHandle(server);
}

TEST_F(WindowsFileStream, HeldFileIsSharedWithNobodyAndStaysIntact) {
  excels::TXlsFile first;
  first.Open(Path("a.xls"));
  first.WriteInteger(1, 1, 1);

  excels::TXlsFile second;
  EXPECT_THROW(second.Open(Path("a.xls")), platform::EFCreateError);
  const HANDLE reader = CreateFileA(Path("a.xls").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE) << "a reader got the file while it was written";
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);

  EXPECT_EQ(fs::file_size(Path("a.xls")), 95u + 13u);
  first.Close();
  const std::string file = Read(Path("a.xls"));
  EXPECT_EQ(file.size(), 95u + 13u + 4u);
  EXPECT_EQ(file.substr(file.size() - 4), std::string("\x0A\x00\x00\x00", 4));
  EXPECT_NO_THROW(second.Open(Path("a.xls")));  // free again once closed
}

TEST_F(WindowsFileStream, WritesAppendInOrder) {
  auto stream = platform::TFileStream::Create(Path("a.bin"));
  const std::uint8_t one[] = {1, 2, 3};
  const std::uint8_t two[] = {4, 5};
  stream->Write(one);
  stream->Write(two);
  stream->Write({});
  stream.reset();
  EXPECT_EQ(Read(Path("a.bin")), std::string("\x01\x02\x03\x04\x05"));
}

}  // namespace
