/*
 * Converts calendar fields to microseconds since the Unix epoch and back, and checks which fields
 * are refused and how a moment is printed.
 */
#include "tvo/datetime.h"

#include <gtest/gtest.h>

#include "tvo/errors.h"

namespace tvo {
namespace {

TEST(DateTime, CivilRoundTrip) {
  struct Case {
    int y, mo, d, h, mi, s, us;
    std::int64_t micros;
  };
  // -500000 lies half a second before the epoch: the fields must round down to 23:59:59 and keep a
  // positive 500000 microseconds.
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0, 0},
      {2024, 3, 6, 12, 34, 56, 789012, 1709728496789012},
      {2106, 2, 7, 6, 28, 15, 999999, 4294967295999999},
      {1969, 12, 31, 23, 59, 59, 500000, -500000},
      {2000, 2, 29, 0, 0, 0, 0, 951782400000000},
  };
  for (const Case& c : cases) {
    DateTime t = DateTime::from_civil(c.y, c.mo, c.d, c.h, c.mi, c.s, c.us);
    EXPECT_EQ(t.micros(), c.micros);
    CivilTime back = t.civil();
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.mo);
    EXPECT_EQ(back.day, c.d);
    EXPECT_EQ(back.hour, c.h);
    EXPECT_EQ(back.minute, c.mi);
    EXPECT_EQ(back.second, c.s);
    EXPECT_EQ(back.microsecond, c.us);
  }
}

// 2023 is no leap year, and hours end at 23.
TEST(DateTime, RejectsInvalidFields) {
  EXPECT_THROW(DateTime::from_civil(2023, 2, 29), ValueError);
  EXPECT_THROW(DateTime::from_civil(2024, 13, 1), ValueError);
  EXPECT_THROW(DateTime::from_civil(2024, 1, 1, 24), ValueError);
}

// The fraction is left out when zero; otherwise it has six digits, so 5 prints as 000005.
TEST(DateTime, Text) {
  EXPECT_EQ(DateTime::from_civil(2024, 3, 6, 1, 2, 3).str(), "2024-03-06 01:02:03");
  EXPECT_EQ(DateTime::from_civil(2024, 3, 6, 1, 2, 3, 5).str(), "2024-03-06 01:02:03.000005");
}

}  // namespace
}  // namespace tvo
