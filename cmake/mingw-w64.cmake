# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads
# variant: std::thread and std::mutex need it). Programs are linked
# statically, so that they run under wine without MinGW's runtime DLLs, and
# run through wine64 where CMake runs them (tests, test discovery).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package installs its loader outside PATH.
find_program(XLS_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(XLS_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XLS_WINE64})
endif()
