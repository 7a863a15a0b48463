// "Excel.Application" of our own, for where the system has none.
#pragma once

namespace handoff {

// Registers our own "Excel.Application" (once; later calls change
// nothing): it serves the ProgID where the system has no class for it
// (everywhere but on Windows; there only when COM knows no such ProgID,
// so a real Excel always comes first).
void RegisterOwnExcel();

}  // namespace handoff
