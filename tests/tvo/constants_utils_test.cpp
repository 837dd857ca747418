// Shared constants, time-stamp text, the readable-source test and whole-file reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tvo/ace.h"
#include "tvo/constants.h"
#include "tvo/errors.h"
#include "tvo/utils.h"
#include "tvo/values.h"

namespace tvo {
namespace {

TEST(Constants, Values) {
  EXPECT_EQ(OBJECT_VERSION, 57u);
  EXPECT_EQ(DEFAULT_NO_CLASS, 140);
  EXPECT_EQ(DEFAULT_NO_CATEGORY, 6);
  EXPECT_EQ(ABSOLUTE_ZERO_TEMP, -273);
  EXPECT_EQ(MINDATE, DateTime::from_civil(1970, 1, 1));
  EXPECT_EQ(SECONDS_PER_DAY, 86400);
  EXPECT_EQ(DEFAULT_IL_DX, 0.01);
  EXPECT_EQ(DEFAULT_IL_BRIDGE_THICKNESS, 0.5);
  EXPECT_STREQ(VEHICLE_CLASSES_CONF, "vehicle_classes.conf");
  EXPECT_STREQ(__version__, "1.0.9");
}

TEST(Constants, IntegerDefaultsKeepTheirKind) {
  const Number temp = ABSOLUTE_ZERO_TEMP;
  EXPECT_TRUE(temp.is_integer());
  EXPECT_EQ(temp.int_value(), -273);
}

struct TsCase {
  DateTime ts;
  bool iso, dateonly, timeonly;
  const char* text;
};

TEST(Datetime2ts, Forms) {
  const DateTime t = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012);
  const DateTime last = DateTime::from_civil(2024, 12, 31, 23, 59, 59, 999999);
  const TsCase cases[] = {
      {t, false, false, false, "2024-03-06-12-34-56-789"},
      {t, true, false, false, "2024-03-06T12:34:56.789Z"},
      {t, false, true, false, "2024-03-06"},
      {t, false, false, true, "12:34:56.789"},
      // The first option that holds decides.
      {t, false, true, true, "2024-03-06"},
      {t, true, false, true, "12:34:56.789"},
      {t, true, true, false, "2024-03-06"},
      {t, true, true, true, "2024-03-06"},
      {MINDATE, false, false, false, "1970-01-01-00-00-00-000"},
      // Milliseconds are cut, never carried into the next second.
      {last, false, false, false, "2024-12-31-23-59-59-999"},
      {last, true, false, false, "2024-12-31T23:59:59.999Z"},
      {last, false, false, true, "23:59:59.999"},
      {MINDATE + 5000, false, false, false, "1970-01-01-00-00-00-005"},
      {MINDATE + 999, false, false, false, "1970-01-01-00-00-00-000"},
      {DateTime::from_civil(2106, 2, 7, 6, 28, 15, 999999), false, false, false, "2106-02-07-06-28-15-999"},
  };
  for (const TsCase& c : cases)
    EXPECT_EQ(datetime2ts(c.ts, c.iso, c.dateonly, c.timeonly), c.text)
        << c.ts.str() << " iso=" << c.iso << " dateonly=" << c.dateonly << " timeonly=" << c.timeonly;
}

TEST(Datetime2ts, DefaultsAndZeroOptions) {
  const DateTime t = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012);
  EXPECT_EQ(datetime2ts(t), "2024-03-06-12-34-56-789");
  EXPECT_EQ(datetime2ts(t, 0, 0, 0), "2024-03-06-12-34-56-789");
}

TEST(IsInstanceFile, ReadableSources) {
  ByteStream bytes;
  std::ifstream file;
  std::istringstream text("x");
  EXPECT_TRUE(isinstance_file(bytes));
  EXPECT_TRUE(isinstance_file(file));
  EXPECT_TRUE(isinstance_file(text));
  EXPECT_FALSE(isinstance_file(std::string("acqdata")));
  EXPECT_FALSE(isinstance_file(std::filesystem::path("d.acqdata")));
  EXPECT_FALSE(isinstance_file(42));
  EXPECT_FALSE(isinstance_file(std::nullopt));
  EXPECT_FALSE(isinstance_file(std::ofstream()));
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tvo_utils_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

using ReadWholeFile = TempDir;

TEST_F(ReadWholeFile, AllBytes) {
  const std::filesystem::path p = dir_ / "d.acqdata";
  std::string data(10000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::ofstream(p, std::ios::binary) << data;
  const Bytes got = read_whole_file(p);
  EXPECT_EQ(std::string(got.begin(), got.end()), data);

  const std::filesystem::path empty = dir_ / "empty";
  std::ofstream(empty, std::ios::binary).close();
  EXPECT_TRUE(read_whole_file(empty).empty());
}

TEST_F(ReadWholeFile, Failures) {
  EXPECT_THROW(read_whole_file(dir_ / "missing"), FileNotFoundError);
  EXPECT_THROW(read_whole_file(dir_), OSError);
  try {
    read_whole_file(dir_ / "missing");
  } catch (const FileNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    EXPECT_STREQ(e.kind(), "FileNotFoundError");
  }
}

}  // namespace
}  // namespace tvo
