#include "calc/RenditionFolder.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/automation/TrustedFiles.h"

namespace calc {
namespace {

constexpr std::string_view kPrefix = "sheet-";
constexpr std::string_view kSuffix = ".xlsx";
constexpr std::size_t kUniqueLength = 6;  // TFolder's XXXXXX
constexpr std::string_view kTempName = "xlsdemo-";
constexpr const char* kFolderName = "xlsdemo";

std::function<void(const std::string&)>& Seam() {
  static std::function<void(const std::string&)> seam;
  return seam;
}

[[noreturn]] void RefuseCreate(const std::string& path) { throw platform::CannotCreate(path); }

std::string Joined(const std::string& folder, std::string_view name) {
  return folder + (folder == "/" ? "" : "/") + std::string(name);
}

// A runtime folder of another user's (XDG_RUNTIME_DIR kept by `su`) is
// refused: that user could swap its xlsdemo.
std::optional<TFolder> RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return std::nullopt;
  const std::optional<TFolder> folder = TFolder::Open(runtime);
  if (!folder || !folder->IsPrivate()) return std::nullopt;
  return folder->OwnFolder(kFolderName);
}

// $TMPDIR when no other user can change what it holds, else /tmp: the
// owner of a TMPDIR kept by `su` could swap the folder made in it.
TFolder TempParent() {
  const char* tmp = std::getenv("TMPDIR");
  if (std::optional<TFolder> folder = TFolder::Open(tmp != nullptr ? tmp : ""))
    return *std::move(folder);
  std::optional<TFolder> folder = TFolder::Open("/tmp");
  if (!folder) RefuseCreate(Joined("/tmp", kTempName) + "XXXXXX");
  return *std::move(folder);
}

// ~/snap/<snap>/common/xlsdemo, the part of the home a Snap may read. The
// home must be the user's, and each folder below it a real folder of the
// user's that no one else may write.
TFolder SnapFolder(const std::string& snap) {
  const std::string home = platform::automation::HomeFolder();
  const std::string wanted = home + "/snap/" + snap + "/common/" + kFolderName;
  std::optional<TFolder> folder = TFolder::Open(home);
  if (!folder || !folder->Self().ours || snap.empty() || snap.find('/') != std::string::npos ||
      snap.front() == '.')
    RefuseCreate(wanted);
  // A Snap makes these on its first start, with modes of its own.
  for (const std::string& name : {std::string("snap"), snap, std::string("common")}) {
    std::optional<TFolder> sub = folder->Made(name);
    if (!sub || !sub->Self().ours || (sub->Self().mode & 022) != 0) RefuseCreate(wanted);
    folder = std::move(sub);
  }
  std::optional<TFolder> own = folder->OwnFolder(kFolderName);
  if (!own) RefuseCreate(wanted);
  return *std::move(own);
}

// "sheet-XXXXXX.xlsx" as NewRenditionFile makes it: XXXXXX.
std::optional<std::string_view> UniquePart(std::string_view name) {
  if (name.size() != kPrefix.size() + kUniqueLength + kSuffix.size() ||
      !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  return name.substr(kPrefix.size(), kUniqueLength);
}

// The size recorded in a sealed rendition's name "sheet-XXXXXX-<size>.xlsx".
std::optional<std::int64_t> RecordedSize(std::string_view name) {
  const std::size_t sizeAt = kPrefix.size() + kUniqueLength + 1;
  if (name.size() <= sizeAt + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix) || name[sizeAt - 1] != '-')
    return std::nullopt;
  const std::string_view digits = name.substr(sizeAt, name.size() - sizeAt - kSuffix.size());
  std::int64_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return size;
}

// Whether the entry is a rendition as WriteRendition left it, written more
// than `kept` ago.
bool IsOldRendition(const TFolder::TEntry& entry, std::time_t now, std::chrono::seconds kept) {
  const std::optional<std::int64_t> size = RecordedSize(entry.name);
  return size && entry.regular && entry.ours && entry.mode == 0400 && entry.links == 1 &&
         entry.size == *size && now - entry.modified > kept.count();
}

bool IsOurTempFolder(const TFolder::TEntry& entry) {
  return entry.name.size() == kTempName.size() + kUniqueLength &&
         entry.name.starts_with(kTempName) && entry.folder && entry.ours && entry.mode == 0700;
}

// The fallback folders that earlier processes left in $TMPDIR: their old
// renditions go as the current folder's do, and a folder that is then
// empty and was left unchanged for as long goes too.
void RemoveEarlierTempFolders(const std::string& current) {
  const TFolder parent = TempParent();
  const std::time_t now = std::time(nullptr);
  for (const TFolder::TEntry& entry : parent.Entries()) {
    if (!IsOurTempFolder(entry) || Joined(parent.Path(), entry.name) == current) continue;
    const std::optional<TFolder> earlier = parent.Existing(entry.name);
    if (!earlier || !earlier->IsPrivate()) continue;
    RemoveOldRenditions(*earlier);
    if (now - entry.modified > kRenditionKept.count())
      parent.RemoveFolder(entry.name);  // fails unless empty
  }
}

}  // namespace

TFolder RenditionFolder(const std::string& snap) {
  static std::mutex mutex;
  static std::string made;  // this process's, reused while it lasts
  const std::lock_guard lock(mutex);
  std::optional<TFolder> folder;
  if (!snap.empty()) {
    folder = SnapFolder(snap);
  } else if (!(folder = RuntimeFolder())) {
    if (!made.empty()) folder = TFolder::Open(made);
    if (!folder || !folder->IsPrivate() || folder->Self().mode != 0700) {
      folder = TempParent().MakeFresh(std::string(kTempName));
      if (!folder) RefuseCreate(Joined(TempParent().Path(), kTempName) + "XXXXXX");
      made = folder->Path();
    }
  }
  RemoveEarlierTempFolders(made);
  return *std::move(folder);
}

void RemoveOldRenditions(const TFolder& folder, std::chrono::seconds kept) {
  if (!folder.IsPrivate()) return;
  const std::time_t now = std::time(nullptr);
  const auto old = [&](const TFolder::TEntry& entry) { return IsOldRendition(entry, now, kept); };
  for (const TFolder::TEntry& entry : folder.Entries()) {
    if (old(entry)) folder.RemoveIfStill(entry.name, old);
  }
}

std::string NewRenditionFile(const TFolder& folder) {
  const std::optional<std::string> name =
      folder.CreateFresh(std::string(kPrefix), std::string(kSuffix));
  if (!name) RefuseCreate(Joined(folder.Path(), kPrefix) + "XXXXXX" + std::string(kSuffix));
  if (Seam()) Seam()(folder.Path());
  return *name;
}

std::string SealRendition(const TFolder& folder, const std::string& name) {
  const std::string path = Joined(folder.Path(), name);
  const auto refuse = [&](int error) {
    return platform::CannotWrite(path, platform::TSystemError{error});
  };
  const std::optional<std::string_view> unique = UniquePart(name);
  const std::optional<TFolder::TEntry> written = folder.Stat(name);
  if (!unique || !written) throw refuse(EINVAL);
  const std::string sealed = std::string(kPrefix) + std::string(*unique) + "-" +
                             std::to_string(written->size) + std::string(kSuffix);
  // Read-only: a program given the rendition itself (not as a template, as
  // LibreOffice is) then asks for another place to save the user's edits,
  // instead of saving them into a file that a later hand-off removes.
  if (const int error = folder.Seal(name, sealed); error != 0) throw refuse(error);
  if (!folder.StillAtPath()) {
    folder.Remove(sealed);  // its path now leads elsewhere: handed to no one
    RefuseCreate(path);
  }
  return Joined(folder.Path(), sealed);
}

platform::EWriteError NamedByPath(const platform::EWriteError& error, const TFolder& folder,
                                  const std::string& name) {
  std::string message = error.what();
  const std::string pinned = folder.PinnedPath(name);
  if (const std::size_t at = message.find(pinned); at != std::string::npos)
    message.replace(at, pinned.size(), Joined(folder.Path(), name));
  return platform::EWriteError(message);
}

void RemoveRendition(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return;
  if (const std::optional<TFolder> folder = TFolder::Open(path.substr(0, slash)))
    folder->Remove(path.substr(slash + 1));
}

void SetRenditionSeam(std::function<void(const std::string& folder)> seam) {
  Seam() = std::move(seam);
}

}  // namespace calc
