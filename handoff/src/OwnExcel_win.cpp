#include "OwnExcel.h"

namespace handoff {

void RegisterOwnExcel() {}  // COM's "Excel.Application": Microsoft Excel

}  // namespace handoff
