// The output file stream: its refusals, whole writes and closing, the
// same on every system (the creating is FileStream_<system>.cpp's).
#include "platform/FileStream.h"

#include <utility>

#include "System.h"
#include "platform/Errors.h"

namespace platform {
namespace {

TFileStream::TCloseFault& CloseFault() {
  static TFileStream::TCloseFault fault;
  return fault;
}

}  // namespace

struct TFileStream::THandle {
  TSystemFile file;
  std::size_t length = 0;  // bytes stored by completed writes
  bool regular = true;     // false for a device written as a file
};

std::unique_ptr<TFileStream> TFileStream::Create(const std::string& path) {
  TOpened opened = CreateToWrite(path);
  if (opened.refusal == TRefusal::kNotRegular) {
    throw CannotCreate(path, "not a regular file", opened.error);
  }
  if (opened.refusal != TRefusal::kNone) throw CannotCreate(path, opened.error);
  return std::unique_ptr<TFileStream>(new TFileStream(
      path, std::make_unique<THandle>(THandle{std::move(opened.file), 0, opened.regular})));
}

TFileStream::TFileStream(std::string path, std::unique_ptr<THandle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}

TFileStream::~TFileStream() = default;

void TFileStream::Close() {
  if (!handle_->file.IsOpen()) return;
  int result = handle_->file.Close();
  if (CloseFault()) result = CloseFault()(result);
  if (result != 0) throw CannotWrite(path_, TSystemError{result});
}

TFileStream::TCloseFault TFileStream::SetCloseFault(TCloseFault fault) {
  return std::exchange(CloseFault(), std::move(fault));
}

void TFileStream::Write(std::span<const std::uint8_t> bytes) {
  const char* p = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const TMoved wrote = WriteSome(handle_->file, p, left);
    if (wrote.error != 0) {
      // Drop the part of this write that did get stored. Should the cut
      // fail, the next write still starts at the length.
      if (handle_->regular) (void)CutFile(handle_->file, handle_->length);
      throw CannotWrite(path_, TSystemError{wrote.error});
    }
    p += wrote.count;
    left -= wrote.count;
  }
  handle_->length += bytes.size();
}

}  // namespace platform
