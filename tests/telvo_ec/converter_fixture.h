/*
 * Each suite creates one git repository with a single tagged commit, and each test gets a fresh
 * folder inside it, where git finds the tag by walking up. Tests write inputs with file or record,
 * start the converter with run, then compare the exported tree and the logs. The text helpers
 * build expected lines in the shape normalize_log gives real output, so expect_logged can compare
 * whole texts.
 */
#pragma once
// A working folder per test inside a git repository tagged kVersion, so the converter's version text is
// known; helpers for its inputs and for the log lines it is expected to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "telvo_ec/converter_run.h"
#include "tvo/base.h"

namespace test_support {

inline constexpr const char* kVersion = "v9.8.7";
inline const std::string kApp = std::string("Telvo Event Converter ") + kVersion;

// A log line as normalize_log() leaves it: level padded to 8, the source file, the message.
inline std::string log_line(std::string level, const std::string& file, const std::string& message) {
  // Pads but never cuts: "INFO" gains four spaces, while "CRITICAL" already fills all 8.
  level.resize(std::max<std::size_t>(level.size(), 8), ' ');
  return level + " [" + file + "] " + message + "\n";
}
inline std::string app_line(const std::string& level, const std::string& message) {
  return log_line(level, "app.cpp", message);
}
inline std::string start_line(const std::string& exportdir) {
  return app_line("INFO", kApp + " started. Exporting to \"" + exportdir + "\".");
}
inline std::string export_line(const std::string& list) {
  return app_line("INFO", "Exporting the following values: " + list);
}
inline std::string exit_line() { return app_line("INFO", kApp + " exited."); }

// The log file holds the console lines behind the logger's name.
inline std::string file_lines(const std::string& console_lines) {
  std::string out;
  std::size_t start = 0;
  while (start < console_lines.size()) {
    const std::size_t end = console_lines.find('\n', start);
    // Relies on each line ending in a newline, as log_line leaves it; the + 1 keeps that newline
    // in the copied slice.
    out += "root      " + console_lines.substr(start, end - start + 1);
    start = end + 1;
  }
  return out;
}

inline void run_or_fail(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  const RunResult r = run_program(args.front(), {args.begin() + 1, args.end()}, cwd);
  if (r.status != 0) throw std::runtime_error(args.front() + " failed: " + r.err);
}

class ConverterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    repo_ = std::make_unique<TempDir>();
    const auto& root = repo_->path();
    run_or_fail({"git", "init", "-q"}, root);
    // The tag needs a commit to point at, and an empty one will do. Identity and signing are set
    // here so the commit does not depend on the machine's git configuration.
    run_or_fail({"git", "-c", "user.name=test", "-c", "user.email=test@example.com", "-c",
                 "commit.gpgsign=false", "commit", "-q", "--allow-empty", "-m", "start"},
                root);
    run_or_fail({"git", "tag", kVersion}, root);
  }
  static void TearDownTestSuite() { repo_.reset(); }

  void SetUp() override {
    // mkdtemp replaces the X's in place, so templ must be writable and afterwards holds the real
    // folder name.
    std::string templ = (repo_->path() / "work-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    work_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
  }

  RunResult run(const std::vector<std::string>& args) const {
    return run_program(converter_binary(), args, work_);
  }

  void file(const std::string& relative, const std::string& content = "") const {
    const auto p = work_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before a later run reads it.
    std::ofstream(p, std::ios::binary) << content;
  }
  void record(const std::string& relative, const tvo::Object& record, bool compress = true) const {
    const auto p = work_ / relative;
    std::filesystem::create_directories(p.parent_path());
    record.write_file(p, compress);
  }
  // A missing folder and an empty one both give an empty tree; use exists to tell them apart.
  Tree tree(const std::string& relative) const { return read_tree(work_ / relative); }
  bool exists(const std::string& relative) const { return std::filesystem::exists(work_ / relative); }
  std::string log_file() const { return normalize_log(read_text(work_ / "logs" / "telvo_ec.log")); }

  // Standard error holds exactly `console` (normalized) and then `report`; the log file the same lines.
  void expect_logged(const RunResult& r, const std::string& console, const std::string& report = "") const {
    EXPECT_EQ(normalize_log(r.err), console + report);
    // A missing log file reads as empty text, so comparing texts alone would not notice an empty
    // log file being created.
    if (console.empty())
      EXPECT_FALSE(exists("logs/telvo_ec.log"));
    else
      EXPECT_EQ(log_file(), file_lines(console));
  }

  std::filesystem::path work_;

 private:
  // Static because the suite's tests share it; SetUp reads it, so it must outlive every test.
  static inline std::unique_ptr<TempDir> repo_;
};

}  // namespace test_support
