/*
 * Exports small sets of analogue channels as a tab-separated table and compares the bytes read
 * back. The fixture holds the channels, the configurations and a temporary folder: add_channel and
 * add_confs fill them, exported writes and reads the table, and missing_key does the same for a
 * run that has to fail. A channel without samples gets no column, but still counts in the
 * numbering. Default titles are positions from 0, while configurations number channels from 1, so
 * number 2 in a configuration titles position 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/read_back.h"
#include "support/temp_dir.h"
#include "telvo_ec/exports.h"
#include "tvo/acq_data.h"
#include "tvo/numtext.h"

namespace telvo_ec {
namespace {

using test_support::files_in;
using test_support::read_file;
using LogCapture = test_support::RootLogCapture;

constexpr float kInf = std::numeric_limits<float>::infinity();

class ChannelExport : public testing::Test {
 protected:
  void add_channel(tvo::FloatVector data, std::string shortdescription = "") {
    auto channel = std::make_unique<tvo::ACQ_Analogue_Data>();
    channel->data = std::move(data);
    channel->shortdescription = std::move(shortdescription);
    a_.push_back(std::move(channel));
  }
  // Channels with 0, 3 and 2 samples: positions 1 and 2 are kept.
  void add_three_channels() {
    add_channel({}, "empty");
    add_channel({1.0f, 2.0f, 3.0f}, "str\xe9");
    add_channel({0.5f, -0.25f}, "axle");
  }
  // An error from the export passes through before anything is read back, so tests of failing runs
  // read the file themselves.
  std::string exported(const Confs* confs = nullptr, bool shortname = false) {
    export_acqdata_values(a_, dir_.path(), "acqdata.tsv", confs, shortname);
    return read_file(dir_.path() / "acqdata.tsv");
  }
  // The three configurations the titles come from.
  void add_confs(const std::string& weigh, const std::string& vehicle, const std::string& speed) {
    // The lookups go by the prefixes weigh, vehicle and speed; the _1 endings only make these full
    // names. A second call replaces all three.
    confs_.insert_or_assign("weigh_1", convert_conf(weigh));
    confs_.insert_or_assign("vehicle_1", convert_conf(vehicle));
    confs_.insert_or_assign("speed_1", convert_conf(speed));
  }
  // A missing-key error's message; a failure when there is none or another error.
  std::string missing_key(bool shortname = false) {
    try {
      exported(&confs_, shortname);
    } catch (const tvo::KeyError& e) {
      // The message is the quoted key, such as 'ch' with its quotes, or a bare None when a whole
      // configuration was not found.
      return e.what();
    }
    ADD_FAILURE() << "no missing-key error";
    return "";
  }

  tvo::ObjectVector<tvo::ACQ_Analogue_Data> a_;
  Confs confs_;
  test_support::TempDir dir_;
};

TEST_F(ChannelExport, TitledByPositionWithoutConfigurations) {
  add_three_channels();
  // Each title is followed by a tab, the last one too, while a row has tabs only between its
  // values. Channel 1 has three samples and channel 2 has two, so its third sample is not written.
  EXPECT_EQ(exported(), "1\t2\t\n1\t0.5\n2\t-0.25\n");
}

TEST_F(ChannelExport, EmptyConfigurationsCountAsNone) {
  add_three_channels();
  EXPECT_EQ(exported(&confs_), "1\t2\t\n1\t0.5\n2\t-0.25\n");
}

TEST_F(ChannelExport, TitledByShortDescriptionInUtf8) {
  add_three_channels();
  EXPECT_EQ(exported(nullptr, true), "str\xc3\xa9\taxle\t\n1\t0.5\n2\t-0.25\n");
}

TEST_F(ChannelExport, NoKeptChannelGivesOneLineEnd) {
  add_channel({});
  add_channel({});
  // Two channels without samples and no channels at all give the same result: an empty title line
  // and no rows.
  EXPECT_EQ(exported(), "\n");
  a_.clear();
  EXPECT_EQ(exported(), "\n");
}

TEST_F(ChannelExport, TitlesFromTheConfigurations) {
  for (int n = 0; n < 4; ++n) add_channel({static_cast<float>(n)});
  // Lane3 has no enabled option and lane2 is switched off, so their sample channels title nothing.
  // Lane6 would be an error if its enabled=maybe were read; the capital L keeps it out, as it does
  // Lane2 in the vehicle text. On counts as yes whatever its case. Number 4 is claimed by lane3
  // and then lane4, and by both samples of lane5, and the last claim of each kind stays.
  add_confs("global=channels=3,1, 2", "lane1=ch=3\nLane2=x=2\nlane3=ch=4\nlane4=ch=4\nother=ch=1\nglobal=x=1",
            "lane1=enabled=yes\nlane1=smp1_ch=3\nlane1=smp2_ch=1\n"
            "lane2=enabled=no\nlane2=smp1_ch=2\nlane2=smp2_ch=2\n"
            "lane3=smp1_ch=2\nlane3=smp2_ch=2\n"
            "lane5=enabled=On\nlane5=smp1_ch=4\nlane5=smp2_ch=4\n"
            "Lane6=enabled=maybe\nLane6=smp1_ch=2\nLane6=smp2_ch=2\nother=enabled=maybe");
  // Channel 1: weigh; 2: nothing (" 2" is not "2"); 3: all three; 4: the later lane and the _2 name.
  EXPECT_EQ(exported(&confs_), "weigh,lane1_2\t\tweigh,lane1,lane1_1\tlane4,lane5_2\t\n0\t1\t2\t3\n");
}

TEST_F(ChannelExport, WeighListWithoutTheBlank) {
  add_three_channels();
  add_confs("global=channels=3,1,2", "x=ch=1", "x=enabled=yes");
  // The kept positions 1 and 2 are numbers 2 and 3, both in the list. Number 1 belongs to the
  // empty channel, so it titles nothing.
  EXPECT_EQ(exported(&confs_), "weigh\tweigh\t\n1\t0.5\n2\t-0.25\n");
}

// A long value that references nothing is read whole, whatever its size.
TEST_F(ChannelExport, LongWeighListWithoutReferences) {
  add_three_channels();
  add_confs("global=channels=3,2," + std::string(2'000'000, '9'), "x=ch=1", "x=enabled=yes");
  EXPECT_EQ(exported(&confs_), "weigh\tweigh\t\n1\t0.5\n2\t-0.25\n");
}

// The lookups read like any other: the reserved section fills in, references are substituted.
TEST_F(ChannelExport, TitlesThroughReservedSectionAndReferences) {
  for (int n = 0; n < 3; ++n) add_channel({static_cast<float>(n)});
  // An empty section name fills the reserved section. Here lane1 has no ch of its own and takes 2
  // from there, and both speed lanes would be enabled by it, but lane2 says off. The references
  // turn channels into 1,2 and smp2_ch into 1, so number 1 gets lane1_2 in place of lane1_1.
  add_confs("global=base=1\nglobal=channels=%(base)s,2", "=ch=2\nlane1=x=1\nlane2=ch=3",
            "=enabled=yes\nlane1=smp1_ch=1\nlane1=smp2_ch=%(smp1_ch)s\nlane2=enabled=off");
  EXPECT_EQ(exported(&confs_), "weigh,lane1_2\tweigh,lane1\tlane2\t\n0\t1\t2\n");
}

TEST_F(ChannelExport, SectionNamesInUtf8) {
  add_channel({1});
  // An empty channel list is a valid value that matches no channel, so only the lane name is left
  // as title.
  add_confs("global=channels=", "lane\xe9=ch=1", "x=enabled=yes");
  EXPECT_EQ(exported(&confs_), "lane\xc3\xa9\t\n1\n");
}

TEST_F(ChannelExport, ShortNamesWinOverConfigurationsButTheLookupsRun) {
  add_three_channels();
  add_confs("global=channels=1", "lane1=ch=2", "x=o=v");
  EXPECT_EQ(exported(&confs_, true), "str\xc3\xa9\taxle\t\n1\t0.5\n2\t-0.25\n");
  // Titles would come from the short descriptions, yet the missing speed configuration still ends
  // the export.
  confs_.erase("speed_1");
  LogCapture log;
  EXPECT_EQ(missing_key(true), "None");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"CRITICAL|No key for speed!"}));
}

TEST_F(ChannelExport, MissingKeysLeaveAnEmptyFile) {
  struct Case {
    std::string weigh, vehicle, speed, key;
  };
  // The configurations given as x=o=v can be read but have no lane section, so the error comes
  // from the one under test. In the last two cases one of the two sample channels is there, which
  // shows that both are required.
  for (const Case& c : std::vector<Case>{
           {"other=channels=1", "x=o=v", "x=o=v", "'global'"},
           {"global=chans=1", "x=o=v", "x=o=v", "'channels'"},
           {"global=channels=1", "lane1=channel=1", "x=o=v", "'ch'"},
           {"global=channels=1", "x=o=v", "lane1=enabled=true\nlane1=smp2_ch=1", "'smp1_ch'"},
           {"global=channels=1", "x=o=v", "lane1=enabled=true\nlane1=smp1_ch=1", "'smp2_ch'"},
       }) {
    a_.clear();
    add_three_channels();
    confs_.clear();
    add_confs(c.weigh, c.vehicle, c.speed);
    EXPECT_EQ(missing_key(), c.key);
    // The output is opened before the titles are looked up, so a failed lookup leaves it behind
    // with nothing in it.
    EXPECT_EQ(read_file(dir_.path() / "acqdata.tsv"), "") << c.key;
  }
}

TEST_F(ChannelExport, MissingConfigurationIsNone) {
  add_three_channels();
  confs_.insert_or_assign("vehicle_1", convert_conf("x=o=v"));
  confs_.insert_or_assign("speed_1", convert_conf("x=o=v"));
  LogCapture log;
  // Vehicle and speed are present, so the single log line can only come from the weigh lookup.
  EXPECT_EQ(missing_key(), "None");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"CRITICAL|No key for weigh!"}));
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"acqdata.tsv"}));
  EXPECT_EQ(read_file(dir_.path() / "acqdata.tsv"), "");
}

TEST_F(ChannelExport, TwoWeighConfigurationsUseTheFirst) {
  add_channel({1});
  add_channel({2});
  confs_.insert_or_assign("weigh_a", convert_conf("global=channels=2"));
  confs_.insert_or_assign("weigh_b", convert_conf("global=channels=1"));
  confs_.insert_or_assign("vehicle_1", convert_conf("x=o=v"));
  confs_.insert_or_assign("speed_1", convert_conf("x=o=v"));
  LogCapture log;
  // The list of weigh_a holds number 2, which is position 1. Had weigh_b been used, the title
  // would stand over the first column.
  EXPECT_EQ(exported(&confs_), "\tweigh\t\n1\t2\n");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "WARNING|More than one conf for weigh exist: ['weigh_a', 'weigh_b']. First conf used."}));
}

TEST_F(ChannelExport, BadValuesAreNotMissingKeys) {
  struct Case {
    std::string weigh, speed;
  };
  // In turn: an enabled value that is neither yes nor no, and references to an option that does
  // not exist, in the weigh list and in a lane.
  for (const Case& c : std::vector<Case>{
           {"global=channels=1", "lane1=enabled=maybe"},
           {"global=channels=%(nope)s", "x=o=v"},
           {"global=channels=1", "lane1=enabled=yes\nlane1=smp1_ch=%(nope)s\nlane1=smp2_ch=1"},
       }) {
    confs_.clear();
    add_confs(c.weigh, "x=o=v", c.speed);
    try {
      exported(&confs_);
      ADD_FAILURE() << "no error: " << c.weigh << " " << c.speed;
    } catch (const tvo::KeyError&) {
      // This clause stands before the one for ValueError, so a missing-key error fails the test
      // even if it could also be caught as a ValueError.
      ADD_FAILURE() << "a bad value must end the run: " << c.weigh << " " << c.speed;
    } catch (const tvo::ValueError&) {
    }
  }
}

TEST_F(ChannelExport, SampleTexts) {
  // Texts have at most eight decimals, without trailing zeros. Exact halves go to the even digit:
  // 1/512 is 0.001953125 and ends in 2, 3/512 is 0.005859375 and ends in 8. The float nearest to
  // 5e-9 lies just below it and gives 0. A negative value that rounds to zero keeps its sign, a
  // NaN loses it.
  add_channel({2.0f, 0.0f, 0.1f, 1.0f / 512, -0.0f, -1e-9f, -4e-9f, -6e-9f, 5e-9f, 3.0f / 512, 123456.789f,
               3e9f, std::nanf(""), kInf, -kInf, -std::nanf("")});
  EXPECT_EQ(exported(),
            "0\t\n2\n0\n0.1\n0.00195312\n-0\n-0\n-0\n-0.00000001\n0\n0.00585938\n123456.7890625\n3000000000\n"
            "nan\ninf\n-inf\nnan\n");
}

TEST_F(ChannelExport, RowsStopAtTheShortestChannel) {
  add_channel({1, 2, 3, 4});
  add_channel({5, 6});
  add_channel({7, 8, 9});
  EXPECT_EQ(exported(), "0\t1\t2\t\n1\t5\t7\n2\t6\t8\n");
}

// Enough rows to fill the write block several times; compared against the texts made one by one.
TEST_F(ChannelExport, LargeTableMatchesTheTextsOfEachSample) {
  constexpr int kChannels = 7, kSamples = 60000;
  std::string expected;
  for (int c = 0; c < kChannels; ++c) expected += std::to_string(c) + '\t';
  expected += '\n';
  std::vector<tvo::FloatVector> data(kChannels, tvo::FloatVector(kSamples));
  std::uint32_t bits = 0x12345678;
  for (int k = 0; k < kSamples; ++k) {
    for (int c = 0; c < kChannels; ++c) {
      // A fixed seed and unsigned wrap-around give the same samples on every run.
      bits = bits * 1664525u + 1013904223u;
      // The upper 24 bits less 2^23 fit a float exactly. The exponent then spreads the channels
      // from 2^-24 for channel 0 to 2^6 for channel 6, so both tiny fractions and values of
      // hundreds of millions occur.
      data[c][k] = std::ldexp(static_cast<float>(bits >> 8) - 8388608.0f, (c * 5) % 31 - 24);
      expected += tvo::fixed8_text(data[c][k]);
      expected += c + 1 < kChannels ? '\t' : '\n';
    }
  }
  // The samples are moved out here, so the expected text has to be complete before this loop.
  for (auto& d : data) add_channel(std::move(d));
  const std::string text = exported();
  // Guards the purpose of the test: a table of 3 MiB or less would not count as large.
  ASSERT_GT(text.size(), std::size_t{3} << 20);
  // A plain comparison keeps a failure from printing both texts, which are megabytes long.
  EXPECT_TRUE(text == expected);
}

TEST_F(ChannelExport, FileNameMustNotBeAPath) {
  add_channel({1});
  dir_.folder("sub");
  // The explicit length keeps the zero byte, which would otherwise end the name at x.
  for (const std::string& name : std::vector<std::string>{"sub/x.tsv", "", ".", "..", std::string("x\0y", 3)})
    EXPECT_THROW(export_acqdata_values(a_, dir_.path(), name), tvo::ValueError) << name;
  // A refused name must not leave anything behind, neither here nor in the subfolder it points to.
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"sub"}));
  EXPECT_TRUE(files_in(dir_.path() / "sub").empty());
  try {
    export_acqdata_values(a_, dir_.path(), std::string("x\0/y", 4));
    ADD_FAILURE() << "no error";
  } catch (const tvo::ValueError& e) {
    EXPECT_STREQ(e.what(), "'x\\x00/y' is not a file name");
  }
}

TEST_F(ChannelExport, MissingFolderIsFileNotFound) {
  add_channel({1});
  EXPECT_THROW(export_acqdata_values(a_, dir_.path() / "missing", "a.tsv"), tvo::FileNotFoundError);
}

TEST_F(ChannelExport, TruncatesAnOlderFile) {
  // The old content is longer than the new, so any bytes left over would show up at the end.
  dir_.file("acqdata.tsv", "a longer older file\nwith two lines\n");
  add_channel({1});
  EXPECT_EQ(exported(), "0\t\n1\n");
}

}  // namespace
}  // namespace telvo_ec
