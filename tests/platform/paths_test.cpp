#include "platform/paths.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(PathFromText, DropsEmptyAndDotComponentsKeepsDotDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"./in/x.event", "in/x.event"},
      {"a//b/./c/", "a/b/c"},
      {"../a/../b", "../a/../b"},
      {"data/", "data"},
      {"", "."},
      {".", "."},
      {"./", "."},
      {"/", "/"},
      {"/./a", "/a"},
      {"//x", "//x"},
      {"///x", "/x"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(path_from_text(text).native(), expected) << text;
}

TEST(PathParts, RootFirst) {
  EXPECT_EQ(path_parts("/a/b"), (std::vector<std::string>{"/", "a", "b"}));
  EXPECT_EQ(path_parts("a/b.event"), (std::vector<std::string>{"a", "b.event"}));
  EXPECT_EQ(path_parts("."), std::vector<std::string>{});
}

TEST(LowerCase, FollowsUnicodeCaseMapping) {
  EXPECT_EQ(lower_case("ABC.Event"), U"abc.event");
  EXPECT_EQ(lower_case("\xc3\x89T\xc3\x89"), U"\u00e9t\u00e9");        // ÉTÉ
  EXPECT_EQ(lower_case("\xce\x94\xd0\x96"), U"\u03b4\u0436");          // Greek and Cyrillic capitals
  EXPECT_EQ(lower_case("\xc4\xb0"), U"i\u0307");                       // capital I with dot above
  EXPECT_EQ(lower_case("\xff"), std::u32string(1, char32_t{0xDCFF}));  // an undecodable byte stays itself
}

// A capital sigma that ends a word lowers to the final form; marks, apostrophes and points between it
// and the letters around are passed over.
TEST(LowerCase, CapitalSigmaAtTheEndOfAWord) {
  const std::pair<const char*, std::u32string> cases[] = {
      {"\xce\x91\xce\xa3", U"\u03b1\u03c2"},                    // ΑΣ
      {"\xce\x91\xce\xa3 x", U"\u03b1\u03c2 x"},                // before a blank
      {"\xce\x91\xce\xa3-1", U"\u03b1\u03c2-1"},                // before a hyphen
      {"\xce\x91\xce\xa3\xce\x91", U"\u03b1\u03c3\u03b1"},       // inside a word
      {"\xce\x91\xce\xa3.event", U"\u03b1\u03c3.event"},        // a point is passed over, e goes on the word
      {"\xce\x91\xce\xa3.1", U"\u03b1\u03c2.1"},                // ... a digit does not
      {"\xce\xa3", U"\u03c3"},                                  // alone
      {"1\xce\xa3", U"1\u03c3"},                                // no letter before it
      {"\xce\x91\xcc\x81\xce\xa3", U"\u03b1\u0301\u03c2"},      // a combining accent between
      {"\xce\x91'\xce\xa3'", U"\u03b1'\u03c2'"},                // apostrophes on both sides
      {"\xce\x91\xce\xa3\xcc\x81\xce\xb1", U"\u03b1\u03c3\u0301\u03b1"},  // a letter after the accent
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(lower_case(text), lower) << text;
}

TEST(SortPathsCasefolded, ComponentWiseAndStable) {
  struct Case {
    Paths input;
    Paths sorted;
  };
  const Case cases[] = {
      // Component by component, where a plain text order would compare the separator with a character.
      {{"data/sub/a.event", "data/b.event"}, {"data/b.event", "data/sub/a.event"}},
      {{"a-b/x", "a/b"}, {"a/b", "a-b/x"}},
      {{"a/b", "a"}, {"a", "a/b"}},
      {{"B.event", "a.event", "C.event"}, {"a.event", "B.event", "C.event"}},
      // Equal keys keep their order.
      {{"x/A.event", "x/a.event", "x/A.event"}, {"x/A.event", "x/a.event", "x/A.event"}},
      {{"X/a.event", "x/A.event", "w"}, {"w", "X/a.event", "x/A.event"}},
      {{"\xc3\x89.event", "\xc3\xa9.event", "f.event"}, {"f.event", "\xc3\x89.event", "\xc3\xa9.event"}},
      // ΑΣ lowers to ας, so it keeps its place before ας, and both come before ασ.
      {{"\xce\xb1\xcf\x83", "\xce\x91\xce\xa3", "\xce\xb1\xcf\x82"},
       {"\xce\x91\xce\xa3", "\xce\xb1\xcf\x82", "\xce\xb1\xcf\x83"}},
      // The root is the first component.
      {{"b", "/z", "-a"}, {"-a", "/z", "b"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    Paths p = c.input;
    sort_paths_casefolded(p);
    EXPECT_EQ(p, c.sorted) << testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace platform
