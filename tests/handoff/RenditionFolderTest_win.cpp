// Windows: the rendition folder below the local application data folder,
// also when the profile was moved elsewhere and a junction leads there.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../platform/Junction_win.h"
#include "../platform/TempDir.h"
#include "RenditionFolder_win.h"
#include "platform/Errors.h"

namespace {

namespace fs = std::filesystem;

using WindowsRenditionFolderTest = testing_support::TTempDir;

TEST_F(WindowsRenditionFolderTest, IsMadeInTheLocalApplicationData) {
  fs::create_directory(dir_ / "Local");
  {
    const handoff::TFolder folder = handoff::RenditionFolderIn((dir_ / "Local").string());
    EXPECT_TRUE(fs::equivalent(folder.Path(), dir_ / "Local" / "xlsdemo")) << folder.Path();
  }
  const std::string missing = (dir_ / "Missing").string();
  try {
    handoff::RenditionFolderIn(missing);
    ADD_FAILURE() << "no error";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(e.what(), "Cannot create file " + missing + "\\xlsdemo");
  }
}

// A profile moved to another drive leaves a junction on the way to the
// local application data; the folder is then made where it leads.
TEST_F(WindowsRenditionFolderTest, IsMadeWhereAJunctionOnTheWayLeads) {
  fs::create_directories(dir_ / "moved" / "Local");
  if (!testing_support::MakeJunction(dir_ / "profile", dir_ / "moved"))
    GTEST_SKIP() << "no junction can be made here (wine has no reparse points)";
  {
    const handoff::TFolder folder =
        handoff::RenditionFolderIn((dir_ / "profile" / "Local").string());
    EXPECT_TRUE(fs::equivalent(folder.Path(), dir_ / "moved" / "Local" / "xlsdemo"))
        << folder.Path();
    EXPECT_TRUE(folder.StillAtPath());
  }
  testing_support::RemoveJunction(dir_ / "profile");
}

}  // namespace
