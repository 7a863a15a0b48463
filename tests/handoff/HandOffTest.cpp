// The hand-off's eight calls against an in-process fake spreadsheet
// program: what is sent, in which order, what is released, and what the
// user is told when a step fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "FakeAutomation.h"
#include "handoff/HandOff.h"

namespace {

using fake::TCall;
using fake::TFailure;
using fake::TFakeExcel;
using platform::automation::EOleError;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::uint16_t kMethod = 1, kGet = 2, kPut = 4;
const std::string kFile = "C:\\Users\\me\\My Files\\Demo.XLS";

// The calls of a complete hand-off, in order.
const std::vector<TCall>& EightCalls() {
  static const std::vector<TCall> calls{
      {"application", "WorkBooks", kMethod | kGet, {}, true},
      {"workbooks", "Add", kMethod | kGet, {}, true},
      {"application", "Workbooks", kMethod | kGet, {}, true},
      {"workbooks", "Open", kMethod, {"string:" + kFile}, true},
      {"new workbook", "Sheets", kGet, {"int:1"}, true},
      {"opened workbook", "Sheets", kGet, {"int:1"}, true},
      {"sheet Demo", "Move", kMethod, {"object:sheet Sheet1"}, false},
      {"application", "Visible", kPut, {"bool:true"}, false},
  };
  return calls;
}

std::vector<TCall> FirstCalls(std::size_t count) {
  return {EightCalls().begin(), EightCalls().begin() + count};
}

// Runs the hand-off; returns the failure's message, empty on success.
std::string HandOff(TFakeExcel& excel) {
  try {
    handoff::OpenInSpreadsheet(excel, kFile);
    return "";
  } catch (const EOleError& e) {
    return e.what();
  }
}

TEST(HandOff, MakesTheEightCallsInOrder) {
  TFakeExcel excel;
  EXPECT_EQ(HandOff(excel), "");
  EXPECT_EQ(excel.calls, EightCalls());
  EXPECT_EQ(excel.instancesStarted, 1);
  EXPECT_THAT(excel.progIds, ElementsAre("Excel.Application", "Excel.Application"));
}

TEST(HandOff, LeavesTheFileSheetAheadInTheNewWorkbookAndShowsIt) {
  TFakeExcel excel;
  HandOff(excel);
  EXPECT_THAT(excel.SheetsOf("new workbook"), ElementsAre("Demo", "Sheet1"));
  EXPECT_THAT(excel.SheetsOf("opened workbook"), IsEmpty());
  EXPECT_TRUE(excel.Visible());
}

TEST(HandOff, ReleasesEachReferenceOnceAndTheOpenedWorkbookBeforeShowing) {
  TFakeExcel excel;
  HandOff(excel);
  EXPECT_THAT(excel.ReferenceProblems(), IsEmpty());
  EXPECT_EQ(excel.ReferencesHandedOut(), 7u);  // application and six results
  EXPECT_THAT(excel.events,
              ElementsAre("start", "call WorkBooks", "call Add", "call Workbooks", "call Open",
                          "call Sheets", "call Sheets", "call Move", "release opened workbook",
                          "call Visible",
                          // the rest when the hand-off ends
                          "release sheet Demo", "release sheet Sheet1", "release workbooks",
                          "release new workbook", "release workbooks", "release application"));
}

TEST(HandOff, UsesARunningInstanceAndLeavesTheUsersWorkbooksAlone) {
  TFakeExcel excel;
  excel.StartRunningInstance();
  EXPECT_EQ(HandOff(excel), "");
  EXPECT_EQ(excel.instancesStarted, 0);
  EXPECT_EQ(excel.events.front(), "attach");
  EXPECT_EQ(excel.calls, EightCalls());
  EXPECT_THAT(excel.SheetsOf("user's workbook"), ElementsAre("Budget"));
  EXPECT_THAT(excel.ReferenceProblems(), IsEmpty());
}

// ---- attaching and starting ----

class FailingAttachTest : public testing::Test,
                          public testing::WithParamInterface<platform::automation::THResult> {};

TEST_P(FailingAttachTest, IsDroppedAndAnInstanceStarted) {
  TFakeExcel excel;
  excel.attachError = GetParam();
  EXPECT_EQ(HandOff(excel), "");
  EXPECT_EQ(excel.instancesStarted, 1);
  EXPECT_EQ(excel.calls, EightCalls());
}

INSTANTIATE_TEST_SUITE_P(AnyCode, FailingAttachTest,
                         testing::Values(platform::automation::kMkEUnavailable,
                                         platform::automation::kCoEClassString,
                                         platform::automation::kEFail));

// A system whose attach fails with an error that is no automation error.
class StrangeAttachTest final : public platform::automation::TAutomationSystem {
 public:
  explicit StrangeAttachTest(TFakeExcel& excel) : excel_(excel) {}
  platform::automation::TAutoRef GetActiveObject(const std::string&) override {
    throw std::runtime_error("lost connection");
  }
  platform::automation::TAutoRef CreateObject(const std::string& progId) override {
    return excel_.CreateObject(progId);
  }

 private:
  TFakeExcel& excel_;
};

TEST(Attach, AnyErrorIsDropped) {
  TFakeExcel excel;
  StrangeAttachTest system(excel);
  EXPECT_NO_THROW(handoff::OpenInSpreadsheet(system, kFile));
  EXPECT_EQ(excel.calls, EightCalls());
}

TEST(Start, FailureEndsTheHandOffWithTheSystemsMessage) {
  TFakeExcel excel;
  excel.startError = static_cast<platform::automation::THResult>(0xA00401F3u);
  EXPECT_EQ(HandOff(excel), "OLE error A00401F3");
  EXPECT_THAT(excel.calls, IsEmpty());
  EXPECT_THAT(excel.ReferenceProblems(), IsEmpty());
}

// ---- a step failing ----

struct TStepFailure {
  int step;  // 1..8
  TFailure how;
};

std::string Name(TFailure how) {
  switch (how) {
    case TFailure::kUnknownName: return "UnknownName";
    case TFailure::kExceptionWithDescription: return "ExceptionWithDescription";
    case TFailure::kExceptionWithoutDescription: return "ExceptionWithoutDescription";
    case TFailure::kErrorCode: return "ErrorCode";
    case TFailure::kNotAnObject: return "NotAnObject";
  }
  return "";
}

std::string ExpectedMessage(const TStepFailure& failure) {
  switch (failure.how) {
    case TFailure::kUnknownName:
      return "Method '" + EightCalls()[failure.step - 1].member +
             "' not supported by automation object";
    case TFailure::kExceptionWithDescription: return "The file is damaged";
    case TFailure::kExceptionWithoutDescription: return "OLE error A00A03EC";
    case TFailure::kErrorCode: return "OLE error A0010001";
    case TFailure::kNotAnObject: return "Variant does not reference an automation object";
  }
  return "";
}

class FailingStepTest : public testing::TestWithParam<std::tuple<int, TFailure>> {};

TEST_P(FailingStepTest, EndsTheHandOffThereAndReleasesEverything) {
  const TStepFailure failure{std::get<0>(GetParam()), std::get<1>(GetParam())};
  TFakeExcel excel;
  excel.Fail(failure.step, failure.how);

  EXPECT_EQ(HandOff(excel), ExpectedMessage(failure));
  // An unknown name is found before its call is made.
  const bool called = failure.how != TFailure::kUnknownName;
  EXPECT_EQ(excel.calls, FirstCalls(failure.step - (called ? 0 : 1)));
  EXPECT_THAT(excel.ReferenceProblems(), IsEmpty());
  EXPECT_FALSE(excel.Visible());
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, FailingStepTest,
    testing::Combine(testing::Range(1, 9),
                     testing::Values(TFailure::kUnknownName, TFailure::kExceptionWithDescription,
                                     TFailure::kExceptionWithoutDescription, TFailure::kErrorCode)),
    [](const auto& info) {
      return "Step" + std::to_string(std::get<0>(info.param)) + "_" + Name(std::get<1>(info.param));
    });

// A result that is no object fails where it is next used: as the object of
// a call, or (the destination sheet) as the object argument of "Move".
struct TNotAnObjectCase {
  int step;       // whose result is a number
  int callsMade;  // before the failure
};

class NotAnObjectResultTest : public testing::TestWithParam<TNotAnObjectCase> {};

TEST_P(NotAnObjectResultTest, FailsWhereItIsUsed) {
  TFakeExcel excel;
  excel.Fail(GetParam().step, TFailure::kNotAnObject);
  EXPECT_EQ(HandOff(excel), "Variant does not reference an automation object");
  EXPECT_EQ(excel.calls, FirstCalls(GetParam().callsMade));
  EXPECT_THAT(excel.ReferenceProblems(), IsEmpty());
  EXPECT_FALSE(excel.Visible());
}

INSTANTIATE_TEST_SUITE_P(EveryObjectResult, NotAnObjectResultTest,
                         testing::Values(TNotAnObjectCase{1, 1},   // workbooks -> Add
                                         TNotAnObjectCase{2, 4},   // new workbook -> Sheets
                                         TNotAnObjectCase{3, 3},   // workbooks -> Open
                                         TNotAnObjectCase{4, 5},   // opened -> Sheets
                                         TNotAnObjectCase{5, 6},   // destination -> Move's argument
                                         TNotAnObjectCase{6, 6}),  // sheet to move -> Move
                         [](const auto& info) { return "Step" + std::to_string(info.param.step); });

TEST(FailingStepTest, KeepsWhatTheServerAlreadyDid) {
  TFakeExcel excel;
  excel.Fail(4, TFailure::kExceptionWithDescription);
  HandOff(excel);
  EXPECT_THAT(excel.SheetsOf("new workbook"), ElementsAre("Sheet1"));
}

}  // namespace
