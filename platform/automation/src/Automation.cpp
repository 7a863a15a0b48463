#include "platform/automation/Automation.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace platform::automation {
namespace {

std::string OleErrorText(THResult code) {
  std::string text = SystemErrorText(code);
  if (!text.empty()) return text;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "OLE error %.8X",
                static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return fallback;
}

bool IsFailure(THResult code) { return code < 0; }

}  // namespace

EOleSysError::EOleSysError(THResult code) : EOleError(OleErrorText(code)), code_(code) {}

EOleSysError::EOleSysError(const std::string& message, THResult code)
    : EOleError(message.empty() ? OleErrorText(code) : message), code_(code) {}

EOleException::EOleException(std::string_view description, THResult code)
    : EOleSysError(TrimTrailingPunctuation(description), code) {}

std::string TrimTrailingPunctuation(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c > ' ' && c != '.' && c != 0x7F) break;
    --end;
  }
  return std::string(text.substr(0, end));
}

TAutoRef& TAutoRef::operator=(TAutoRef&& other) noexcept {
  if (this != &other) {
    Reset();
    dispatch_ = other.dispatch_;
    other.dispatch_ = nullptr;
  }
  return *this;
}

void TAutoRef::Reset() {
  TDispatch* dispatch = dispatch_;
  dispatch_ = nullptr;
  if (dispatch != nullptr) dispatch->Release();
}

bool TVariant::IsObject() const {
  const TAutoRef* object = std::get_if<TAutoRef>(&value_);
  return object != nullptr && *object;
}

TDispatch& TVariant::Object() const {
  if (!IsObject()) throw EOleError("Variant does not reference an automation object");
  return *std::get<TAutoRef>(value_).Get();
}

TArgument ObjectArgument(const TVariant& value) { return &value.Object(); }

TVariant Invoke(const TVariant& target, const std::string& name, std::uint16_t flags,
                std::initializer_list<TArgument> args, TResultWanted wanted) {
  TDispatch& object = target.Object();
  TDispId id = 0;
  THResult code = object.GetIDOfName(name, id);
  if (code == kDispEUnknownName)
    throw EOleError("Method '" + name + "' not supported by automation object");
  if (IsFailure(code)) throw EOleSysError(code);

  TVariant result;
  TExcepInfo exception;
  code = object.Invoke(id, flags, std::span<const TArgument>(args.begin(), args.size()),
                       wanted == TResultWanted::kYes ? &result : nullptr, exception);
  if (code == kDispEException) throw EOleException(exception.description, exception.code);
  if (IsFailure(code)) throw EOleSysError(code);
  return result;
}

TVariant GetOrCreateObject(TAutomationSystem& system, const std::string& progId) {
  try {
    TAutoRef running = system.GetActiveObject(progId);
    if (running) return TVariant(std::move(running));
  } catch (const std::exception&) {
    // No running object (or no way to find one): start a new one instead.
  }
  return TVariant(system.CreateObject(progId));
}

}  // namespace platform::automation
