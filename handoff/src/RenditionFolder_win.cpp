// The rendition folder on Windows: xlsdemo in the user's local application
// data, which only the user (and the system's administrators) may change.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <string>

#include "RenditionFolder_win.h"
#include "platform/Paths.h"
#include "platform/SystemText.h"

namespace handoff {
namespace {

constexpr const char* kFolderName = "xlsdemo";

// FOLDERID_LocalAppData in the ANSI code page (our paths' encoding):
// exactly, else its short path; nullopt with `named` set to a name for a
// message when neither converts.
std::optional<std::string> LocalAppData(std::string& named) {
  PWSTR wide = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &wide))) {
    CoTaskMemFree(wide);
    named = "%LOCALAPPDATA%";
    return std::nullopt;
  }
  const std::wstring path(wide);
  CoTaskMemFree(wide);
  std::optional<std::string> ansi = platform::SystemCodePagePath(path);
  if (!ansi) named = platform::ApproximatelyInSystemCodePage(path);
  return ansi;
}

// The folder `path` (ANSI) leads to, its links and junctions followed (a
// profile moved to another drive), as a drive path in the ANSI code page;
// nullopt when there is none.
std::optional<std::string> FinalPath(const std::string& path) {
  const HANDLE handle =
      CreateFileW(platform::SystemCodePageToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring final(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, final.data(),
                                                 static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  CloseHandle(handle);
  if (length == 0 || length >= final.size()) return std::nullopt;
  final.resize(length);
  // "\\?\D:\..." for a drive; "\\?\UNC\..." (a share) is not opened.
  const std::wstring prefix = L"\\\\?\\";
  if (final.starts_with(prefix)) final.erase(0, prefix.size());
  return platform::SystemCodePagePath(final);
}

// The local application data folder, opened as a real folder: as named,
// else where its links or junctions lead, which is then checked the same
// way (no link left on its way).
std::optional<TFolder> OpenLocalAppData(const std::string& local) {
  if (std::optional<TFolder> folder = TFolder::Open(local)) return folder;
  const std::optional<std::string> final = FinalPath(local);
  return final ? TFolder::Open(*final) : std::nullopt;
}

}  // namespace

TFolder RenditionFolderIn(const std::string& localAppData) {
  std::optional<TFolder> folder = OpenLocalAppData(localAppData);
  if (folder) folder = folder->OwnFolder(kFolderName);
  if (!folder) throw platform::CannotCreate(platform::JoinedPath(localAppData, kFolderName));
  return *std::move(folder);
}

// No fallback folders here: `now` has nothing to clear.
TFolder RenditionFolder(const std::string& /*snap: none on Windows*/,
                        std::chrono::system_clock::time_point /*now*/) {
  std::string named;
  const std::optional<std::string> local = LocalAppData(named);
  if (!local) throw platform::CannotCreate(platform::JoinedPath(named, kFolderName));
  return RenditionFolderIn(*local);
}

}  // namespace handoff
