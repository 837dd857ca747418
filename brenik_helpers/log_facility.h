#pragma once
// The pieces of the logging facility that the packaged spdlog lacks: numeric thresholds, named loggers
// that remember them, the layout notation with capital level names, and a size-rotating file output that
// opens its file at the first record and moves it to "<name>.1".
#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "brenik_helpers/aliases.h"

namespace brenik_helpers {

// Numeric levels of records and thresholds.
namespace level {
inline constexpr int debug = 10;
inline constexpr int info = 20;
inline constexpr int warning = 30;
inline constexpr int error = 40;
inline constexpr int critical = 50;
}  // namespace level

// The facility's level that lets exactly the records whose numeric level reaches `threshold` pass:
// any integer works, so 25 lets warning and above through but not info.
spdlog::level::level_enum to_spdlog_level(int threshold);
// The numeric level of a record of the facility's level (trace counts as 0, off as above critical).
int to_level_number(spdlog::level::level_enum level);

// A logger that keeps its numeric threshold. Without any output attached it still shows records of
// warning and above, message alone, on standard error, so that no warning is lost for want of set-up.
class Logger : public spdlog::logger {
 public:
  Logger(std::string name, int threshold);
  int threshold() const { return threshold_; }
  void set_threshold(int threshold);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;

 private:
  int threshold_;
};

// The logger of that name, made on first use. The empty name and "root" give the root logger, whose own
// name is "root" and whose threshold starts at warning (30); other loggers start with no threshold (0).
// Records go to the logger's own outputs only; they are not passed on to the root logger.
std::shared_ptr<spdlog::logger> get_logger(std::string_view name = "");
std::shared_ptr<spdlog::logger> root_logger();

// The numeric threshold of a logger (one not made here: derived from its facility level).
int get_level(const spdlog::logger& logger);
void set_level(spdlog::logger& logger, int threshold);

// Drops every logger made here, with its outputs; the next get_logger starts afresh. For tests.
void reset_loggers();

// A formatter for a layout in the facility's pattern notation in which %l stands for the level's name in
// capitals (DEBUG, INFO, WARNING, ERROR, CRITICAL). %l and %n (the logger's name) take the usual padding
// ("%-8l", "%-9n"), counted in characters.
std::unique_ptr<spdlog::formatter> make_formatter(const std::string& pattern);

// A file output that rotates by size: before a record whose line would bring the file to `max_bytes` or
// more (its size in bytes plus the line's length in characters), the file is moved to "<name>.1" (older
// backups moving up to `backup_count`) and started again. A `max_bytes` of 0 never rotates; with a
// `backup_count` of 0 a rollover only reopens the file. With `delay` the file is opened at the first
// record. Every record is flushed at once. Failures to open or write are thrown to the logger, which
// reports them on standard error and goes on.
class RotatingFileHandler : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileHandler(const PathLike& filename, std::uint64_t max_bytes = 0, int backup_count = 0,
                      bool delay = false);
  ~RotatingFileHandler() override;
  RotatingFileHandler(const RotatingFileHandler&) = delete;
  RotatingFileHandler& operator=(const RotatingFileHandler&) = delete;

  // 1 when the file must be switched before `line`, the formatted `record`, is written; else 0.
  // Called with the output's lock held.
  virtual int shouldRollover(const spdlog::details::log_msg& record, std::string_view line);
  // Closes the file, moves it to the backup name and, unless delayed, opens the file again.
  void doRollover();
  // Closes the file; a later record opens it again.
  void close();

  // The path of the current file.
  std::string baseFilename;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;
  void open();
  bool is_open() const { return stream_ != nullptr; }
  std::uint64_t max_bytes_;
  int backup_count_;
  bool delay_;

 private:
  void close_stream();
  std::FILE* stream_ = nullptr;
};

}  // namespace brenik_helpers
