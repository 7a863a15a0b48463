#include "handoff/HandOff.h"

#include "OwnExcel.h"

namespace handoff {
namespace {

namespace automation = platform::automation;
using automation::TArgument;
using automation::TResultWanted;
using automation::TVariant;

constexpr std::uint16_t kMethodOrGet =
    automation::kDispatchMethod | automation::kDispatchPropertyGet;

}  // namespace

void OpenInSpreadsheet(const std::string& fileName) {
  RegisterOwnExcel();  // before its first use
  OpenInSpreadsheet(automation::SystemAutomation(), fileName);
}

// Every result lives in a local of its own, so that leaving by an exception
// releases exactly what was obtained so far.
void OpenInSpreadsheet(automation::TAutomationSystem& system, const std::string& fileName) {
  using automation::Invoke;
  const TVariant excel = automation::GetOrCreateObject(system, "Excel.Application");

  const TVariant workbooks = Invoke(excel, "WorkBooks", kMethodOrGet);
  const TVariant newWorkbook = Invoke(workbooks, "Add", kMethodOrGet);
  const TVariant workbooksAgain = Invoke(excel, "Workbooks", kMethodOrGet);
  TVariant opened =
      Invoke(workbooksAgain, "Open", automation::kDispatchMethod, {TArgument(fileName)});
  const TVariant destination =
      Invoke(newWorkbook, "Sheets", automation::kDispatchPropertyGet, {TArgument(std::int32_t{1})});
  const TVariant sheetToMove =
      Invoke(opened, "Sheets", automation::kDispatchPropertyGet, {TArgument(std::int32_t{1})});
  Invoke(sheetToMove, "Move", automation::kDispatchMethod,
         {automation::ObjectArgument(destination)}, TResultWanted::kNo);
  opened.Clear();
  Invoke(excel, "Visible", automation::kDispatchPropertyPut, {TArgument(true)}, TResultWanted::kNo);
}

}  // namespace handoff
