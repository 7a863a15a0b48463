// Reading a worksheet file for showing, and writing it as an .xlsx
// workbook: the part of the rendition that needs no automation.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "WrittenXlsx.h"
#include "XlsxWriter.h"
#include "calc/Rendition.h"
#include "platform/Errors.h"

namespace calc {
namespace {

using excels::TCell;
using excels::TSheet;

constexpr std::size_t kPiece = std::size_t{64} * 1024;  // copied at a time

// A descriptor, closed with its owner.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

[[noreturn]] void RefuseWrite(const std::string& path) {
  throw platform::EWriteError("Cannot write file " + path + ": " + std::strerror(errno));
}

// Replaces the content of the file `path` with that of the file `from`;
// `path` stays the file it is (its inode, owner and mode).
void CopyInto(const std::string& from, const std::string& path) {
  const TFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) RefuseWrite(path);
  TFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out) RefuseWrite(path);
  std::vector<char> piece(kPiece);
  for (;;) {
    const ssize_t n = ::read(in.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RefuseWrite(path);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = ::write(out.get(), piece.data() + done, n - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) RefuseWrite(path);
      done += written;
    }
  }
  if (::close(out.release()) != 0) RefuseWrite(path);
}

}  // namespace

excels::TSheet ReadForShowing(const std::string& fileName) {
  TSheet sheet = excels::InspectXlsFile(fileName);  // EFOpenError names the file
  const auto refuse = [&](const std::string& problem) {
    throw platform::EFOpenError("Cannot open file " + fileName + ": " + problem);
  };
  if (sheet.state != excels::TSheetState::kComplete) refuse(sheet.problem);
  for (const TCell& cell : sheet.cells) {
    if (cell.column > kMaxXlsxColumn)
      refuse("the cell at row " + std::to_string(cell.row) + ", column " +
             std::to_string(cell.column) + " lies beyond the last column (" +
             std::to_string(kMaxXlsxColumn) + ")");
  }
  return sheet;
}

void WriteXlsx(const TSheet& sheet, const std::string& fileName, const std::string& path,
               const std::string& tempFolder) {
  const TXlsxContent content(sheet, fileName);
  // libzip writes a workbook as a new file renamed to its name: written
  // in the temporary folder, it is copied into `path`.
  std::string archive = tempFolder + "/xlsx-XXXXXX";
  const TFd made(::mkstemp(archive.data()));
  if (!made) RefuseWrite(path);
  try {
    WriteXlsxArchive(content, archive, path);
    CopyInto(archive, path);
  } catch (...) {
    ::unlink(archive.c_str());
    throw;
  }
  ::unlink(archive.c_str());
  // Writes can fail unseen (libzip's, when a full disk frees again): the
  // workbook is read back and compared in full.
  CheckWrittenXlsx(path, content);
}

}  // namespace calc
