#pragma once
// Naive calendar date-time with microseconds: microseconds since 1970-01-01 00:00:00 on the value's own
// clock, with no time zone. Arithmetic is exact integer arithmetic.
#include <compare>
#include <cstdint>
#include <string>

namespace tvo {

struct CivilTime {
  int year, month, day, hour, minute, second, microsecond;
};

class DateTime {
 public:
  static constexpr std::int64_t kMicrosPerSecond = 1'000'000;
  // The dates a DateTime shows: 0001-01-01 00:00:00 to 9999-12-31 23:59:59.999999.
  static constexpr std::int64_t kMinMicros = -62135596800LL * kMicrosPerSecond;
  static constexpr std::int64_t kMaxMicros = 253402300800LL * kMicrosPerSecond - 1;

  constexpr DateTime() = default;
  static constexpr DateTime from_micros(std::int64_t us) { return DateTime(us); }
  // Throws ValueError when a field is out of its calendar range.
  static DateTime from_civil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                             int microsecond = 0);
  // The current local date and time.
  static DateTime now();

  constexpr std::int64_t micros() const { return us_; }
  // This date-time moved by micros; RangeError "date value out of range" outside the dates shown.
  DateTime plus_checked(std::int64_t micros) const;
  CivilTime civil() const;

  constexpr DateTime operator+(std::int64_t micros) const { return DateTime(us_ + micros); }
  constexpr DateTime operator-(std::int64_t micros) const { return DateTime(us_ - micros); }
  constexpr std::int64_t operator-(DateTime other) const { return us_ - other.us_; }
  constexpr auto operator<=>(const DateTime&) const = default;

  // "YYYY-MM-DD HH:MM:SS" plus ".ffffff" when the microseconds are not 0.
  std::string str() const;

 private:
  constexpr explicit DateTime(std::int64_t us) : us_(us) {}
  std::int64_t us_ = 0;
};

}  // namespace tvo
