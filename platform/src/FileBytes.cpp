// A file's bytes, read once or a block at a time: the checks and reads,
// the same on every system (the opening is FileBytes_<system>.cpp's).
#include "platform/FileBytes.h"

#include "System.h"
#include "platform/Errors.h"
#include "platform/LargeBuffer.h"

namespace platform {

std::unique_ptr<TFileBytes> TFileBytes::Open(const std::string& path, TBytesToRead bytesToRead) {
  const std::unique_ptr<TFileReader> reader = TFileReader::Open(path);
  const std::size_t size = bytesToRead(reader->FileSize());
  std::shared_ptr<void> buffer = AllocateLarge(size);
  char* const bytes = static_cast<char*>(buffer.get());
  // A file cut shorter meanwhile gives what is left.
  const std::size_t done = reader->ReadAt(0, bytes, size);
  return std::unique_ptr<TFileBytes>(
      new TFileBytes(std::move(buffer), {bytes, done}, reader->FileSize()));
}

TFileBytes::TFileBytes(std::shared_ptr<void> buffer, std::string_view bytes, std::size_t fileSize)
    : buffer_(std::move(buffer)), bytes_(bytes), fileSize_(fileSize) {}

TFileBytes::~TFileBytes() = default;

struct TFileReader::THandle {
  TSystemFile file;
};

std::unique_ptr<TFileReader> TFileReader::Open(const std::string& path) {
  TOpened opened = OpenToRead(path);
  if (opened.refusal == TRefusal::kNotRegular) throw CannotOpen(path, "Not a regular file");
  if (opened.refusal != TRefusal::kNone) throw CannotOpen(path, TSystemError{opened.error});
  return std::unique_ptr<TFileReader>(new TFileReader(
      path, std::make_unique<THandle>(THandle{std::move(opened.file)}), opened.size));
}

TFileReader::TFileReader(std::string path, std::unique_ptr<THandle> handle, std::size_t fileSize)
    : path_(std::move(path)), handle_(std::move(handle)), fileSize_(fileSize) {}

TFileReader::~TFileReader() = default;

std::size_t TFileReader::ReadAt(std::size_t offset, char* out, std::size_t count) {
  return ReadFully(handle_->file, path_, offset, out, count);
}

}  // namespace platform
