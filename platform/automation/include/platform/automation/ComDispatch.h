// Windows only: COM objects as automation objects.
#pragma once

#include <oaidl.h>

#include <string>

#include "platform/automation/Automation.h"

namespace platform::automation {

// Takes over one reference to `dispatch` (may be null). The calls made
// through the result look names up with the thread's locale, invoke with
// locale 0, name the argument of a property put DISPID_PROPERTYPUT, pass
// strings as BSTRs converted from the ANSI code page (freed after the
// call) and objects as VT_DISPATCH.
TAutoRef AdoptDispatch(IDispatch* dispatch);

// The text in the ANSI code page, as UTF-16.
std::wstring AnsiToWide(const std::string& text);
// UTF-16 text in the ANSI code page.
std::string WideToAnsi(const wchar_t* text, std::size_t length);

}  // namespace platform::automation
