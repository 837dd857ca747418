#pragma once
// Every number and date text of the exports. Doubles and singles are written with the shortest digits
// that read back as the same value; channel samples with eight fixed decimals and the zeros stripped.
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>

#include "tvo/datetime.h"
#include "tvo/values.h"

namespace telvo_ec {

// Shortest round-trip text of a double: "12.0", "-0.0", "0.0001", "1e-05", "1.5e+16", "inf", "nan".
// Zero and magnitudes in [0.0001, 1e16) are positional with at least one digit after the point.
std::string double_text(double v);

// The same layout with the shortest digits that read back as the same single: 0.1f gives "0.1".
std::string single_text(float v);

template <std::integral T>
std::string integer_text(T v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// An integer-kind number as an integer ("-273"), a float-kind one as a double ("-273.0").
std::string number_text(const tvo::Number& n);

// "YYYY-MM-DD HH:MM:SS", plus ".ffffff" when the microseconds are not 0.
std::string datetime_text(tvo::DateTime t);

// The most characters format_fixed8 writes: a sign and the 39 digits of the largest single.
inline constexpr std::size_t kFixed8MaxChars = 40;

// Writes the sample text of v at out and returns the end: the exact value rounded half-even to eight
// decimals, then trailing zeros and a trailing point removed ("2", "0.1", "0.00195312"). A negative value
// that rounds to zero gives "-0"; NaN "nan", infinities "inf" and "-inf". out must have room for
// kFixed8MaxChars characters; nothing is allocated.
char* format_fixed8(char* out, float v);

// format_fixed8 as a string.
std::string fixed8_text(float v);

}  // namespace telvo_ec
