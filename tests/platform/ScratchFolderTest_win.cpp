// The scratch folder on Windows when the console ends the program: the
// step is asked to stop and the process ends only once the folder is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/FileSystem.h"

namespace {

using WindowsScratchFolderTest = testing_support::TTempDir;

// Stands for the system's handler, which would end the test: registered
// first, it is called after the folder's.
BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

TEST_F(WindowsScratchFolderTest, CtrlCStopsTheStepAndEndsOnlyOnceTheFolderIsGone) {
  ASSERT_TRUE(SetConsoleCtrlHandler(KeepRunning, TRUE));
  std::filesystem::path made;
  {
    const platform::TScratchFolder scratch(dir_.string(), ".xlsx-");
    ASSERT_EQ(scratch.Error(), 0);
    made = scratch.Path();
    std::ofstream(made / "part") << "a temporary file";
    EXPECT_FALSE(platform::ScratchWorkInterrupted());
    // Run with its output in pipes, the test may have no console yet.
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ||
                      (FreeConsole(), AllocConsole() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    if (!sent) {
      SetConsoleCtrlHandler(KeepRunning, FALSE);
      GTEST_SKIP() << "no console to send Ctrl+C to (error " << GetLastError() << ")";
    }
    // The handler runs on a thread of its own; the step sees the request.
    while (!platform::ScratchWorkInterrupted()) SwitchToThread();
    EXPECT_TRUE(std::filesystem::exists(made));
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  SetConsoleCtrlHandler(KeepRunning, FALSE);
}

}  // namespace
