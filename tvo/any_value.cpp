/*
 * Answers questions about a value whose kind is known only at run time: whether it counts as true,
 * whether it equals a number or a text, and how it is written out. Truth and repr() go through
 * std::visit, while the equality tests probe for the kinds they accept and otherwise give false.
 * str() differs from repr() only for a text at the top level, because list items are rendered
 * through repr().
 */
#include "tvo/any_value.h"

#include "tvo/numtext.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tvo {
namespace {

// Joins lambdas into one callable, so that overload resolution picks the one whose parameter type
// matches the kind held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A text in quotes with the escapes a reader of messages expects: \\, \n, \t, \r, \xNN for the
// control and non-printing bytes of ISO-8859-1.
std::string quoted(const std::string& s) {
  // Double quotes are chosen only where they save escaping: it's becomes "it's", but a text with
  // both kinds of quote gets single ones and \'.
  const char q = (s.find('\'') != std::string::npos && s.find('"') == std::string::npos) ? '"' : '\'';
  std::string out(1, q);
  for (char ch : s) {
    // Where char is signed, a byte such as 0xE9 would be negative and fall under the c < 0x20
    // test.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == static_cast<unsigned char>(q)) {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += ch;
    }
  }
  out += q;
  return out;
}

}  // namespace

std::string float_repr(double v) { return double_text(v); }

bool AnyValue::truthy() const {
  // Only a list's length counts, so a list holding just 0 is true; NaN is true as well, and -0.0
  // is false.
  return std::visit(Overloaded{[](std::monostate) { return false; }, [](bool b) { return b; },
                               [](std::int64_t i) { return i != 0; }, [](double d) { return d != 0; },
                               [](const std::string& s) { return !s.empty(); },
                               [](const List& l) { return !l.empty(); }},
                    v_);
}

bool AnyValue::equals(std::int64_t k) const {
  if (const bool* b = std::get_if<bool>(&v_)) return (*b ? 1 : 0) == k;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v_)) return *i == k;
  if (const double* d = std::get_if<double>(&v_)) return *d == static_cast<double>(k);
  return false;
}

bool AnyValue::equals(std::string_view text) const {
  const std::string* s = std::get_if<std::string>(&v_);
  return s && *s == text;
}

std::string AnyValue::str() const {
  if (const std::string* s = std::get_if<std::string>(&v_)) return *s;
  return repr();
}

std::string AnyValue::repr() const {
  return std::visit(Overloaded{[](std::monostate) -> std::string { return "None"; },
                               [](bool b) -> std::string { return b ? "True" : "False"; },
                               [](std::int64_t i) { return fmt::format("{}", i); },
                               [](double d) { return float_repr(d); },
                               [](const std::string& s) { return quoted(s); },
                               [](const List& l) {
                                 std::string out = "[";
                                 for (std::size_t i = 0; i < l.size(); ++i) {
                                   if (i) out += ", ";
                                   // Quoting the items keeps the number 1 and the text 1 apart, as
                                   // in [1, '1']; nested lists recurse through here.
                                   out += l[i].repr();
                                 }
                                 return out + "]";
                               }},
                    v_);
}

}  // namespace tvo
