/// @file
/// Errors raised by the platform layer and the writer.
///
/// Every failure is an exception whose what() is the exact text the user
/// sees; the window's default error report shows it as it stands (adding a
/// full stop by its own rule).
#pragma once

#include <stdexcept>
#include <string>

/// The platform layer: files, text conversions and errors (no Qt).
namespace platform {

/// Base of every error of ours.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A text that a conversion rejects: "'%s' is not a valid integer value" etc.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

/// The output file cannot be created: "Cannot create file %s".
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

/// A file cannot be read: "Cannot open file %s: <reason>".
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

/// A file's content is damaged: "<name>: <what is wrong, and where>".
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

/// A write stored fewer bytes than asked: "Cannot write file %s: <reason>".
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

/// A value cannot be narrowed to an 8-byte double: "Floating point overflow".
class EOverflow : public Exception {
 public:
  using Exception::Exception;
};

/// A value or call the writer refuses (bad row, column, text length, state).
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace platform
