/// @file
/// Late-bound automation: objects reached by ProgID, members looked up by
/// name and invoked with positional arguments, as COM's IDispatch does.
///
/// `TDispatch` is the object side (COM on Windows, our own objects
/// elsewhere, fakes in tests). `TAutoRef`, `TVariant` and `Invoke` are the
/// caller's side: they own references, release each exactly once, and turn
/// every failure into an exception whose message is meant for the user:
///   EOleError      "Method '<name>' not supported by automation object"
///                  "Variant does not reference an automation object"
///   EOleSysError   the system's text for a failure code (trailing blanks,
///                  control characters and periods removed), or
///                  "OLE error %.8X" when the system has none
///   EOleException  the server's own description of an exception it raised,
///                  trimmed the same way; when empty, as EOleSysError for the
///                  server's code
///
/// Single-threaded: use an object only from the thread that obtained it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Errors.h"

namespace platform::automation {

/// A failure code: negative means failure, as COM's HRESULT.
using THResult = std::int32_t;
/// A member's number, as the object maps it from the member's name.
using TDispId = std::int32_t;

// The codes of COM's that the layers test for, named as COM names them.
/// S_OK
inline constexpr THResult kSOk = 0;
/// E_FAIL
inline constexpr THResult kEFail = static_cast<THResult>(0x80004005u);
/// DISP_E_MEMBERNOTFOUND
inline constexpr THResult kDispEMemberNotFound = static_cast<THResult>(0x80020003u);
/// DISP_E_TYPEMISMATCH
inline constexpr THResult kDispETypeMismatch = static_cast<THResult>(0x80020005u);
/// DISP_E_UNKNOWNNAME
inline constexpr THResult kDispEUnknownName = static_cast<THResult>(0x80020006u);
/// DISP_E_EXCEPTION
inline constexpr THResult kDispEException = static_cast<THResult>(0x80020009u);
/// DISP_E_BADINDEX
inline constexpr THResult kDispEBadIndex = static_cast<THResult>(0x8002000Bu);
/// DISP_E_BADPARAMCOUNT
inline constexpr THResult kDispEBadParamCount = static_cast<THResult>(0x8002000Eu);
/// MK_E_UNAVAILABLE
inline constexpr THResult kMkEUnavailable = static_cast<THResult>(0x800401E3u);
/// CO_E_CLASSSTRING
inline constexpr THResult kCoEClassString = static_cast<THResult>(0x800401F3u);
/// CO_E_APPNOTFOUND
inline constexpr THResult kCoEAppNotFound = static_cast<THResult>(0x800401F5u);

/// How a member is invoked; combinable. The values of COM's DISPATCH_*.
enum TInvokeFlags : std::uint16_t {
  kDispatchMethod = 1,       ///< a method
  kDispatchPropertyGet = 2,  ///< a property's value read
  kDispatchPropertyPut = 4,  ///< a property's value set
};

// ---- errors ----

/// An automation failure: a member the object lacks, a variant holding no
/// object, or (through the classes below) a failure code.
class EOleError : public Exception {
 public:
  using Exception::Exception;
};

/// A failure code of the system or of an object.
class EOleSysError : public EOleError {
 public:
  /// The message is the system's text for `code`, else "OLE error %.8X".
  explicit EOleSysError(THResult code);
  /// The message as given, unless it is empty (then as above).
  EOleSysError(const std::string& message, THResult code);
  /// The failure code.
  THResult ErrorCode() const { return code_; }

 private:
  THResult code_;
};

/// An exception raised by the object during a call.
class EOleException : public EOleSysError {
 public:
  /// The message is `description` trimmed, or, if that leaves nothing, the
  /// text EOleSysError(code) would carry.
  EOleException(std::string_view description, THResult code);
};

/// `text` without trailing blanks, control characters and periods.
std::string TrimTrailingPunctuation(std::string_view text);

/// The system's text for `code`, trimmed; empty when the system has none.
/// (Windows: FormatMessageA from the system's message table, language 0.
/// Elsewhere there is no message table and the text is always empty.)
std::string SystemErrorText(THResult code);

// ---- the object side ----

class TDispatch;

/// A positional argument: a string (bytes of the system's ANSI code page;
/// UTF-8 on Linux), a 32-bit integer, a boolean or an object. An object
/// argument is lent for the call only; the callee takes its own reference
/// if it keeps it.
using TArgument = std::variant<std::string, std::int32_t, bool, TDispatch*>;

class TVariant;

/// The server's account of an exception it raised during a call.
struct TExcepInfo {
  std::string description;  ///< the server's words; may be empty
  THResult code = 0;        ///< the server's error code
};

/// One reference to an automation object. Each TDispatch pointer that an
/// implementation hands out is a reference of its own, released by exactly
/// one call of Release(), after which the pointer is not used again.
class TDispatch {
 public:
  /// Maps a member name to its number. Returns kDispEUnknownName for a name
  /// the object does not know, another failure code for other failures.
  virtual THResult GetIDOfName(const std::string& name, TDispId& id) = 0;

  /// Runs member `id` with `args` in their natural (left to right) order.
  /// `result` is null when the caller wants no result. Returns
  /// kDispEException with `exception` filled when the object raised one.
  virtual THResult Invoke(TDispId id, std::uint16_t flags, std::span<const TArgument> args,
                          TVariant* result, TExcepInfo& exception) = 0;

  /// Releases this reference; the pointer is not used afterwards.
  virtual void Release() = 0;

 protected:
  ~TDispatch() = default;
};

// ---- the caller's side ----

/// Owns one reference; releases it once, on Reset() or destruction.
class TAutoRef {
 public:
  /// Holds no reference.
  TAutoRef() = default;
  /// Takes over the reference `dispatch` (may be null).
  explicit TAutoRef(TDispatch* dispatch) : dispatch_(dispatch) {}
  /// Takes over `other`'s reference; `other` holds none afterwards.
  TAutoRef(TAutoRef&& other) noexcept : dispatch_(other.dispatch_) { other.dispatch_ = nullptr; }
  /// Releases the reference held, then takes over `other`'s.
  TAutoRef& operator=(TAutoRef&& other) noexcept;
  TAutoRef(const TAutoRef&) = delete;
  TAutoRef& operator=(const TAutoRef&) = delete;
  /// Releases the reference held, if any.
  ~TAutoRef() { Reset(); }

  /// Releases the reference held, if any; holds none afterwards.
  void Reset();
  /// The object held, without a reference of its own; null when none.
  TDispatch* Get() const { return dispatch_; }
  /// Whether an object is held.
  explicit operator bool() const { return dispatch_ != nullptr; }

 private:
  TDispatch* dispatch_ = nullptr;
};

/// A call's result: nothing, a string, a 32-bit integer, a boolean or an
/// object reference (owned). Values of other kinds read as nothing.
class TVariant {
 public:
  /// What the variant holds; std::monostate for nothing.
  using TValue = std::variant<std::monostate, std::string, std::int32_t, bool, TAutoRef>;

  /// Holds nothing.
  TVariant() = default;
  /// Holds `value` (an object reference is taken over).
  TVariant(TValue value) : value_(std::move(value)) {}

  /// Releases an object reference held; the variant is empty afterwards.
  void Clear() { value_ = std::monostate{}; }

  /// Whether the variant holds an object.
  bool IsObject() const;
  /// The object held. Throws EOleError "Variant does not reference an
  /// automation object" when the variant holds none.
  TDispatch& Object() const;
  /// What the variant holds.
  const TValue& Get() const { return value_; }

 private:
  TValue value_;
};

/// An argument lending the object `value` holds; throws as TVariant::Object.
TArgument ObjectArgument(const TVariant& value);

/// Whether Invoke asks the object for the call's result.
enum class TResultWanted {
  kYes,  ///< the result is returned
  kNo,   ///< no result is asked for; an empty variant is returned
};

/// Looks `name` up on the object `target` holds and invokes it with `flags`
/// and `args`; returns its result (empty when none is wanted).
/// Throws EOleError when `target` holds no object or the name is unknown,
/// EOleException when the object raised an exception, EOleSysError for any
/// other failure.
TVariant Invoke(const TVariant& target, const std::string& name, std::uint16_t flags,
                std::initializer_list<TArgument> args = {},
                TResultWanted wanted = TResultWanted::kYes);

// ---- reaching objects by ProgID ----

/// Where objects are reached by ProgID: COM, our own classes, a fake.
class TAutomationSystem {
 public:
  /// Systems are used through this interface.
  virtual ~TAutomationSystem() = default;
  /// The running object registered for `progId`'s class.
  /// Throws EOleSysError when there is none or the ProgID is unknown.
  virtual TAutoRef GetActiveObject(const std::string& progId) = 0;
  /// A new object of `progId`'s class. Throws EOleError on failure.
  virtual TAutoRef CreateObject(const std::string& progId) = 0;
};

/// The running object for `progId`, else a new one. Any failure to attach is
/// dropped; a failure to start is thrown.
TVariant GetOrCreateObject(TAutomationSystem& system, const std::string& progId);

/// This system's automation: COM on Windows, where a ProgID that COM does
/// not know (its look-up fails with CO_E_CLASSSTRING or
/// REGDB_E_CLASSNOTREG) is served by the class registered for it with
/// RegisterOwnClass, if any; every other failure of COM's is thrown as it
/// is. Elsewhere our own objects, of the classes registered with
/// RegisterOwnClass; other ProgIDs are unknown (EOleSysError "OLE error
/// 800401F3").
TAutomationSystem& SystemAutomation();

/// Makes a new object of one class. Throws EOleError when it cannot.
using TClassFactory = std::function<TAutoRef()>;

/// Makes SystemAutomation() serve `progId` (compared without regard to
/// case) with `factory` where the system has no class for it (everywhere
/// but on Windows, there only when COM knows no such ProgID: a real class
/// always comes first). Each CreateObject calls the factory; our objects
/// live only while referenced, so there is never a running one to attach
/// to. A later registration for the same ProgID replaces the earlier one.
/// The layers above register their classes here, so that this layer never
/// depends on them.
void RegisterOwnClass(const std::string& progId, TClassFactory factory);

/// Initialises COM for the calling thread as a single-threaded apartment
/// for its lifetime and uninitialises it at the end only if that succeeded.
/// Does nothing where there is no COM.
class TComApartment {
 public:
  /// Initialises COM (see above).
  TComApartment();
  /// Uninitialises COM when the constructor initialised it.
  ~TComApartment();  // NOLINT(performance-trivially-destructible): not on Windows
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;
  /// Whether COM was initialised here (false where there is no COM).
  bool Initialized() const { return initialized_; }

 private:
  bool initialized_ = false;
};

}  // namespace platform::automation
