/*
 * Follows configuration texts from their raw lines to INI files on disk. convert_conf parses lines
 * of the form section=option=value, get_confs does so for a whole map, get_conf_key and conf_at
 * find an entry by prefix and by name, and export_confs writes each entry to the confs folder
 * under a name checked by plain_file_name. Texts and names are Latin-1 inside and UTF-8 in files
 * and messages. Many tests check the error type as well, because a missing key lets a run go on
 * while other errors have to end it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/read_back.h"
#include "support/temp_dir.h"
#include "telvo_ec/exports.h"
#include "tvo/conf.h"

namespace telvo_ec {
namespace {

using test_support::files_in;
using test_support::read_file;
using LogCapture = test_support::RootLogCapture;

struct IniCase {
  // Also becomes part of the test's name, so it must be unique in its list and made of letters,
  // digits and underscores.
  const char* name;
  std::string text;
  std::string ini;
};
// The listing shows a case by its name, not its bytes.
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

class ConvertConf : public testing::TestWithParam<IniCase> {};

TEST_P(ConvertConf, GivesTheIniText) { EXPECT_EQ(convert_conf(GetParam().text).to_ini(), GetParam().ini); }

// A line is split at its first two equals signs only, so s=o=a=b has the value a=b. Blanks and
// carriage returns stay, which is why " o " is written with its own blanks beside those of the
// separator. A repeated option takes the new value but keeps its first place: Opt=1 and then OPT=3
// give opt = 3 ahead of x. An empty section name fills [DEFAULT], which is written first, and also
// leaves an empty [] section where it was met.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertConf,
    testing::Values(
        IniCase{"one_line", "global=channels=1,2,3", "[global]\nchannels = 1,2,3\n\n"},
        IniCase{"value_keeps_equals_signs", "s=o=a=b", "[s]\no = a=b\n\n"},
        IniCase{"nothing_trimmed", "s = o = v", "[s ]\n o  =  v\n\n"},
        IniCase{"carriage_return_stays", "s=o=v\r\ns=p=w", "[s]\no = v\r\np = w\n\n"},
        IniCase{"option_case_folded_in_place", "s=Opt=1\ns=x=2\ns=OPT=3", "[s]\nopt = 3\nx = 2\n\n"},
        IniCase{"section_met_again", "s1=a=1\ns2=b=2\ns1=c=3", "[s1]\na = 1\nc = 3\n\n[s2]\nb = 2\n\n"},
        IniCase{"empty_section_name", "s=a=1\n=o=v", "[DEFAULT]\no = v\n\n[s]\na = 1\n\n[]\n\n"},
        IniCase{"doubled_percent", "s=o=50%%", "[s]\no = 50%%\n\n"},
        IniCase{"empty_value", "s=o=", "[s]\no = \n\n"},
        IniCase{"latin1_in_utf8", "s\xe9=\xc9t\xe9=\xb5", "[s\xc3\xa9]\n\xc3\xa9t\xc3\xa9 = \xc2\xb5\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadConf {
  const char* name;
  std::string text;
  std::string message;  // empty: the store's own message
};
void PrintTo(const BadConf& c, std::ostream* os) { *os << c.name; }

class ConvertConfFails : public testing::TestWithParam<BadConf> {};

TEST_P(ConvertConfFails, WithAnInvalidValueError) {
  try {
    convert_conf(GetParam().text);
    FAIL() << "no error";
  } catch (const tvo::KeyError&) {
    FAIL() << "a missing-key error would let the run go on";
  } catch (const tvo::ValueError& e) {
    // Without an expected message only the type of the error is checked.
    if (!GetParam().message.empty()) {
      EXPECT_EQ(e.what(), GetParam().message);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertConfFails,
    testing::Values(BadConf{"empty_text", "",
                            "Configuration line 1 has 1 part, section=option=value needs 3: ''"},
                    BadConf{"ends_with_line_feed", "s=o=v\n",
                            "Configuration line 2 has 1 part, section=option=value needs 3: ''"},
                    BadConf{"one_equals_sign", "s=o=v\ns=o\xe9",
                            "Configuration line 2 has 2 parts, section=option=value needs 3: 's=o\xc3\xa9'"},
                    BadConf{"reserved_section", "DEFAULT=o=v", ""}, BadConf{"stray_percent", "s=o=5%", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetConfs, ConvertsEveryTextInTheMapsOrder) {
  tvo::ObjectMap<std::string, tvo::Conf> records;
  // These names are not in alphabetical order, so a result that came back sorted would fail.
  for (const char* name : {"weigh_x", "speed", "vehicle_1"}) {
    auto conf = std::make_unique<tvo::Conf>();
    conf->contents = std::string("s=name=") + name;
    records.insert_or_assign(name, std::move(conf));
  }
  const Confs confs = get_confs(records);
  std::vector<std::string> names;
  for (const auto& [name, conf] : confs) {
    names.push_back(name);
    EXPECT_EQ(conf.get("s", "name"), name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"weigh_x", "speed", "vehicle_1"}));
}

TEST(GetConfs, StopsAtTheFirstBadText) {
  tvo::ObjectMap<std::string, tvo::Conf> records;
  records.insert_or_assign("good", std::make_unique<tvo::Conf>());
  records.find("good")->get()->contents = "s=o=v";
  records.insert_or_assign("bad", std::make_unique<tvo::Conf>());
  // The line feed at the end is what makes this text bad: it adds an empty second line.
  records.find("bad")->get()->contents = "s=o=v\n";
  EXPECT_THROW(get_confs(records), tvo::ValueError);
}

Confs confs_named(const std::vector<std::string>& names) {
  Confs confs;
  // Each configuration stores its own name under s and o, so a test can tell which one it was
  // given.
  for (const std::string& name : names) confs.insert_or_assign(name, convert_conf("s=o=" + name));
  return confs;
}

struct KeyCase {
  const char* name;
  std::vector<std::string> names;
  std::string partial;
  // Empty when no name starts with the prefix.
  std::optional<std::string> key;
  std::vector<std::string> log;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class GetConfKey : public testing::TestWithParam<KeyCase> {};

TEST_P(GetConfKey, GivesTheFirstMatchAndLogs) {
  // Has to exist before the call below, since it records only what is logged while it is attached.
  LogCapture log;
  EXPECT_EQ(get_conf_key(confs_named(GetParam().names), GetParam().partial), GetParam().key);
  EXPECT_EQ(log.lines(), GetParam().log);
}

// The match is case-sensitive, so Weigh is not found by weigh. With several matches the first in
// map order wins, here weigh_b although weigh_a sorts before it, and the warning lists them all.
// The returned key keeps its Latin-1 bytes while the log shows UTF-8, and a name with an
// apostrophe is put in double quotes. An empty prefix matches every name and leaves two blanks in
// the message.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, GetConfKey,
    testing::Values(
        KeyCase{"one_match", {"speed_2", "weigh_7", "vehicle_1"}, "weigh", "weigh_7", {}},
        KeyCase{"name_equal_to_prefix", {"weigh"}, "weigh", "weigh", {}},
        KeyCase{"two_matches_in_map_order",
                {"weigh_b", "speed", "weigh_a"},
                "weigh",
                "weigh_b",
                {"WARNING|More than one conf for weigh exist: ['weigh_b', 'weigh_a']. First conf used."}},
        KeyCase{"none", {"Weigh", "speed"}, "weigh", std::nullopt, {"CRITICAL|No key for weigh!"}},
        KeyCase{"no_confs", {}, "speed", std::nullopt, {"CRITICAL|No key for speed!"}},
        KeyCase{"latin1_names_listed_in_utf8",
                {"v\xe9", "v'"},
                "v",
                "v\xe9",
                {"WARNING|More than one conf for v exist: ['v\xc3\xa9', \"v'\"]. First conf used."}},
        KeyCase{"empty_prefix_matches_all",
                {"a", "b"},
                "",
                "a",
                {"WARNING|More than one conf for  exist: ['a', 'b']. First conf used."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfAt, MissingNamesAreMissingKeys) {
  const Confs confs = confs_named({"weigh"});
  EXPECT_EQ(conf_at(confs, "weigh").get("s", "o"), "weigh");
  // A lookup without a match gives an empty optional, which conf_at accepts and reports as None,
  // so the result of get_conf_key can be passed on unchecked.
  for (const auto& [name, message] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, "None"}, {"speed", "'speed'"}, {"sp\xe9", "'sp\xc3\xa9'"}}) {
    try {
      conf_at(confs, name);
      ADD_FAILURE() << message;
    } catch (const tvo::KeyError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST(PlainFileName, RefusesNamesThatLeaveTheFolder) {
  // Slash, backslash, colon and the zero byte are each refused wherever they stand in the name, so
  // ../up and ./ fail by their slash.
  for (const std::string& name :
       std::vector<std::string>{"a/b", "/abs", "a\\b", "c:x", std::string("a\0b", 3), "../up", "./"}) {
    try {
      plain_file_name(name, ".tsv");
      ADD_FAILURE() << name;
    } catch (const tvo::KeyError&) {
      ADD_FAILURE() << "a refusal must end the run: " << name;
    } catch (const tvo::ValueError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a plain file name"), std::string::npos);
    }
  }
  EXPECT_EQ(plain_file_name("d\xe9mo", ".tsv"), "d\xc3\xa9mo.tsv");
  EXPECT_EQ(plain_file_name("...", ".conf"), "....conf");
  EXPECT_EQ(plain_file_name("", ".conf"), ".conf");
  // With its suffix a dot name is a plain name of its own.
  EXPECT_EQ(plain_file_name(".", ".conf"), "..conf");
  EXPECT_EQ(plain_file_name("..", ".tsv"), "...tsv");
  // The check is made on the name together with its suffix. With no suffix these stay an empty
  // name or a dot name, and are refused.
  for (const char* bare : {"", ".", ".."}) EXPECT_THROW(plain_file_name(bare, ""), tvo::ValueError);
}

class ExportConfs : public testing::Test {
 protected:
  Confs confs_;
  test_support::TempDir dir_;
};

TEST_F(ExportConfs, WritesOneIniFilePerConfiguration) {
  confs_.insert_or_assign("weigh_1", convert_conf("global=channels=1,2\n=o=v"));
  // A hex escape takes in all hex digits that follow it, so the letters e and d after the accented
  // one are written as escapes too.
  confs_.insert_or_assign("sp\xe9\x65\x64", convert_conf("lane1=enabled=yes"));
  // The folder exists already and holds an unrelated file, which the export must leave alone. The
  // old weigh_1.conf is longer than its replacement, so leftover bytes would show.
  dir_.file("confs/other.txt", "kept");
  dir_.file("confs/weigh_1.conf", "an older file, longer than the new one");
  export_confs(confs_, dir_.path());
  EXPECT_EQ(files_in(dir_.path() / "confs"),
            (std::vector<std::string>{"other.txt", "sp\xc3\xa9\x65\x64.conf", "weigh_1.conf"}));
  EXPECT_EQ(read_file(dir_.path() / "confs/weigh_1.conf"),
            "[DEFAULT]\no = v\n\n[global]\nchannels = 1,2\n\n[]\n\n");
  EXPECT_EQ(read_file(dir_.path() / "confs/sp\xc3\xa9\x65\x64.conf"), "[lane1]\nenabled = yes\n\n");
  EXPECT_EQ(read_file(dir_.path() / "confs/other.txt"), "kept");
}

TEST_F(ExportConfs, EmptyMapMakesTheFolderOnly) {
  export_confs(confs_, dir_.path());
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "confs"));
  EXPECT_TRUE(files_in(dir_.path() / "confs").empty());
}

TEST_F(ExportConfs, RefusedNameStopsAfterTheFilesBeforeIt) {
  confs_.insert_or_assign("first", convert_conf("s=o=1"));
  confs_.insert_or_assign("../escape", convert_conf("s=o=2"));
  confs_.insert_or_assign("last", convert_conf("s=o=3"));
  EXPECT_THROW(export_confs(confs_, dir_.path()), tvo::ValueError);
  // Entries are written in map order: first is already on disk when ../escape is refused, and last
  // is not reached.
  EXPECT_EQ(files_in(dir_.path() / "confs"), (std::vector<std::string>{"first.conf"}));
  // Without the refusal, ../escape would have ended up here, beside confs.
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"confs"}));
}

TEST_F(ExportConfs, DotNamesAreWrittenInsideTheFolder) {
  confs_.insert_or_assign(".", convert_conf("s=o=1"));
  confs_.insert_or_assign("..", convert_conf("s=o=2"));
  export_confs(confs_, dir_.path());
  // The suffix is simply added, so one dot becomes ..conf and two become ...conf. The listing is
  // sorted, and a dot comes before c.
  EXPECT_EQ(files_in(dir_.path() / "confs"), (std::vector<std::string>{"...conf", "..conf"}));
  EXPECT_EQ(read_file(dir_.path() / "confs/..conf"), "[s]\no = 1\n\n");
  EXPECT_EQ(read_file(dir_.path() / "confs/...conf"), "[s]\no = 2\n\n");
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"confs"}));
}

TEST_F(ExportConfs, FolderErrorsAreNotMissingKeys) {
  const auto missing = dir_.path() / "missing";
  try {
    // There are no configurations to write, so the error comes from making the folder itself.
    export_confs(confs_, missing);
    FAIL() << "no error";
  } catch (const tvo::FileNotFoundError& e) {
    EXPECT_EQ(e.what(), "[Errno 2] No such file or directory: '" + (missing / "confs").string() + "'");
  }
  // Only confs is created, not the folder above it, so a mistyped path does not grow a new tree.
  EXPECT_FALSE(std::filesystem::exists(missing));

  // Here the parent exists, but a file already has the folder's name.
  dir_.file("event/confs", "a file, not a folder");
  try {
    export_confs(confs_, dir_.path() / "event");
    FAIL() << "no error";
  } catch (const tvo::FileExistsError& e) {
    EXPECT_EQ(e.what(), "[Errno 17] File exists: '" + (dir_.path() / "event/confs").string() + "'");
  }
}

}  // namespace
}  // namespace telvo_ec
