# The downloads for Windows, in the build folder (scripts/windows-zip.sh
# copies them to dist/):
#   target msi          xlsdemo-VERSION-x64.msi, built by wixl (msitools)
#   target windows_zip  xlsdemo-VERSION-windows-x64.zip: the programs and a
#                       short README.txt
find_program(XLS_WIXL wixl REQUIRED)
set(XLS_ICON ${PROJECT_SOURCE_DIR}/resources/icons/xlsdemo.ico)

set(XLS_MSI ${PROJECT_BINARY_DIR}/xlsdemo-${PROJECT_VERSION}-x64.msi)
add_custom_command(OUTPUT ${XLS_MSI}
  COMMAND ${XLS_WIXL} --arch x64 -o ${XLS_MSI}
    -D Version=${PROJECT_VERSION}
    -D ProgramExe=$<TARGET_FILE:xlsdemo> -D CheckExe=$<TARGET_FILE:xlscheck>
    -D IconFile=${XLS_ICON}
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/xlsdemo.wxs
  DEPENDS xlsdemo xlscheck ${CMAKE_CURRENT_SOURCE_DIR}/windows/xlsdemo.wxs ${XLS_ICON}
  VERBATIM)
add_custom_target(msi DEPENDS ${XLS_MSI})

# Windows line ends, for Notepad.
set(XLS_ZIP_DIR ${CMAKE_CURRENT_BINARY_DIR}/zip)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/README.txt ${XLS_ZIP_DIR}/README.txt
  NEWLINE_STYLE CRLF)
set(XLS_ZIP ${PROJECT_BINARY_DIR}/xlsdemo-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(OUTPUT ${XLS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:xlsdemo> $<TARGET_FILE:xlscheck> ${XLS_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${XLS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${XLS_ZIP} --format=zip
    xlsdemo.exe xlscheck.exe README.txt
  WORKING_DIRECTORY ${XLS_ZIP_DIR}
  DEPENDS xlsdemo xlscheck ${XLS_ZIP_DIR}/README.txt
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${XLS_ZIP})
