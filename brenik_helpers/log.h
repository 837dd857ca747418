#pragma once
// Logger set-up: one call that gives a logger its console output on standard error, its size-rotated or
// per-day log file, the two line layouts and the thresholds; and the macros the program logs with.
#include <spdlog/common.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#if !defined(SPDLOG_ACTIVE_LEVEL) || SPDLOG_ACTIVE_LEVEL > SPDLOG_LEVEL_DEBUG
#error "SPDLOG_ACTIVE_LEVEL must let debug calls be compiled in; the threshold is applied at run time"
#endif

#include <spdlog/spdlog.h>

#include "brenik_helpers/aliases.h"
#include "brenik_helpers/log_facility.h"

namespace brenik_helpers {

// Limit of the size-rotated log file, in bytes.
inline constexpr std::uint64_t kLogFileLimit = 2'097'152;

// Line layouts in the facility's pattern notation (%l: the capital level name).
inline constexpr const char* kConsoleLayout = "%Y-%m-%d %H:%M:%S %-8l [%s: %#] %v";
inline constexpr const char* kFileLayout = "%-9n %Y-%m-%d %H:%M:%S %-8l [%s: %#] %v";
inline constexpr const char* kDailyFileLayout = "%-9n %H:%M:%S %-8l [%s: %#] %v";

// The settings of init_logger after the name. Absent means "not given"; an explicit empty text or 0 is
// used as it is.
struct LoggerOptions {
  // The log folder; absent: "logs". Relative to the working directory unless absolute.
  std::optional<PathLike> folder = std::nullopt;
  // The file layout; absent: kFileLayout, or kDailyFileLayout for the per-day file.
  std::optional<std::string> fmt = std::nullopt;
  // The file threshold; absent: the root logger's threshold at the call.
  std::optional<int> level = std::nullopt;
  bool to_console = false;
  // The console threshold; absent: the root logger's threshold at the call.
  std::optional<int> console_level = std::nullopt;
  // The log file's name without ".log"; absent: the logger's name.
  std::optional<std::string> log_to = std::nullopt;
  bool make_dir = true;
  bool to_file = true;
  bool no_date = false;   // true: one size-rotated file; false: one file per day
  bool exist_ok = false;  // return a logger that already has outputs unchanged
};

// Configures the logger `name` (empty: the root logger) and returns it. A logger that already has outputs
// is, without exist_ok, warned about through the warnings channel, attributed to `where`, and gets more.
// A log folder that cannot be made throws std::filesystem::filesystem_error before anything is set up.
std::shared_ptr<spdlog::logger> init_logger(std::string_view name, const LoggerOptions& options = {},
                                            std::source_location where = std::source_location::current());

// A log file per local calendar day, "<folder>/<YYYY-MM-DD>_<name>.log": a RotatingFileHandler with no
// size limit and no backups that switches to the new day's file before the first record of a day.
class DailyRotatingFileHandler : public RotatingFileHandler {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `clock` gives "now"; tests pass their own.
  explicit DailyRotatingFileHandler(std::string name, PathLike folder = "", bool delay = false,
                                    Clock clock = &std::chrono::system_clock::now);

  // The path text of the file for the current local date, which it records in `today`.
  std::string getFileName();
  // 1 when the local date has moved on since `today` (baseFilename then names the new day's file);
  // the record is not looked at.
  int shouldRollover(const spdlog::details::log_msg& record, std::string_view line) override;

  std::string handler_name;
  PathLike folder;  // empty: the working directory
  std::chrono::year_month_day today;

 private:
  Clock clock_;
};

// Takes the logger's outputs off (with file_only only those that write to a file: this library's and the
// facility's own file sinks), flushes and closes them. A facility sink has no close of its own; its file
// closes when the last owner lets go of it.
void remove_handlers(spdlog::logger& logger, bool file_only = false);

}  // namespace brenik_helpers

// Logging on the root logger; the line shows the calling statement's file and line. Arguments as fmt.
#define LOG_DEBUG(...) SPDLOG_LOGGER_DEBUG(::brenik_helpers::root_logger(), __VA_ARGS__)
#define LOG_INFO(...) SPDLOG_LOGGER_INFO(::brenik_helpers::root_logger(), __VA_ARGS__)
#define LOG_WARNING(...) SPDLOG_LOGGER_WARN(::brenik_helpers::root_logger(), __VA_ARGS__)
#define LOG_ERROR(...) SPDLOG_LOGGER_ERROR(::brenik_helpers::root_logger(), __VA_ARGS__)
#define LOG_CRITICAL(...) SPDLOG_LOGGER_CRITICAL(::brenik_helpers::root_logger(), __VA_ARGS__)
