// StrToInt on any text: no crash or undefined behaviour; it accepts exactly
// the texts an independent reading of the rules accepts, with the same
// value; an accepted text is accepted again, also written back in decimal
// and hexadecimal; every rejection carries the message for the whole text.
#include <charconv>
#include <optional>

#include "FuzzSupport.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"

namespace {

// The rules, read with the standard library's number parsing.
std::optional<std::int32_t> TExpected(std::string_view text) {
  std::string_view s = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  auto parse = [](std::string_view digits, int base) -> std::optional<std::int64_t> {
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
      const bool digit = (c >= '0' && c <= '9') ||
                         (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      if (!digit) return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::int64_t>(value);
  };
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (s.substr(0, prefix.size()) == prefix) {
      auto value = parse(s.substr(prefix.size()), 16);
      if (!value) return std::nullopt;
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }
  }
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  auto magnitude = parse(s, 10);
  if (!magnitude) return std::nullopt;
  const std::int64_t value = negative ? -*magnitude : *magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> Convert(std::string_view text) {
  try {
    return platform::StrToInt(text);
  } catch (const platform::EConvertError& e) {
    const std::string message = "'" + std::string(text) + "' is not a valid integer value";
    FUZZ_CHECK(fuzz::SameMessage(e.what(), message), "message: %s", e.what());
    return std::nullopt;
  }
}

std::string Hex(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "$%X", static_cast<std::uint32_t>(value));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> value = Convert(text);
  const std::optional<std::int32_t> expected = TExpected(text);
  FUZZ_CHECK(value.has_value() == expected.has_value(), "accepted %d, expected %d",
             value.has_value(), expected.has_value());
  if (!value) return 0;
  FUZZ_CHECK(*value == *expected, "value %d, expected %d", *value, *expected);
  FUZZ_CHECK(Convert(text) == value, "a second conversion differs");
  FUZZ_CHECK(Convert(std::to_string(*value)) == value, "decimal %d not read back", *value);
  FUZZ_CHECK(Convert(Hex(*value)) == value, "hexadecimal %s not read back", Hex(*value).c_str());
  FUZZ_CHECK(Convert("  " + std::string(text)) == value, "leading spaces change the value");
  return 0;
}
