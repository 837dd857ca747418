/*
 * Converts between a microsecond count and calendar fields with integer arithmetic, by way of a
 * day number counted from 1970-01-01. from_civil() checks the fields and computes the count;
 * civil() goes the other way and str() formats what it returns. now() passes the fields of the
 * local clock through from_civil(), so its count stands for local time, not UTC.
 */
#include "tvo/datetime.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "tvo/errors.h"

namespace tvo {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, which puts the leap day last; January and February count with the
  // year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe
  // 135080; 584388 + 135080 - 719468 gives day 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 cannot slip into the next year
  // near a year's end.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February, for which the last line
  // adds the year back.
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Rounds down where C++ division rounds toward zero: -1 by 1000000 gives -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

DateTime DateTime::from_civil(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  // The month is tested before days_in_month() uses it as an array index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
      microsecond > 999999)
    throw ValueError(fmt::format("invalid date-time {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}", year, month, day,
                                 hour, minute, second, microsecond));
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return DateTime(((days * 24 + hour) * 60 + minute) * 60 * kMicrosPerSecond +
                  static_cast<std::int64_t>(second) * kMicrosPerSecond + microsecond);
}

DateTime DateTime::now() {
  const auto t = std::chrono::system_clock::now();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(floor_div(us, kMicrosPerSecond));
  std::tm tm{};
  localtime_r(&secs, &tm);
  // localtime_r can report second 60 for a leap second, which from_civil() would refuse, so it is
  // held at 59.
  return from_civil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec > 59 ? 59 : tm.tm_sec,
                    static_cast<int>(us - floor_div(us, kMicrosPerSecond) * kMicrosPerSecond));
}

// The builtin catches a sum beyond 64 bits before the range is compared. The + and - operators
// make neither test.
DateTime DateTime::plus_checked(std::int64_t micros) const {
  std::int64_t us;
  if (__builtin_add_overflow(us_, micros, &us) || us < kMinMicros || us > kMaxMicros)
    throw RangeError("date value out of range");
  return DateTime(us);
}

// Rounding down keeps the time of day non-negative before 1970: a count of -1 gives day -1, second
// 86399 and microsecond 999999, so 1969-12-31 23:59:59.999999.
CivilTime DateTime::civil() const {
  const std::int64_t secs = floor_div(us_, kMicrosPerSecond);
  const std::int64_t days = floor_div(secs, 86400);
  const std::int64_t sod = secs - days * 86400;
  CivilTime c{};
  civil_from_days(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(sod / 3600);
  c.minute = static_cast<int>(sod / 60 % 60);
  c.second = static_cast<int>(sod % 60);
  c.microsecond = static_cast<int>(us_ - secs * kMicrosPerSecond);
  return c;
}

std::string DateTime::str() const {
  const CivilTime c = civil();
  std::string s = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute,
                              c.second);
  if (c.microsecond != 0) s += fmt::format(".{:06}", c.microsecond);
  return s;
}

}  // namespace tvo
