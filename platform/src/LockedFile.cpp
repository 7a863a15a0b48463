// A file mended in place: what each refusal says and the steps on the
// locked file, the same on every system (the opening and locking is
// LockedFile_<system>.cpp's).
#include "platform/LockedFile.h"

#include "System.h"
#include "platform/Errors.h"

namespace platform {

struct TLockedFile::Handle {
  TSystemFile file;
  std::size_t size = 0;  // when opened and locked
};

TLockedFile::TLockedFile(const std::string& path) : path_(path) {
  TOpened opened = OpenToMend(path);
  switch (opened.refusal) {
    case TRefusal::kNone: break;
    case TRefusal::kCannotOpen: throw CannotOpen(path, TSystemError{opened.error});
    case TRefusal::kNotRegular: throw CannotOpen(path, "Not a regular file", opened.error);
    case TRefusal::kCannotWrite: throw CannotWrite(path, TSystemError{opened.error});
    case TRefusal::kHeldByWriter:
      throw CannotWrite(path, "another program has it open for writing", opened.error);
    case TRefusal::kHeldByReader:
      throw CannotWrite(path, "another program has it open for reading", opened.error);
  }
  handle_ = std::make_unique<Handle>(Handle{std::move(opened.file), opened.size});
}

TLockedFile::~TLockedFile() = default;

std::size_t TLockedFile::Size() const { return handle_->size; }

std::size_t TLockedFile::ReadAt(std::size_t offset, char* out, std::size_t count) {
  return ReadFully(handle_->file, path_, offset, out, count);
}

void TLockedFile::WriteAt(std::size_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const TMoved wrote =
        WriteSomeAt(handle_->file, offset + done, bytes.data() + done, bytes.size() - done);
    if (wrote.error != 0) throw CannotWrite(path_, TSystemError{wrote.error});
    if (wrote.count == 0) throw CannotWrite(path_, "nothing was written");
    done += wrote.count;
  }
}

void TLockedFile::Flush() {
  if (const int error = FlushFile(handle_->file); error != 0) {
    throw CannotWrite(path_, TSystemError{error});
  }
}

void TLockedFile::Cut(std::size_t length) {
  if (const int error = CutFile(handle_->file, length); error != 0) {
    throw CannotWrite(path_, TSystemError{error});
  }
}

}  // namespace platform
