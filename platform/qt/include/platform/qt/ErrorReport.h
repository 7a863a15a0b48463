/// @file
/// The application's default error report and the guard that sends a
/// handler's error to it.
#pragma once

#include <QString>
#include <functional>

namespace platform {

/// The application's title: the executable's file name without its folder,
/// cut before its first ".", every character after the first in lower case
/// and the first one unchanged ("/x/MY.PROG.bin" gives "My", "/usr/bin/xlsdemo"
/// gives "xlsdemo").
QString ApplicationTitle(const QString& executablePath);

/// The report's text: `message`, with a full stop appended when it is not
/// empty and its last character's code is above that of ".".
QString ErrorReportText(const QString& message);

/// Shows `message` as the default error report: a modal box owned by the
/// application (other windows disabled meanwhile, the focus returned
/// afterwards), captioned with ApplicationTitle of the running program, stop
/// icon, one OK button, ErrorReportText(message) as plain text. Returns once
/// the box is closed. REQUIRES: a QApplication.
void ShowErrorReport(const QString& message);

/// What shows a report instead of the modal box: its caption and text.
using TErrorReportHook = std::function<void(const QString& caption, const QString& text)>;
/// Replaces the modal box, e.g. by a recorder in tests. An empty hook brings
/// the box back. Returns the previous hook.
TErrorReportHook SetErrorReportHook(TErrorReportHook hook);

/// Runs `handler`; an exception leaving it is shown by ShowErrorReport and
/// goes no further: a std::exception with its what() read as UTF-8 (on
/// Windows, a text that is not UTF-8 in the ANSI code page, as the system's
/// texts and file names come), anything else as "Unknown error".
void Guard(const std::function<void()>& handler);

}  // namespace platform
