# The hand-off to a spreadsheet program (no Qt): the window links it, and
# the tests build it on their own where there is no window (e.g. the
# Windows cross build). Included from window/CMakeLists.txt and from
# tests/handoff/CMakeLists.txt; defines the target once.
if(NOT TARGET excelHandOff)
  add_library(excelHandOff STATIC ${CMAKE_CURRENT_LIST_DIR}/HandOff.cpp)
  target_include_directories(excelHandOff PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(excelHandOff PUBLIC platform_automation)
  if(NOT WIN32)
    # Our own "Excel.Application", which the hand-off registers.
    target_link_libraries(excelHandOff PRIVATE calcAutomation)
  endif()
  xls_warnings(excelHandOff)
endif()
