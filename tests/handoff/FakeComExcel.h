// Windows only: a fake spreadsheet program on real COM types. Its objects
// are IDispatch implementations (application, workbooks collection,
// workbooks, sheets) that write what they receive into a journal: each
// GetIDsOfNames and Invoke with its locale, flags, DISPPARAMS and result
// slot, and each object's final release. Failures can be injected into a
// chosen Invoke.
#pragma once

#include <oaidl.h>

#include <memory>
#include <string>
#include <vector>

namespace fakecom {

enum class TFailure {
  None,
  ExceptionWithDescription,  // DISP_E_EXCEPTION, "Sheet is protected.\r\n"
  ExceptionWithSystemCode,   // DISP_E_EXCEPTION, no description, scode E_FAIL
  ExceptionDeferred,         // DISP_E_EXCEPTION filled in by pfnDeferredFillIn
  ExceptionWithWCode,        // DISP_E_EXCEPTION, no description, wCode 1004
  CallRejected,              // RPC_E_CALL_REJECTED
  NumberResult,              // VT_I4 42 where an object was asked for
  NullObjectResult,          // VT_DISPATCH holding no object
};

struct TWorld {
  std::vector<std::string> journal;
  int objectsCreated = 0;
  int objectsAlive = 0;
  int instancesCreated = 0;
  bool visible = false;
  int invocations = 0;
  int failingInvocation = 0;
  TFailure failure = TFailure::None;
};

// A new application object in `world`, with a reference count of 1.
IDispatch* NewApplication(TWorld& world);

// The journal entries, one a line.
std::string JoinJournal(const TWorld& world);

// UTF-16 text as UTF-8.
std::string Utf8(const wchar_t* text, std::size_t length);

}  // namespace fakecom
