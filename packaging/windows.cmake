# The downloads for Windows, in the build folder (scripts/windows-zip.sh
# copies them to dist/):
#   target msi          xlsdemo-VERSION-x64.msi, built by wixl (msitools)
#                       from windows/xlsdemo.wxs
#   target windows_zip  xlsdemo-VERSION-windows-x64.zip: the programs and a
#                       short README.txt
# wixl is looked up when the MSI is built, not here: configuring the
# program's build needs no MSI tools (scripts/windows-zip.sh installs them).

# What goes into both, in one folder: wixl takes the files' names from the
# folder it runs in.
set(XLS_STAGING ${CMAKE_CURRENT_BINARY_DIR}/windows)
set(XLS_STAGED ${XLS_STAGING}/xlsdemo.exe ${XLS_STAGING}/xlscheck.exe ${XLS_STAGING}/xlsdemo.ico)
add_custom_command(OUTPUT ${XLS_STAGED}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:xlsdemo> $<TARGET_FILE:xlscheck>
    ${PROJECT_SOURCE_DIR}/resources/icons/xlsdemo.ico ${XLS_STAGING}
  DEPENDS xlsdemo xlscheck ${PROJECT_SOURCE_DIR}/resources/icons/xlsdemo.ico
  VERBATIM)
# Windows line ends, for Notepad.
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/README.txt ${XLS_STAGING}/README.txt
  NEWLINE_STYLE CRLF)

set(XLS_MSI ${PROJECT_BINARY_DIR}/xlsdemo-${PROJECT_VERSION}-x64.msi)
add_custom_command(OUTPUT ${XLS_MSI}
  COMMAND wixl --arch x64 -D Version=${PROJECT_VERSION} -o ${XLS_MSI}
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/xlsdemo.wxs
  WORKING_DIRECTORY ${XLS_STAGING}
  DEPENDS ${XLS_STAGED} ${CMAKE_CURRENT_SOURCE_DIR}/windows/xlsdemo.wxs
  VERBATIM)
add_custom_target(msi DEPENDS ${XLS_MSI})

set(XLS_ZIP ${PROJECT_BINARY_DIR}/xlsdemo-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(OUTPUT ${XLS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${XLS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${XLS_ZIP} --format=zip
    xlsdemo.exe xlscheck.exe README.txt
  WORKING_DIRECTORY ${XLS_STAGING}
  DEPENDS ${XLS_STAGED} ${XLS_STAGING}/README.txt
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${XLS_ZIP})
