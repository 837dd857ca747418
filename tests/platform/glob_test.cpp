/*
 * Checks name matching on plain strings first, then pattern expansion on a real folder tree. The
 * GlobTree fixture builds that tree in a temporary folder and makes it the working directory, so
 * relative patterns resolve inside it. Results are compared as whole lists in most checks, which
 * pins the order and the exact text of the paths as well as the set of names found.
 */
#include "platform/glob.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace platform {
namespace {

using Matches = std::vector<std::string>;

TEST(Fnmatch, WildcardsAndSets) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // A "]" directly after "[" or "[!" belongs to the set, which is why "[]a]" matches "]" and why
  // "[!]" has no closing bracket and stands for itself. A hyphen at either end of a set is an
  // ordinary character.
  const Case cases[] = {
      {"*", "", true},
      {"*", ".hidden", true},  // hiding is the expansion's business, not the matcher's
      {"*.event", "x.event", true},
      {"*.event", "x.EVENT", false},
      {"*event", "prevent", true},
      {"?", "", false},
      {"?", "\xc3\xa9", true},  // one character, two bytes
      {"??", "\xc3\xa9", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[!a-c]x", "dx", true},
      {"[]a]", "]", true},
      {"[!]a]", "]", false},
      {"[!]a]", "b", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[z-a]", "m", false},  // a reversed range matches nothing
      {"[!z-a]", "m", true},
      {"[z-a-c]", "-", true},  // its ends go with it; what is left stands for itself
      {"[z-a-c]", "b", false},
      {"[a", "[a", true},  // no closing bracket: a plain "["
      {"[!]", "[!]", true},
      {"\\*", "\\x", true},  // no escape character
      {"[\\]", "\\", true},
      {"[^a]", "^", true},
  };
  // The table lists the pattern first, while fnmatch takes the name first; both are strings, so a
  // swap would still compile.
  for (const auto& c : cases) EXPECT_EQ(fnmatch(c.name, c.pattern), c.match) << c.pattern << " vs " << c.name;
}

class GlobTree : public testing::Test {
 protected:
  GlobTree() {
    // The names are chosen to be told apart: B.event and b.EVENT differ in case, .h.event and .hid
    // are hidden, [x].event holds pattern characters and the accented name has more bytes than
    // characters.
    for (const char* f :
         {"top.event", "data/a.event", "data/B.event", "data/b.EVENT", "data/.h.event", "data/[x].event",
          "data/sub/c.event", "data/sub/deep/d.event", "data/sub/deep/prevent", "data/.hid/x/e.event",
          "data/Sub2/f.acqdata", "other/g.event", "u/\xc3\xa9.event", "u/ab.event"})
      tree_.file(f);
    // A relative target counts from the folder that holds the link, so this one leads to the
    // top-level "other", and g.event can be reached by two paths.
    tree_.link("data/lnk", "../other");
    tree_.link("u/broken.event", "nowhere");
  }
  test_support::TempDir tree_;
  // Must stay declared after tree_: it is initialized from the tree's path, and members are
  // destroyed in reverse order, so it goes before the folder does.
  test_support::WorkingDirectory cwd_{tree_.path()};
};

struct GlobCase {
  const char* pattern;
  // Expected texts in the exact order of the result, not as a set.
  Matches matches;
};

TEST_F(GlobTree, Expands) {
  const GlobCase cases[] = {
      {"data/*.event", {"data/B.event", "data/[x].event", "data/a.event"}},
      {"data/?.event", {"data/B.event", "data/a.event"}},
      {"data/[ab].event", {"data/a.event"}},
      {"data/[!a-z]*", {"data/B.event", "data/Sub2", "data/[x].event"}},
      {"data/[[]x].event", {"data/[x].event"}},
      {"data/[x].event", {}},
      {"u/?.event", {"u/\xc3\xa9.event"}},
      {"u/*.event", {"u/ab.event", "u/broken.event", "u/\xc3\xa9.event"}},  // a dangling link is a name too
      // Hidden names only for a component that begins with ".".
      {"data/.*", {"data/.h.event", "data/.hid"}},
      {"data/.hid/*/*", {"data/.hid/x/e.event"}},
      {"data/*/*", {"data/Sub2/f.acqdata", "data/lnk/g.event", "data/sub/c.event", "data/sub/deep"}},
      // "**" at any depth, none included, following the linked folder.
      {"**/*.event",
       {"top.event", "data/B.event", "data/[x].event", "data/a.event", "data/lnk/g.event", "data/sub/c.event",
        "data/sub/deep/d.event", "other/g.event", "u/ab.event", "u/broken.event", "u/\xc3\xa9.event"}},
      {"data/**/*.event",
       {"data/B.event", "data/[x].event", "data/a.event", "data/lnk/g.event", "data/sub/c.event",
        "data/sub/deep/d.event"}},
      {"**/deep", {"data/sub/deep"}},
      {"data/sub/**",
       {"data/sub/", "data/sub/c.event", "data/sub/deep", "data/sub/deep/d.event", "data/sub/deep/prevent"}},
      {"data/**/", {"data/", "data/Sub2/", "data/lnk/", "data/sub/", "data/sub/deep/"}},
      {"**",
       {"data",
        "data/B.event",
        "data/Sub2",
        "data/Sub2/f.acqdata",
        "data/[x].event",
        "data/a.event",
        "data/b.EVENT",
        "data/lnk",
        "data/lnk/g.event",
        "data/sub",
        "data/sub/c.event",
        "data/sub/deep",
        "data/sub/deep/d.event",
        "data/sub/deep/prevent",
        "other",
        "other/g.event",
        "top.event",
        "u",
        "u/ab.event",
        "u/broken.event",
        "u/\xc3\xa9.event"}},
      {"a**", {}},  // "**" inside a name is two stars
      {"t**", {"top.event"}},
      // Texts keep the pattern's own form.
      {"./data/*.event", {"./data/B.event", "./data/[x].event", "./data/a.event"}},
      {"data//sub/*.event", {"data//sub/c.event"}},
      {"data/../other/*", {"data/../other/g.event"}},
      // Without wildcards: the path itself when it exists.
      {"data", {"data"}},
      {"data/", {"data/"}},
      {"data/a.event", {"data/a.event"}},
      {"data/a.event/", {}},
      {"u/broken.event", {"u/broken.event"}},
      {"nope", {}},
      {"nope/*", {}},
      {"nope/**", {}},
      {"data/a.event/**", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(glob(c.pattern), c.matches) << c.pattern;
}

TEST_F(GlobTree, AbsolutePatternsGiveAbsoluteTexts) {
  const std::string root = tree_.path().string();
  // The wildcard part is expanded below the given root, and the root stays in front of each text
  // as written.
  EXPECT_EQ(glob(root + "/data/sub/*.event"), Matches{root + "/data/sub/c.event"});
  EXPECT_EQ(glob(root + "/**/d.event"), Matches{root + "/data/sub/deep/d.event"});
}

TEST_F(GlobTree, LinkToAnEnclosingFolderIsNotDescended) {
  // From data/sub, ".." is data, so the link closes a loop. It is added in this test alone because
  // the fixture is built anew for each test and the lists above would not hold with it.
  tree_.link("data/sub/up", "..");
  // A single match shows that the walk did not pass through the link and find the same file again
  // as data/sub/up/sub/c.event.
  EXPECT_EQ(glob("data/**/c.event"), Matches{"data/sub/c.event"});
  const Matches all = glob("data/**");
  EXPECT_NE(std::find(all.begin(), all.end(), "data/sub/up"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "data/sub/up/sub"), all.end());
  // The link is a folder like any other for the component after "**".
  const Matches events = glob("data/**/*.event");
  EXPECT_NE(std::find(events.begin(), events.end(), "data/sub/up/a.event"), events.end());
  EXPECT_EQ(std::find(events.begin(), events.end(), "data/sub/up/sub/c.event"), events.end());
}

}  // namespace
}  // namespace platform
