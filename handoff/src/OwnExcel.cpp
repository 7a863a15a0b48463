#include "OwnExcel.h"

#include "calc/CalcApplication.h"

namespace handoff {

void RegisterOwnExcel() {
  static const bool registered = (calc::RegisterCalcApplication(), true);
  (void)registered;
}

}  // namespace handoff
