// A folder held by a descriptor: what is made, read and removed in it
// stays in the folder that was checked, whatever becomes of the names on
// its path afterwards.
//
// The hand-off may run as root with another user's environment (as `su`
// without `-` leaves it), so a folder named by a variable is trusted only
// when no one but the effective user and root can change any part of the
// way to it. On Windows no folder is opened yet: Open gives nullopt.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::automation {

class TFolder {
 public:
  // What a folder's entry is, as lstat sees it (a link is not followed).
  struct TEntry {
    std::string name;
    bool regular = false;
    bool folder = false;
    bool ours = false;  // of the effective user
    unsigned mode = 0;  // permission bits, with set-id and sticky bits
    std::uint64_t links = 0;
    std::int64_t size = 0;
    std::time_t modified = 0;
  };

  // Opens the folder `path` from "/" one part at a time, following no
  // link. Each part must be a folder of root's or the effective user's
  // that neither group nor others may write, unless it is sticky (there
  // only an entry's owner may rename or remove it, and the next part's
  // owner is checked). Empty parts (a trailing "/") and "." are skipped;
  // a ".." part fails.
  // nullopt when `path` is not absolute or a part fails.
  static std::optional<TFolder> Open(const std::string& path);

  TFolder(TFolder&& other) noexcept;
  TFolder& operator=(TFolder&& other) noexcept;
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  ~TFolder();

  // The path as it was walked: absolute, without empty parts or ".".
  const std::string& Path() const { return path_; }

  // The folder itself, named by its path's last part.
  TEntry Self() const;

  // Whether the folder is the effective user's, with no permission for
  // group or others.
  bool IsPrivate() const;

  // The folder `name` in this one, made with mode 0700 when missing, when
  // it is a real folder (no link) of the effective user's; its mode is
  // then made 0700. nullopt otherwise. REQUIRES: `name` holds no "/".
  std::optional<TFolder> OwnFolder(const std::string& name) const;

  // The existing folder `name` in this one (no link), unchanged; nullopt
  // when it is none.
  std::optional<TFolder> Existing(const std::string& name) const;

  // The folder `name` in this one (no link), made with mode 0700 when
  // missing; nullopt when it is none.
  std::optional<TFolder> Made(const std::string& name) const;

  // A new folder "<prefix>XXXXXX" (six random letters and digits) with
  // mode 0700; nullopt when none can be made.
  std::optional<TFolder> MakeFresh(const std::string& prefix) const;

  // A new empty file "<prefix>XXXXXX<suffix>" with mode 0600; its name,
  // nullopt when none can be made.
  std::optional<std::string> CreateFresh(const std::string& prefix,
                                         const std::string& suffix) const;

  // The entries, "." and ".." left out.
  std::vector<TEntry> Entries() const;

  // The entry `name`, nullopt when there is none.
  std::optional<TEntry> Stat(const std::string& name) const;

  // Removes the file `name`, or the empty folder `name`; errors ignored.
  void Remove(const std::string& name) const;
  void RemoveFolder(const std::string& name) const;

  // Removes the file `name` when `still` accepts what it is at the moment
  // of removal, as seen through the one handle that removes it; a file
  // another program holds open (Windows) stays. Errors are ignored.
  void RemoveIfStill(const std::string& name,
                     const std::function<bool(const TEntry&)>& still) const;

  // Makes the regular file `name` read-only (0400) and renames it to
  // `newName`, never replacing a file of that name. Returns 0, else the
  // errno of the step that failed.
  int Seal(const std::string& name, const std::string& newName) const;

  // A path of the file `name` in this folder (of the folder itself when
  // `name` is empty) that leads here whatever happens to Path()'s names:
  // on Linux "/proc/self/fd/<descriptor>/name".
  std::string PinnedPath(const std::string& name) const;

  // Whether Open(Path()) still gives this folder.
  bool StillAtPath() const;

 private:
  TFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
};

}  // namespace platform::automation
