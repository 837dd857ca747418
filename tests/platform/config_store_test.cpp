/*
 * Checks that a store of sections and options keeps order and text as given, resolves %(name)s
 * references on reading and prints itself as UTF-8 INI text. Tests build their own ConfigStore, so
 * no state passes between them, fill it through put or set, and compare the getters or to_ini with
 * literal expectations. A value takes one path: set lowers the option name and checks the percent
 * signs, get looks in the section, then in DEFAULT, and substitutes, while get_raw and the writer
 * give the stored text. Failures go through expect_throw and expect_value_error, which also
 * compare messages.
 */
#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tvo/errors.h"

namespace platform {
namespace {

using Names = std::vector<std::string>;
using Items = std::vector<std::pair<std::string, std::string>>;

// Adds the section when it is new and sets the option, as a configuration line is stored.
void put(ConfigStore& store, const std::string& section, const std::string& option,
         const std::string& value) {
  // The guard is needed because add_section throws on a name it already holds, while set throws a
  // key error for a section never added. Do not pass "DEFAULT" here: has_section denies it and
  // add_section refuses it, so tests fill the reserved section by calling set directly.
  if (!store.has_section(section)) store.add_section(section);
  store.set(section, option, value);
}

// Runs f, which must throw E, and hands the error to check.
template <class E, class F, class C>
void expect_throw(F&& f, C&& check) {
  try {
    f();
  } catch (const E& e) {
    // The return skips the failure below, which is reached only when f ends normally. An exception
    // of an unrelated type is not caught here and leaves the helper, so the test fails through the
    // framework instead.
    check(e);
    return;
  }
  ADD_FAILURE() << "expected exception not thrown";
}

// Runs f, which must fail with a value error of that kind and message, never with the missing-key kind.
template <class F>
void expect_value_error(F&& f, std::string_view kind, std::string_view message) {
  try {
    f();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const tvo::KeyError& e) {
    // Handlers are tried in order, so a missing-key error ends here even if its class could also
    // be caught by a later handler.
    ADD_FAILURE() << "missing-key error " << e.what() << "; expected: " << message;
  } catch (const tvo::ValueError& e) {
    EXPECT_EQ(e.kind(), kind);
    // Wrapping what() in a string_view compares the characters; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(std::string_view(e.what()), message);
  }
}

TEST(ConfigStore, SectionsAndOptionsKeepTheirFirstOrder) {
  ConfigStore store;
  put(store, "s1", "a", "1");
  put(store, "s2", "b", "2");
  put(store, "s1", "c", "3");
  // Storing b again changes its value from 2 to 4 but adds no second entry and moves neither the
  // option nor its section.
  put(store, "s2", "b", "4");
  EXPECT_EQ(store.sections(), (Names{"s1", "s2"}));
  EXPECT_EQ(store.options("s1"), (Names{"a", "c"}));
  EXPECT_EQ(store.to_ini(), "[s1]\na = 1\nc = 3\n\n[s2]\nb = 4\n\n");
}

TEST(ConfigStore, OptionNamesIgnoreCaseAndReplaceInPlace) {
  ConfigStore store;
  put(store, "S", "k", "1");
  put(store, "S", "other", "x");
  // "K" is lowered to "k" and finds the first entry, so the value becomes 2 at index 0, ahead of
  // "other".
  put(store, "S", "K", "2");
  EXPECT_EQ(store.options("S"), (Names{"k", "other"}));
  EXPECT_EQ(store.get("S", "k"), "2");
  EXPECT_EQ(store.get("S", "K"), "2");
  EXPECT_TRUE(store.has_option("S", "K"));

  put(store, "S", "MixedCase", "m");
  EXPECT_EQ(store.options("S").back(), "mixedcase");
  EXPECT_EQ(store.to_ini(), "[S]\nk = 2\nother = x\nmixedcase = m\n\n");
}

TEST(ConfigStore, OptionNamesAreLoweredOverLatin1) {
  ConfigStore store;
  // "ÄÖ×ßÞ": the multiplication sign and sharp s have no lower case of their own.
  put(store, "Kanäle", "\xC4\xD6\xD7\xDF\xDE", "v");
  // C4 becomes E4, D6 becomes F6 and DE becomes FE, each 0x20 higher, while D7 and DF stay. The
  // lookup below mixes both cases and still reaches the entry, since names are lowered on reading
  // as well as on storing.
  EXPECT_EQ(store.options("Kanäle"), (Names{"\xE4\xF6\xD7\xDF\xFE"}));
  EXPECT_EQ(store.get("Kanäle", "\xE4\xD6\xD7\xDF\xFE"), "v");
}

TEST(ConfigStore, SectionNamesKeepTheirCase) {
  ConfigStore store;
  put(store, "Lane1", "ch", "3");
  put(store, "lane1", "ch", "4");
  EXPECT_EQ(store.sections(), (Names{"Lane1", "lane1"}));
  EXPECT_FALSE(store.has_section("LANE1"));
  // Unlike option names, section names are compared byte for byte, so a third spelling finds
  // neither of the two sections.
  EXPECT_THROW(store.get("LANE1", "ch"), NoSectionError);
}

TEST(ConfigStore, AddingASectionTwiceFails) {
  ConfigStore store;
  store.add_section("s");
  expect_throw<DuplicateSectionError>([&] { store.add_section("s"); },
                                      [](const DuplicateSectionError& e) {
                                        EXPECT_STREQ(e.what(), "Section 's' already exists");
                                        EXPECT_STREQ(e.kind(), "DuplicateSectionError");
                                      });
}

TEST(ConfigStore, DefaultSectionIsReserved) {
  ConfigStore store;
  // The refusal must leave nothing behind: the checks that follow look for a half-added section in
  // has_section, in the list and in the written text.
  expect_value_error([&] { store.add_section("DEFAULT"); }, "ValueError", "Invalid section name: 'DEFAULT'");
  EXPECT_FALSE(store.has_section("DEFAULT"));
  EXPECT_TRUE(store.sections().empty());
  EXPECT_EQ(store.to_ini(), "");

  // Only the exact name is reserved.
  store.add_section("default");
  store.add_section("DEFAULT ");
  EXPECT_EQ(store.sections(), (Names{"default", "DEFAULT "}));
}

TEST(ConfigStore, EmptySectionNameStoresIntoDefault) {
  ConfigStore store;
  put(store, "s", "a", "1");
  // Two things happen here: put adds a section named "", then set redirects the option to the
  // defaults under the lowered name "o". The section list thus gains an entry that owns no
  // options.
  put(store, "", "O", "v");
  EXPECT_EQ(store.sections(), (Names{"s", ""}));
  EXPECT_EQ(store.defaults().size(), 1u);
  EXPECT_TRUE(store.has_option("", "o"));
  EXPECT_TRUE(store.has_option("DEFAULT", "o"));
  EXPECT_EQ(store.get("DEFAULT", "o"), "v");
  // The reserved section goes first; the empty section stays at its place, with no options.
  EXPECT_EQ(store.to_ini(), "[DEFAULT]\no = v\n\n[s]\na = 1\n\n[]\n\n");
}

TEST(ConfigStore, ReadsFallBackToDefault) {
  ConfigStore store;
  // Both "" and "DEFAULT" name the reserved section for set, and neither has to be added first.
  store.set("", "shared", "d");
  store.set("DEFAULT", "both", "from default");
  put(store, "s", "own", "o");
  put(store, "s", "both", "from s");
  store.add_section("t");

  EXPECT_EQ(store.get("s", "shared"), "d");
  EXPECT_EQ(store.get("s", "both"), "from s");
  EXPECT_EQ(store.get("t", "both"), "from default");
  EXPECT_TRUE(store.has_option("t", "shared"));
  EXPECT_FALSE(store.has_option("t", "own"));
  // The fallback needs an existing section: a shared default does not make an unknown section
  // appear to have the option.
  EXPECT_FALSE(store.has_option("missing", "shared"));
  // A section's own options come first in their order, then the defaults it does not override in
  // theirs. "both" is stored in s and in the defaults, so it is listed once, at its place in s.
  EXPECT_EQ(store.options("s"), (Names{"own", "both", "shared"}));
  EXPECT_EQ(store.options("t"), (Names{"shared", "both"}));
  EXPECT_EQ(store.options("DEFAULT"), (Names{"shared", "both"}));
  EXPECT_EQ(store.items("s"), (Items{{"own", "o"}, {"both", "from s"}, {"shared", "d"}}));
  // The writer shows each section's own options only.
  EXPECT_EQ(store.to_ini(),
            "[DEFAULT]\nshared = d\nboth = from default\n\n[s]\nown = o\nboth = from s\n\n[t]\n\n");
}

TEST(ConfigStore, MissingSectionOrOptionIsAKeyError) {
  ConfigStore store;
  put(store, "global", "other", "x");

  expect_throw<NoSectionError>([&] { store.get("weigh", "channels"); },
                               [](const NoSectionError& no_section) {
                                 // The text of a missing-key error is just the quoted key, without
                                 // a sentence around it; the section accessor gives the bare name.
                                 EXPECT_STREQ(no_section.what(), "'weigh'");
                                 EXPECT_STREQ(no_section.kind(), "KeyError");
                                 EXPECT_EQ(no_section.section(), "weigh");
                               });

  expect_throw<NoOptionError>([&] { store.get("global", "Channels"); },
                              [](const NoOptionError& no_option) {
                                // The error repeats the spelling the caller used, "Channels",
                                // although the search itself runs on the lowered name.
                                EXPECT_STREQ(no_option.what(), "'Channels'");
                                EXPECT_STREQ(no_option.kind(), "KeyError");
                                EXPECT_EQ(no_option.option(), "Channels");
                                EXPECT_EQ(no_option.section(), "global");
                              });

  // Every reader reports the same kinds, and the converter's catch of the missing-key kind sees them.
  EXPECT_THROW(store.get_raw("weigh", "x"), NoSectionError);
  EXPECT_THROW(store.get_raw("global", "x"), NoOptionError);
  EXPECT_THROW(store.getboolean("weigh", "x"), NoSectionError);
  EXPECT_THROW(store.getboolean("global", "x"), NoOptionError);
  EXPECT_THROW(store.options("weigh"), NoSectionError);
  EXPECT_THROW(store.items("weigh"), NoSectionError);
  EXPECT_THROW(store.get("", "x"), NoSectionError);  // the empty section exists only once added
  EXPECT_THROW(store.get("DEFAULT", "x"), NoOptionError);
  // Writing does not create a section on demand, so callers have to add it before they set an
  // option.
  EXPECT_THROW(store.set("weigh", "x", "1"), tvo::KeyError);
  // With a third argument, a missing section and a missing option both yield the fallback instead
  // of throwing. A stored value still wins, as the read of "other" shows.
  EXPECT_EQ(store.get("weigh", "channels", "fb"), "fb");
  EXPECT_EQ(store.get("global", "channels", "fb"), "fb");
  EXPECT_EQ(store.get("global", "other", "fb"), "x");
}

TEST(ConfigStore, ValuesAreKeptAsGiven) {
  struct Case {
    const char* section;
    const char* option;
    const char* value;
    const char* ini;
  };
  // The writer puts " = " between name and value, so " o " and " v" give two blanks on both sides.
  // "one\ntwo\n" ends in a line feed, which leaves a last line holding just the tab, followed by
  // the blank line that closes the section.
  const Case cases[] = {
      // Nothing is trimmed: two blanks on each side of the equals sign.
      {"s ", " o ", " v", "[s ]\n o  =  v\n\n"},
      {"s", "o", "", "[s]\no = \n\n"},
      {"s", "o", "a=b", "[s]\no = a=b\n\n"},
      {"s", "o", "v\r", "[s]\no = v\r\n\n"},
      {"s", "o", "100%%", "[s]\no = 100%%\n\n"},
      {"s", "o", "[x]", "[s]\no = [x]\n\n"},
      // A line feed inside a value continues on a line indented with a tab.
      {"s", "o", "one\ntwo\n", "[s]\no = one\n\ttwo\n\t\n\n"},
  };
  for (const Case& c : cases) {
    // A fresh store for each case is needed because to_ini prints the whole store, and earlier
    // sections would show up in the comparison.
    ConfigStore store;
    put(store, c.section, c.option, c.value);
    EXPECT_EQ(store.get_raw(c.section, c.option), c.value);
    EXPECT_EQ(store.to_ini(), c.ini) << c.value;
  }
}

TEST(ConfigStore, PercentSignsAreCheckedWhenStored) {
  struct Case {
    const char* value;
    // Zero-based offset of the offending sign in the value as passed, counting the parts that were
    // accepted before it. In "a%%b%" the sign is reported at 4, not at the 2 it would have once
    // the pair is removed.
    int bad_position;  // -1: accepted
  };
  // Pairs are taken from the left, so "%%%" leaves its third sign over, at 2. A reference needs a
  // name, a closing parenthesis and the "s": "%()s", "%(a" and "%(a)x" each lack one of them.
  const Case cases[] = {
      {"%%", -1},
      {"50%%", -1},
      {"%%%%", -1},
      {"%(a)s", -1},
      {"x%(a)sy%%", -1},
      {"%(a b)s", -1},
      {"%%(a)s", -1},
      {"%(a%%)s", -1},
      // The doubled signs are taken out first, so this one passes and only fails when read.
      {"%(a)%%s", -1},
      {"%", 0},
      {"50%", 2},
      {"%d", 0},
      {"%%%", 2},
      {"a%%b%", 4},
      {"%()s", 0},
      {"%(a)", 0},
      {"%(a)x", 0},
      {"%(a)s %", 6},
      {"%(a", 0},
  };
  for (const Case& c : cases) {
    ConfigStore store;
    store.add_section("s");
    // The earlier value shows that a refused set changes nothing: after the error the raw read
    // must still give "old".
    store.set("s", "o", "old");
    if (c.bad_position < 0) {
      EXPECT_NO_THROW(store.set("s", "o", c.value)) << c.value;
      continue;
    }
    expect_value_error([&] { store.set("s", "o", c.value); }, "ValueError",
                       "invalid interpolation syntax in '" + std::string(c.value) + "' at position " +
                           std::to_string(c.bad_position));
    EXPECT_EQ(store.get_raw("s", "o"), "old");
  }
  // The reserved section is checked too.
  ConfigStore store;
  // The check comes before the storing here too, so the defaults remain empty rather than gaining
  // an option with a bad value.
  EXPECT_THROW(store.set("", "o", "5%"), tvo::ValueError);
  EXPECT_TRUE(store.defaults().empty());
}

TEST(ConfigStore, ReadingSubstitutesPercentSigns) {
  ConfigStore store;
  store.set("", "root", "/data");
  // The defaults hold no "leaf", yet storing succeeds because set checks the syntax and not
  // whether a name exists. The reference is looked up when s is read, and s has a leaf.
  store.set("", "under_root", "%(root)s/%(leaf)s");
  put(store, "s", "leaf", "s-leaf");
  put(store, "s", "Base", "/base");
  put(store, "s", "path", "%(base)s/x");
  struct Case {
    const char* value;
    const char* read;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"100%%", "100%"},
      {"%%%%", "%%"},
      {"%%(base)s", "%(base)s"},
      {"%(base)s", "/base"},
      {"%(BASE)s", "/base"},               // reference names ignore case
      {"%(path)s/y", "/base/x/y"},         // references nest
      {"%(root)s", "/data"},               // from the reserved section
      {"%(under_root)s", "/data/s-leaf"},  // and its references resolve in the section read
      {"a%(leaf)sb%(leaf)sc", "as-leafbs-leafc"},
  };
  for (const Case& c : cases) {
    // Replacing "v" keeps its place after leaf, base and path, so path stays at index 2 for the
    // two item checks below.
    store.set("s", "v", c.value);
    EXPECT_EQ(store.get("s", "v"), c.read) << c.value;
    EXPECT_EQ(store.get_raw("s", "v"), c.value);
  }
  // The second argument asks for raw values; without it, items substitutes as get does.
  EXPECT_EQ(store.items("s", true)[2], (std::pair<std::string, std::string>{"path", "%(base)s/x"}));
  EXPECT_EQ(store.items("s")[2], (std::pair<std::string, std::string>{"path", "/base/x"}));
}

TEST(ConfigStore, SubstitutionFailures) {
  ConfigStore store;
  store.add_section("s");
  // These stores succeed although none of the values can be read: loops, unknown names and the odd
  // form come to light in get. Each failure has its own kind, which the table pins along with the
  // message.
  store.set("s", "self", "%(self)s");
  store.set("s", "Missing", "x%(nowhere)s");
  store.set("s", "odd", "%(a)%%s");
  store.set("", "root", "%(leaf)s");

  struct Case {
    const char* section;
    const char* option;
    const char* kind;
    const char* message;
  };
  // The option is shown by its lowered name, so a read of "MISSING" reports 'missing', unlike the
  // missing-option error, which keeps the caller's spelling. The raw value is quoted unresolved,
  // so the user can find it in the configuration.
  const Case cases[] = {
      {"s", "self", "InterpolationDepthError",
       "Recursion limit exceeded in value substitution: option 'self' in section 's' contains an "
       "interpolation "
       "key which cannot be substituted in 10 steps. Raw value: '%(self)s'"},
      {"s", "MISSING", "InterpolationMissingOptionError",
       "Bad value substitution: option 'missing' in section 's' contains an interpolation key 'nowhere' "
       "which "
       "is not a valid option name. Raw value: 'x%(nowhere)s'"},
      {"DEFAULT", "root", "InterpolationMissingOptionError",
       "Bad value substitution: option 'root' in section 'DEFAULT' contains an interpolation key 'leaf' "
       "which "
       "is not a valid option name. Raw value: '%(leaf)s'"},
      {"s", "odd", "InterpolationSyntaxError", "bad interpolation variable reference '%(a)%%s'"},
  };
  for (const Case& c : cases) {
    expect_value_error([&] { store.get(c.section, c.option); }, c.kind, c.message);
  }
}

TEST(ConfigStore, SubstitutionDepthLimit) {
  // l1 -> l2 -> ... -> ln, each value holding a reference, the last one a doubled percent sign.
  const auto chain = [](int n) {
    ConfigStore store;
    store.add_section("s");
    // For n = 3 this gives l1 = "%(l2)s" and l2 = "%(l3)s", and the line below adds l3 = "100%%".
    for (int i = 1; i < n; ++i) store.set("s", "l" + std::to_string(i), "%(l" + std::to_string(i + 1) + ")s");
    store.set("s", "l" + std::to_string(n), "100%%");
    return store;
  };
  // Ten values from l1 to l10 are just within the limit and the doubled sign at the end still
  // becomes one; an eleventh value makes the same read fail.
  EXPECT_EQ(chain(10).get("s", "l1"), "100%");
  EXPECT_THROW(chain(11).get("s", "l1"), InterpolationDepthError);
}

TEST(ConfigStore, SubstitutionThatExplodesFails) {
  // Each level repeats the next ten times: ten levels give 10^9 copies of the bottom value. An empty bottom
  // runs into the count of references first, a long one into the added bytes. The top value is long
  // itself, and the report shows only its start.
  struct Case {
    std::string bottom;
    const char* limit;
  };
  // With an empty bottom the copies add no text, so the references run out first. With 100 bytes,
  // 10486 copies pass 1048576 bytes, and reaching them takes far fewer than 100000 references.
  const Case cases[] = {{"", "100000 references"},
                        {std::string(100, 'x'), "1048576 bytes beyond its raw value"}};
  std::string head;
  for (int k = 0; k < 10; ++k) head += "%(l1)s";
  for (const Case& c : cases) {
    ConfigStore store;
    store.add_section("s");
    std::string ten;
    // Levels 0 to 8 hold references and l9 the bottom value. That makes ten values in a row, which
    // the depth limit still allows, so the size limits are what stops the read.
    for (int level = 0; level < 9; ++level) {
      ten.clear();
      for (int k = 0; k < 10; ++k) ten += "%(l" + std::to_string(level + 1) + ")s";
      store.set("s", "l" + std::to_string(level), level == 0 ? ten + std::string(300, 't') : ten);
    }
    store.set("s", "l9", c.bottom);
    // The raw value of l0 is 60 characters of references plus 300 of "t", 360 in all. The report
    // shows the first 200: the 60 in head and 140 of the "t".
    expect_value_error(
        [&] { store.get("s", "l0"); }, "InterpolationError",
        std::string("Value substitution too large: option 'l0' in section 's' needs more than ") + c.limit +
            ". Raw value: '" + head + std::string(140, 't') + "'... (360 characters in all)");
  }
}

// Only what the references add counts against the limit: a value of any size that references nothing is
// read as it is, and a long value may add up to 1 MiB through its references.
TEST(ConfigStore, SubstitutionLimitCountsWhatReferencesAdd) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  const std::string plain(2'000'000, 'p');
  ConfigStore store;
  store.add_section("s");
  store.set("s", "plain", plain);
  // This refers to "small" before it is stored, which is fine because names are resolved on
  // reading. The raw text is far beyond 1 MiB, but the reference brings in just two bytes.
  store.set("s", "long_with_reference", plain + "%(small)s%%");
  store.set("s", "small", "xy");
  store.set("s", "adds_the_limit", "%(up_to)s");
  store.set("s", "up_to", std::string(kLimit + 9, 'u'));  // "%(up_to)s" itself is 9 bytes
  store.set("s", "adds_more", "%(beyond)s");
  // "%(beyond)s" is 10 bytes, so a result of kLimit + 11 adds kLimit + 1, one byte too many. The
  // pair above adds exactly kLimit and passes.
  store.set("s", "beyond", std::string(kLimit + 11, 'b'));
  EXPECT_EQ(store.get("s", "plain"), plain);
  EXPECT_EQ(store.get("s", "long_with_reference"), plain + "xy%");
  EXPECT_EQ(store.get("s", "adds_the_limit").size(), kLimit + 9);
  expect_value_error(
      [&] { store.get("s", "adds_more"); }, "InterpolationError",
      "Value substitution too large: option 'adds_more' in section 's' needs more than 1048576 "
      "bytes beyond its raw value. Raw value: '%(beyond)s'");
}

TEST(ConfigStore, BooleanWords) {
  struct Case {
    const char* value;
    bool result;
  };
  const Case cases[] = {
      {"1", true},  {"yes", true}, {"YES", true}, {"True", true},   {"on", true},   {"oN", true},
      {"0", false}, {"no", false}, {"No", false}, {"FALSE", false}, {"off", false}, {"OFF", false},
  };
  ConfigStore store;
  store.add_section("lane1");
  store.set("lane1", "ref", "ON");
  for (const Case& c : cases) {
    store.set("lane1", "enabled", c.value);
    EXPECT_EQ(store.getboolean("lane1", "enabled"), c.result) << c.value;
    // The fallback is the opposite of the expected result, so a reader that wrongly returned it
    // would be noticed.
    EXPECT_EQ(store.getboolean("lane1", "enabled", !c.result), c.result) << c.value;
  }
  store.set("lane1", "enabled", "%(ref)s");
  EXPECT_TRUE(store.getboolean("lane1", "enabled"));

  // A fallback covers absence, not bad content: these values are present and throw although one is
  // given. Words are not trimmed, so " yes" and "true\r" fail too.
  for (const char* bad : {"", "2", "y", "n", "enabled", " yes", "true\r", "ja"}) {
    store.set("lane1", "enabled", bad);
    expect_value_error([&] { store.getboolean("lane1", "enabled", false); }, "ValueError",
                       "Not a boolean: " + std::string(bad));
  }
  // An absent option or section gives the fallback.
  EXPECT_FALSE(store.getboolean("lane1", "absent", false));
  EXPECT_TRUE(store.getboolean("lane2", "enabled", true));
}

TEST(ConfigStore, WriterEncodesUtf8) {
  ConfigStore store;
  // The value is split into two literals because C is a hexadecimal digit: written together,
  // "\xB0C" would be read as one escape. The expected text below is split for the same reason.
  put(store, "Kanal \xE9", "\xC4nderung",
      "\xB0"
      "C");
  EXPECT_EQ(store.to_ini(),
            "[Kanal \xC3\xA9]\n\xC3\xA4nderung = \xC2\xB0"
            "C\n\n");
}

TEST(ConfigStore, WriterPutsDefaultFirstOnlyWhenItHoldsOptions) {
  ConfigStore store;
  store.add_section("a");
  EXPECT_EQ(store.to_ini(), "[a]\n\n");
  put(store, "a", "x", "1");
  // An option with an empty value is enough to bring out the [DEFAULT] block, and it is printed
  // before [a] although it was stored later.
  store.set("", "d", "");
  EXPECT_EQ(store.to_ini(), "[DEFAULT]\nd = \n\n[a]\nx = 1\n\n");
}

TEST(ConfigStore, WriteToStream) {
  ConfigStore store;
  put(store, "s", "o", "\xE9");
  std::ostringstream out;
  store.write(out);
  EXPECT_EQ(out.str(), store.to_ini());

  std::ostringstream failed;
  // A stream does not throw by itself when its state goes bad, unless asked to, so write has to
  // notice the failure and raise the error.
  failed.setstate(std::ios::badbit);
  EXPECT_THROW(store.write(failed), tvo::OSError);
}

TEST(ConfigStore, StoresAreIndependentCopies) {
  ConfigStore a;
  put(a, "s", "o", "1");
  ConfigStore b = a;
  b.set("s", "o", "2");
  EXPECT_EQ(a.get("s", "o"), "1");
  EXPECT_EQ(b.get("s", "o"), "2");
}

}  // namespace
}  // namespace platform
