#include "telvo_ec/patterns.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace telvo_ec {
namespace {

using Paths = std::vector<std::filesystem::path>;

class InputPatterns : public testing::Test {
 protected:
  InputPatterns() {
    for (const char* f : {"in/b.event", "in/A.event", "in/sub/a.event", "in/x.prevent", "in/y.EVENT",
                          "in/z.acqdata", "dir.event/inner.event"})
      tree_.file(f);
  }

  // The PatternError of a call, or a failure when there is none.
  static PatternError error_of(const std::vector<std::string>& patterns, std::string_view type) {
    try {
      expand_patterns(patterns, type);
    } catch (const PatternError& e) {
      return e;
    }
    ADD_FAILURE() << "no error";
    return PatternError("", "");
  }

  test_support::TempDir tree_;
  test_support::WorkingDirectory cwd_{tree_.path()};
};

TEST_F(InputPatterns, MatchesBecomePathValuesInPatternOrder) {
  EXPECT_EQ(expand_patterns({"./in/*.event", "in/sub/*.event", "in/b.event"}, "event"),
            (Paths{"in/A.event", "in/b.event", "in/sub/a.event", "in/b.event"}));
}

TEST_F(InputPatterns, SortedByCaseFoldedComponentsKeepingRepeats) {
  EXPECT_EQ(input_paths({"in/**/*.event", "in/b.event"}, "event"),
            (Paths{"in/A.event", "in/b.event", "in/b.event", "in/sub/a.event"}));
}

TEST_F(InputPatterns, TypeIsATextEnding) {
  // No point is implied: "prevent" ends with "event"; the folder "dir.event" passes as well.
  EXPECT_EQ(expand_patterns({"in/x.*", "dir.*"}, "event"), (Paths{"in/x.prevent", "dir.event"}));
  // An empty type accepts everything.
  EXPECT_EQ(expand_patterns({"in/*"}, "").size(), 6u);
  EXPECT_EQ(expand_patterns({"in/*.acqdata"}, "acqdata"), Paths{"in/z.acqdata"});
}

TEST_F(InputPatterns, PatternErrorsCarryMessageAndPattern) {
  struct Case {
    std::vector<std::string> patterns;
    std::string type;
    std::string_view message;
    std::string pattern;
  };
  const Case cases[] = {
      {{"in/*.nothing"}, "event", kPatternMatchesNothing, "in/*.nothing"},
      {{"missing.event"}, "event", kPatternMatchesNothing, "missing.event"},
      {{"in/*"}, "event", kPatternTypeMismatch, "in/*"},
      // The test regards case.
      {{"in/y.EVENT"}, "event", kPatternTypeMismatch, "in/y.EVENT"},
      // "a/**" yields "a/" itself, which ends with no type.
      {{"in/**"}, "event", kPatternTypeMismatch, "in/**"},
      // Patterns are checked in order; the first that fails is reported.
      {{"in/b.event", "in/*.acqdata", "nope"}, "event", kPatternTypeMismatch, "in/*.acqdata"},
      {{"in/b.event", "nope", "in/*.acqdata"}, "event", kPatternMatchesNothing, "nope"},
  };
  for (const auto& c : cases) {
    const PatternError e = error_of(c.patterns, c.type);
    EXPECT_EQ(e.what(), c.message) << c.pattern;
    EXPECT_EQ(e.pattern(), c.pattern);
    EXPECT_STREQ(e.kind(), "FileNotFoundError");
  }
}

}  // namespace
}  // namespace telvo_ec
