// Shared constants, time-stamp text, the readable-source test and whole-file reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

// `MINDATE` is the Unix epoch, the base for the microsecond offsets added to it in the time-stamp
// cases below.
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

// Converting the constant to `Number` must give the integer form, so the value stays -273 and does
// not become -273.0.
TEST(Constants, IntegerDefaultsKeepTheirKind) {
  const Number temp = ABSOLUTE_ZERO_TEMP;
  EXPECT_TRUE(temp.is_integer());
  EXPECT_EQ(temp.int_value(), -273);
}

// One call of `datetime2ts`: the moment, its three options in parameter order, and the text
// expected.
struct TsCase {
  DateTime ts;
  bool iso, dateonly, timeonly;
  const char* text;
};

// `dateonly` wins over `timeonly`, and `timeonly` over `iso`; `iso` changes the text only when
// neither of the others is set. The fraction is the microseconds divided by 1000 and cut: 789012
// gives 789, and 999 microseconds after `MINDATE` give 000. The 2106 case is second 4294967295,
// the largest an unsigned 32-bit count can hold.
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

// The options default to false, and integer zeros are accepted in their place.
TEST(Datetime2ts, DefaultsAndZeroOptions) {
  const DateTime t = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012);
  EXPECT_EQ(datetime2ts(t), "2024-03-06-12-34-56-789");
  EXPECT_EQ(datetime2ts(t, 0, 0, 0), "2024-03-06-12-34-56-789");
}

// The type of the argument decides, not its state: `file` was never opened and still counts as
// readable. Strings and paths merely name a file, and an output stream cannot be read from.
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

// Gives each test a fresh directory of its own, named after the random seed and the test.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tvo_utils_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same name can come up again in a later run, so leftovers of an interrupted run are
    // removed first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // `remove_all` deletes symbolic links without following them, so the link to `/dev/zero` made
  // below leaves the device alone.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

using ReadWholeFile = TempDir;

TEST_F(ReadWholeFile, AllBytes) {
  const std::filesystem::path p = dir_ / "d.acqdata";
  std::string data(10000, '\0');
  // 7 is odd, so `i * 7` cut to a byte takes all 256 values in each run of 256. Zero bytes, line
  // feeds and carriage returns are therefore included, and a read that stops at or converts one of
  // them would fail.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  // The temporary stream is closed at the end of this statement, so all the bytes are in the file
  // before it is read.
  std::ofstream(p, std::ios::binary) << data;
  const Bytes got = read_whole_file(p);
  EXPECT_EQ(std::string(got.begin(), got.end()), data);

  // An empty file is a valid source and gives no bytes, not an error.
  const std::filesystem::path empty = dir_ / "empty";
  std::ofstream(empty, std::ios::binary).close();
  EXPECT_TRUE(read_whole_file(empty).empty());
}

// "Kind: message" of the file-system error that f throws.
std::string report_of(const std::function<void()>& f) {
  // Exceptions other than `OSError` pass through to the test, and the text returned when nothing
  // is thrown matches no expected report.
  try {
    f();
  } catch (const OSError& e) {
    return std::string(e.kind()) + ": " + e.what();
  }
  return "no error";
}

// The class of a failure depends on its error number alone; all of them are OSErrors.
TEST(OsError, KindByErrorNumber) {
  // EACCES and EPERM share one class, while numbers without a class of their own, such as ENOSPC,
  // are reported as plain `OSError`.
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "FileNotFoundError: [Errno 2] No such file or directory: 'a/b'"},
      {EEXIST, "FileExistsError: [Errno 17] File exists: 'a/b'"},
      {EISDIR, "IsADirectoryError: [Errno 21] Is a directory: 'a/b'"},
      {ENOTDIR, "NotADirectoryError: [Errno 20] Not a directory: 'a/b'"},
      {EACCES, "PermissionError: [Errno 13] Permission denied: 'a/b'"},
      {EPERM, "PermissionError: [Errno 1] Operation not permitted: 'a/b'"},
      {ENOSPC, "OSError: [Errno 28] No space left on device: 'a/b'"},
      {ENXIO, "OSError: [Errno 6] No such device or address: 'a/b'"},
  };
  // `err` is a structured binding; the init-capture copies it into an ordinary variable of the
  // lambda.
  for (const auto& [err, report] : cases)
    EXPECT_EQ(report_of([err = err] { throw_os_error(err, "a/b"); }), report);
  // `os_error` hands back an exception pointer instead of throwing; rethrowing it shows that the
  // concrete class is kept.
  EXPECT_THROW(std::rethrow_exception(os_error(ENOENT, "m")), FileNotFoundError);
  EXPECT_THROW(std::rethrow_exception(os_error(EPERM, "m")), PermissionError);
}

// Only regular files are read: a FIFO would block and a device need not end, so both are refused before
// anything is read; the other failures keep their error numbers.
TEST_F(ReadWholeFile, Failures) {
  namespace fs = std::filesystem;
  // A regular file used as a directory in `file/x` gives ENOTDIR.
  std::ofstream(dir_ / "file") << "x";
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero");
  // A relative target is resolved from the link's own directory, so this leads to the FIFO above.
  // The report names the link but describes what it leads to.
  fs::create_symlink("fifo", dir_ / "fifo-link");
  fs::create_symlink("nowhere", dir_ / "dangling");
  // Appending the empty name gives the directory itself with a trailing separator, and the
  // expected text is built the same way.
  const auto q = [this](const char* name) { return "'" + (dir_ / name).string() + "'"; };
  // Refusals by file type have no error number, so their texts lack the bracketed part.
  const std::pair<const char*, std::string> cases[] = {
      {"missing", "FileNotFoundError: [Errno 2] No such file or directory: " + q("missing")},
      {"dangling", "FileNotFoundError: [Errno 2] No such file or directory: " + q("dangling")},
      {"", "IsADirectoryError: [Errno 21] Is a directory: " + q("")},
      {"file/x", "NotADirectoryError: [Errno 20] Not a directory: " + q("file/x")},
      {"fifo", "OSError: Is a FIFO, not a regular file: " + q("fifo")},
      {"fifo-link", "OSError: Is a FIFO, not a regular file: " + q("fifo-link")},
      {"zero", "OSError: Is a character device, not a regular file: " + q("zero")},
  };
  for (const auto& [name, report] : cases)
    EXPECT_EQ(report_of([&, name = name] { read_whole_file(dir_ / name); }), report);
}

TEST_F(ReadWholeFile, UnreadableFileIsAPermissionError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto p = dir_ / "locked";
  std::ofstream(p) << "x";
  // Deleting a file needs rights on its directory, not on the file, so `TearDown` can still remove
  // this one.
  std::filesystem::permissions(p, std::filesystem::perms::none);
  EXPECT_EQ(report_of([&] { read_whole_file(p); }),
            "PermissionError: [Errno 13] Permission denied: '" + p.string() + "'");
}

}  // namespace
}  // namespace tvo
