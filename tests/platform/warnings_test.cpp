/*
 * Captures standard error around platform::warn and compares it, character for character, with the
 * text built by shown, covering the reported position and the dropping of repeats.
 */
#include "platform/warnings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

std::string shown(unsigned line, std::string_view text) {
  return fmt::format("{}:{}: UserWarning: {}\n", __FILE__, line, text);
}

// The default argument is evaluated at the call, so where holds the caller's position, not this
// function's.
void warn_from_here(std::string_view text, std::source_location where = std::source_location::current()) {
  platform::warn(text, where);
}

class Warnings : public ::testing::Test {
 protected:
  void SetUp() override { platform::reset_shown_warnings(); }
};

TEST_F(Warnings, ShownOnStandardErrorAtTheCallingPosition) {
  CaptureStderr();
  const unsigned line = __LINE__ + 1;
  platform::warn("first");
  EXPECT_EQ(GetCapturedStderr(), shown(line, "first"));

  CaptureStderr();
  const unsigned caller = __LINE__ + 1;
  warn_from_here("passed on");
  EXPECT_EQ(GetCapturedStderr(), shown(caller, "passed on"));
}

TEST_F(Warnings, RepeatedWarningIsShownOncePerPosition) {
  CaptureStderr();
  const unsigned line = __LINE__ + 2;
  // All four calls share one line: the second and fourth are repeats and print nothing.
  for (const char* text : {"same", "same", "other", "same"}) {
    platform::warn(text);
  }
  const unsigned elsewhere = __LINE__ + 1;
  platform::warn("same");
  EXPECT_EQ(GetCapturedStderr(), shown(line, "same") + shown(line, "other") + shown(elsewhere, "same"));
}

}  // namespace
