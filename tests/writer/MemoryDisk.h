// Files in memory for the writer, for tests, benchmarks and fuzzers: one
// sink that stores, and fails as a full disk does when asked to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "excels/Excels.h"
#include "platform/Errors.h"

namespace testing_support {

using TBytes = std::vector<std::uint8_t>;

// TXlsFile writes into it through Factory(): each Open(name) creates or
// truncates the file `name`. While `full` is set every append fails with
// EWriteError "Cannot write file <name>: No space left on device" and
// stores nothing.
class TMemoryDisk {
 public:
  bool full = false;

  excels::TSinkFactory Factory() {
    return [this](const std::string& name) {
      files_[name] = {};
      return std::make_unique<TSink>(*this, name);
    };
  }

  const TBytes& File(const std::string& name) { return files_[name].bytes; }
  // Where each append to `name` ended, in order: the writer hands over
  // whole records, so these are where whole records end.
  const std::vector<std::size_t>& AppendEnds(const std::string& name) {
    return files_[name].appendEnds;
  }
  // The sizes of the appends to `name`, in order.
  std::vector<std::size_t> Appends(const std::string& name) {
    std::vector<std::size_t> sizes;
    std::size_t start = 0;
    for (std::size_t end : AppendEnds(name)) {
      sizes.push_back(end - start);
      start = end;
    }
    return sizes;
  }
  void Erase(const std::string& name) { files_.erase(name); }

 private:
  struct TStored {
    TBytes bytes;
    std::vector<std::size_t> appendEnds;
  };

  class TSink : public excels::TRecordSink {
   public:
    TSink(TMemoryDisk& disk, std::string name) : disk_(disk), name_(std::move(name)) {}
    void Append(std::span<const std::uint8_t> bytes) override {
      if (disk_.full) {
        throw platform::EWriteError("Cannot write file " + name_ + ": No space left on device");
      }
      TStored& file = disk_.files_[name_];
      file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end());
      file.appendEnds.push_back(file.bytes.size());
    }

   private:
    TMemoryDisk& disk_;
    std::string name_;
  };

  std::map<std::string, TStored> files_;
};

}  // namespace testing_support
