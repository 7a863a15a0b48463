// xlscheck --xlsx where there is no .xlsx writer yet (Windows): says so.
#include "calc/Conversion.h"
#include "platform/Errors.h"

namespace calc {

TConversion ConvertToXlsx(const std::string& /*source*/, const std::string& out, bool /*replace*/) {
  throw platform::CannotWrite(out, "this xlscheck does not write .xlsx workbooks (Linux only)");
}

std::vector<std::string> ConversionNotes(const TConversion& /*conversion*/) { return {}; }

}  // namespace calc
