# What differs between systems is in one file per system, <Name>_posix.cpp
# or <Name>_win.cpp; XLS_SYSTEM names the one to build. Included by every
# project that builds our sources (the root, the fuzzing build).
if(WIN32)
  set(XLS_SYSTEM win)
else()
  set(XLS_SYSTEM posix)
endif()
