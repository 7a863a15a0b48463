// Where there is no COM, "Excel.Application" is a class of our own.
#pragma once

namespace handoff {

// Registers our own "Excel.Application" where the system has none (once;
// later calls change nothing). On Windows COM's is used and this does
// nothing.
void RegisterOwnExcel();

}  // namespace handoff
