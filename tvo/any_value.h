#pragma once
// An optional value of any of the kinds the flag operations accept: absent, boolean, integer,
// floating-point number, text or a list of such values.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tvo/values.h"

namespace tvo {

class AnyValue {
 public:
  using List = std::vector<AnyValue>;

  // Absent.
  AnyValue() = default;
  AnyValue(std::nullopt_t) {}
  AnyValue(bool v) : v_(v) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  AnyValue(T v) {
    // Only an unsigned 64-bit value above the signed range cannot be held exactly.
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (v > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
        v_ = static_cast<double>(v);
        return;
      }
    }
    v_ = static_cast<std::int64_t>(v);
  }
  AnyValue(double v) : v_(v) {}
  AnyValue(float v) : v_(static_cast<double>(v)) {}
  AnyValue(const Number& n) {
    if (n.is_integer())
      v_ = n.int_value();
    else
      v_ = n.float_value();
  }
  AnyValue(const char* s) : v_(std::string(s)) {}
  AnyValue(std::string_view s) : v_(std::string(s)) {}
  AnyValue(std::string s) : v_(std::move(s)) {}
  AnyValue(List l) : v_(std::move(l)) {}
  static AnyValue list(std::initializer_list<AnyValue> items) { return AnyValue(List(items)); }

  bool is_absent() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_int() const { return std::holds_alternative<std::int64_t>(v_); }
  bool is_float() const { return std::holds_alternative<double>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_list() const { return std::holds_alternative<List>(v_); }
  // Booleans, integers and floats.
  bool is_number() const { return is_bool() || is_int() || is_float(); }

  // Truth test: false for absent, false, zero of either kind, the empty text and the empty list.
  bool truthy() const;
  // Numeric equality for booleans and numbers (false == 0, true == 1, 2.0 == 2); never for other kinds.
  bool equals(std::int64_t k) const;
  // Exact equality with a text, case included; never for other kinds.
  bool equals(std::string_view text) const;
  // The value's text form: "None", "True"/"False", decimal integers, the shortest round-trip float text
  // (float_repr), a text as it is, a list as "[1, 'a']".
  std::string str() const;
  // As str(), but a text in quotes with escapes ('a\'b', '\x07'), as it shows inside a list.
  std::string repr() const;

  const std::variant<std::monostate, bool, std::int64_t, double, std::string, List>& get() const { return v_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List> v_;
};

// Shortest text that reads back as the same double: positional for zero and magnitudes from 1e-4 up to
// but not including 1e16 ("12.0", "-0.0", "0.0001"), else exponent form ("1e-05", "1.5e+16");
// "inf", "-inf", "nan".
std::string float_repr(double v);

}  // namespace tvo
