// Accelerator rule shared by TLabel and the router's plain QLabels.
#pragma once

class QLabel;

namespace platform {

// Takes the label's accelerator when the label is enabled and has a buddy
// that can take the focus; the focus moves to the buddy.
bool TakeLabelAccelerator(QLabel* label);

}  // namespace platform
