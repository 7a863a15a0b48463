// A folder held by its handle on Windows: its path keeps leading to it,
// and a reparse point on the way is refused.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "FolderTest.h"
#include "Junction_win.h"

namespace folder_test {

const int kNameTaken = ERROR_ALREADY_EXISTS;
const int kNotRegular = ERROR_INVALID_PARAMETER;
const int kNoSuchEntry = ERROR_FILE_NOT_FOUND;
const bool kOpenFileStays = true;

std::shared_ptr<void> HoldOpen(const fs::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
  return {handle, [](HANDLE held) { CloseHandle(held); }};
}

namespace {

// The forms of a path Open takes and refuses.
TEST_F(FolderTest, OpensOnlyAPathFromADrive) {
  std::string forward = dir_.string();
  std::replace(forward.begin(), forward.end(), '\\', '/');
  const std::string unc =
      "\\\\localhost\\" + dir_.string().substr(0, 1) + "$" + dir_.string().substr(2);
  const struct {
    const char* name;
    std::string path;
    bool opened;
  } cases[] = {
      {"forward slashes", forward, true},
      {"a drive's root", dir_.string().substr(0, 3), true},
      {"a drive without its root", dir_.string().substr(0, 2) + dir_.relative_path().string(),
       false},
      {"a UNC path", unc, false},
      {"a \\\\?\\ path", "\\\\?\\" + dir_.string(), false},
      {"a path from the current drive", dir_.string().substr(2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (": " + c.path));
    const std::optional<TFolder> folder = TFolder::Open(c.path);
    EXPECT_EQ(folder.has_value(), c.opened);
    if (folder && c.path == forward) {
      EXPECT_EQ(folder->Path(), dir_.string());
    }
  }
  EXPECT_EQ(folder_->PinnedPath("name"), dir_.string() + "\\name");
}

// The rendition folder's parent: the user's own local application data.
TEST_F(FolderTest, TheUsersLocalApplicationDataIsPrivate) {
  const char* local = std::getenv("LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  const std::optional<TFolder> folder = TFolder::Open(local);
  ASSERT_TRUE(folder) << local;
  EXPECT_TRUE(folder->IsPrivate());
}

// While the folder is held, it cannot be renamed or removed: its path
// keeps leading to it. (The folders above it are held as well on Windows;
// wine lets those be renamed.)
TEST_F(FolderTest, TheHeldFolderStaysAtItsPath) {
  const std::wstring path = dir_.wstring(), moved = path + L"-moved";
  EXPECT_FALSE(MoveFileExW(path.c_str(), moved.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(RemoveDirectoryW(path.c_str()));
  EXPECT_TRUE(folder_->StillAtPath());
  EXPECT_TRUE(fs::exists(dir_));
}

// A file another program still writes is not sealed, and stays as it is.
TEST_F(FolderTest, AFileStillBeingWrittenIsNotSealed) {
  const std::string name = FileWith("abc");
  std::ofstream writer(dir_ / name, std::ios::binary | std::ios::app);
  ASSERT_TRUE(writer);
  EXPECT_EQ(folder_->Seal(name, "sealed.xlsx"), ERROR_SHARING_VIOLATION);
  writer.close();
  EXPECT_EQ(folder_->Stat(name)->mode, 0600u);
  EXPECT_FALSE(folder_->Stat("sealed.xlsx"));
}

// A junction is no folder of ours: not as the last part of a path, nor in
// its middle, nor as an entry.
TEST_F(FolderTest, AJunctionOnTheWayIsRefused) {
  fs::create_directories(dir_ / "real" / "sub");
  if (!testing_support::MakeJunction(dir_ / "junction", dir_ / "real"))
    GTEST_SKIP() << "no junction can be made here (wine has no reparse points)";
  EXPECT_FALSE(TFolder::Open((dir_ / "junction").string()));
  EXPECT_FALSE(TFolder::Open((dir_ / "junction" / "sub").string()));
  EXPECT_FALSE(folder_->Existing("junction"));
  EXPECT_FALSE(folder_->OwnFolder("junction"));
  const std::optional<TFolder::TEntry> entry = folder_->Stat("junction");
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->folder);
  EXPECT_FALSE(entry->regular);
  EXPECT_TRUE(TFolder::Open((dir_ / "real" / "sub").string()));
  testing_support::RemoveJunction(dir_ / "junction");
}

}  // namespace
}  // namespace folder_test
