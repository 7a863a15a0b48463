// An .xlsx workbook that libxlsxwriter reported written, read back.
//
// libxlsxwriter stores each part in a temporary file before zipping it and
// does not check those writes: when the disk fills up, a part is cut short
// and the workbook still reported written (a sheet without its last rows).
#pragma once

#include <string>

namespace calc {

// Reads the workbook `path` back with libzip, inflating each part in
// bounded pieces: each part must inflate to the size and checksum its
// entry gives, and each XML part must end with the end tag of its root
// element. Throws
// EWriteError "Cannot write file <path>: <part> is incomplete" (or "the
// workbook is incomplete" when its zip directory is not whole).
void CheckWrittenXlsx(const std::string& path);

}  // namespace calc
