// Steps on files by name on Windows.
#include "platform/FileSystem.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "System_win.h"

namespace platform {
namespace {

constexpr DWORD kPiece = 64 * 1024;  // copied at a time

int LastError() { return static_cast<int>(GetLastError()); }

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string letters(6, ' ');
  for (char& letter : letters) letter = kLetters[pick(random)];
  return letters;
}

bool WriteAll(HANDLE file, const char* bytes, DWORD count) {
  for (DWORD done = 0; done < count;) {
    DWORD written = 0;
    if (!WriteFile(file, bytes + done, count - done, &written, nullptr)) return false;
    done += written;
  }
  return true;
}

}  // namespace

TNewFile CreateUniqueFile(const std::string& folder, const std::string& prefix, TNewFileAccess) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string path = JoinedPath(folder, prefix + RandomLetters());
    const TSystemFile file = Owned(Open(path, GENERIC_WRITE, 0, CREATE_NEW));
    if (file.IsOpen()) return {path, 0};
    if (GetLastError() != ERROR_FILE_EXISTS) return {"", LastError()};
  }
  return {"", ERROR_FILE_EXISTS};
}

namespace {

// Ctrl+C, Ctrl+Break and closing the console end a console program from
// a thread of the system's while the step's files are open, and an open
// file cannot be removed: the handler asks the step to stop, waits until
// the folder is gone, and leaves the ending to the system's handler.
std::atomic<bool> gInterrupted{false};
HANDLE gScratchGone = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // manual reset, set

BOOL WINAPI StopScratchWork(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  gInterrupted = true;
  // A closed console's process is ended by the system after 5 s anyway.
  WaitForSingleObject(gScratchGone, INFINITE);
  return FALSE;
}

}  // namespace

bool ScratchWorkInterrupted() { return gInterrupted; }

TScratchFolder::TScratchFolder(const std::string& folder, const std::string& prefix) {
  for (int tries = 0; tries < 100; ++tries) {
    std::string path = JoinedPath(folder, prefix + RandomLetters());
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = std::move(path);
      gInterrupted = false;
      ResetEvent(gScratchGone);
      SetConsoleCtrlHandler(StopScratchWork, TRUE);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      error_ = LastError();
      return;
    }
  }
  error_ = ERROR_ALREADY_EXISTS;
}

TScratchFolder::~TScratchFolder() {
  if (path_.empty()) return;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        DeleteFileA((path_ + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path_.c_str());
  SetEvent(gScratchGone);
  SetConsoleCtrlHandler(StopScratchWork, FALSE);
}

int SyncFile(const std::string& path) {
  const TSystemFile file = Owned(Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  return file.IsOpen() && FlushFileBuffers(Handle(file)) ? 0 : LastError();
}

int RenameFile(const std::string& from, const std::string& to, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return MoveFileExA(from.c_str(), to.c_str(), flags) ? 0 : LastError();
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

int CopyFileInto(const std::string& from, const std::string& to) {
  const TSystemFile in = Owned(Open(from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  if (!in.IsOpen()) return LastError();
  TSystemFile out = Owned(Open(to, GENERIC_WRITE, 0, OPEN_ALWAYS));
  if (!out.IsOpen() || !SetEndOfFile(Handle(out))) return LastError();
  std::vector<char> piece(kPiece);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(Handle(in), piece.data(), kPiece, &n, nullptr)) return LastError();
    if (n == 0) break;
    if (!WriteAll(Handle(out), piece.data(), n)) return LastError();
  }
  return out.Close();
}

TFileKind FileKindOf(const std::string& path) {
  const TSystemFile file =
      Owned(Open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  if (!file.IsOpen()) {
    const int error = LastError();
    // A folder opens only for backup; devices answer their own way.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TFileKind::kMissing
                                                                          : TFileKind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(Handle(file)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(Handle(file), &information))
    return TFileKind::kOther;
  const DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return (information.dwFileAttributes & notRegular) != 0 ? TFileKind::kOther : TFileKind::kRegular;
}

bool SameFile(const std::string& a, const std::string& b) {
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& information) {
    const TSystemFile file =
        Owned(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.IsOpen() && GetFileInformationByHandle(Handle(file), &information);
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return identity(a, first) && identity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

int TakeAccessOf(const std::string&, const std::string&) { return 0; }

TDescriptor OpenForReading(const std::string& path) {
  TSystemFile file = Owned(Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  if (!file.IsOpen()) return {-1, LastError()};
  // Binary: libzip reads the bytes as they are.
  const int fd = _open_osfhandle(file.Native(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return {-1, ERROR_TOO_MANY_OPEN_FILES};
  file.Release();
  return {fd, 0};
}

void CloseDescriptor(int fd) { _close(fd); }

// The caller's framework names it (GetModuleFileName's text).
std::string RunningProgramFolder() { return ""; }

}  // namespace platform
