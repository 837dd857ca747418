/*
 * Equips named loggers with a stderr output and a log file, and takes such outputs off again.
 * init_logger settles the options against the root logger's level, attaches the sinks with their
 * own levels and layouts, and then sets the logger's level to suit both. The dated file handler
 * builds on RotatingFileHandler and supplies the file name and the moment to change it, both
 * derived from the stored date of the current file. remove_handlers detaches sinks first, then
 * flushes them and closes the file handlers defined by this library.
 */
#include "brenik_helpers/log.h"

#include <fmt/format.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/hourly_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/warnings.h"

namespace brenik_helpers {

namespace {

// The date in local time, so a new day starts at local midnight. tm counts years from 1900 and
// months from 0: 124 and 2 stand for March 2024.
std::chrono::year_month_day local_date(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

}  // namespace

// The base starts with an empty path and delay on because the file name needs handler_name, folder
// and clock_, which are set only after the base is built. The real name and the caller's delay are
// put in afterwards, before any open.
DailyRotatingFileHandler::DailyRotatingFileHandler(std::string name, PathLike folder_, bool delay,
                                                   Clock clock)
    : RotatingFileHandler(PathLike(), 0, 0, /*delay=*/true),
      handler_name(std::move(name)),
      folder(std::move(folder_)),
      clock_(std::move(clock)) {
  baseFilename = getFileName();
  delay_ = delay;
  if (!delay_) open();
}

// Also stores the date in today, so the name and the date that shouldRollover compares come from
// one clock reading. Handler name "app" on 6 March 2024 gives 2024-03-06_app.log in the folder.
std::string DailyRotatingFileHandler::getFileName() {
  today = local_date(clock_());
  const std::string file =
      fmt::format("{:04}-{:02}-{:02}_{}.log", static_cast<int>(today.year()),
                  static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()), handler_name);
  return (folder / file).string();
}

// Any change of date counts, also a clock set back to an earlier day. When 1 is returned,
// baseFilename and today already belong to the new file.
int DailyRotatingFileHandler::shouldRollover(const spdlog::details::log_msg&, std::string_view) {
  if (today == local_date(clock_())) return 0;
  baseFilename = getFileName();
  return 1;
}

std::shared_ptr<spdlog::logger> init_logger(std::string_view name, const LoggerOptions& options,
                                            std::source_location where) {
  auto logger = get_logger(name);
  // With exist_ok, a logger that has sinks comes back as it is and the other options, levels
  // included, have no effect. Otherwise the warning carries the caller's location, and once it
  // returns the new sinks join the old ones.
  if (!logger->sinks().empty()) {
    if (options.exist_ok) return logger;
    platform::warn(
        fmt::format("Logger {} already has handlers. Are you sure you want to add more handlers to "
                    "it? This may lead to odd behaviour, such as duplicated output. Use "
                    "logging.getLogger(...) to access the logger.",
                    name),
        where);
  }
  // Read once as the default for both outputs; a later change of the root level does not reach
  // this logger.
  const int root_level = get_level(*root_logger());
  const PathLike folder = options.folder.value_or(PathLike("logs"));
  const int level = options.level.value_or(root_level);
  const int console_level = options.console_level.value_or(root_level);
  const std::string log_to = options.log_to.value_or(std::string(name));

  // The empty folder is the working directory, which is there already.
  if (options.make_dir && !folder.empty()) std::filesystem::create_directories(folder);
  // Resolved now: the files are opened at the first record, when the working directory may have moved.
  const PathLike file_folder =
      folder.empty() ? std::filesystem::current_path() : std::filesystem::absolute(folder);

  // Loggers made here pass nothing to the root logger, so there is no propagation to switch off.
  if (options.to_console) {
    auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    console->set_level(to_spdlog_level(console_level));
    console->set_formatter(make_formatter(kConsoleLayout));
    logger->sinks().push_back(std::move(console));
  }
  if (options.to_file) {
    std::shared_ptr<RotatingFileHandler> file;
    if (options.no_date) {
      file = std::make_shared<RotatingFileHandler>(file_folder / (log_to + ".log"), kLogFileLimit, 1, true);
      file->set_formatter(make_formatter(options.fmt.value_or(kFileLayout)));
    } else {
      file = std::make_shared<DailyRotatingFileHandler>(log_to, file_folder, true);
      file->set_formatter(make_formatter(options.fmt.value_or(kDailyFileLayout)));
    }
    file->set_level(to_spdlog_level(level));
    logger->sinks().push_back(std::move(file));
  }
  // A record must pass the logger's level before it reaches a sink, so the logger takes the lower
  // of the two. With 10 for the file and 30 for the console it gets 10, and the console sink still
  // applies its own 30.
  set_level(*logger, std::min(level, console_level));
  return logger;
}

namespace {

template <class... Sinks>
bool is_one_of(const spdlog::sinks::sink& sink) {
  // A dynamic_cast also matches derived types, so naming RotatingFileHandler covers
  // DailyRotatingFileHandler too.
  return (... || (dynamic_cast<const Sinks*>(&sink) != nullptr));
}

// Our own file outputs and the facility's, which a caller may have added.
bool writes_to_file(const spdlog::sinks::sink& sink) {
  namespace s = spdlog::sinks;
  // The _mt and _st sinks are separate types, so each is listed. A file sink type missing here
  // would stay attached when file_only is set.
  return is_one_of<RotatingFileHandler, s::basic_file_sink_mt, s::basic_file_sink_st,
                   s::rotating_file_sink_mt, s::rotating_file_sink_st, s::daily_file_sink_mt,
                   s::daily_file_sink_st, s::daily_file_format_sink_mt, s::daily_file_format_sink_st,
                   s::hourly_file_sink_mt, s::hourly_file_sink_st>(sink);
}

}  // namespace

void remove_handlers(spdlog::logger& logger, bool file_only) {
  // A copy, because erasing from the logger's own vector would upset a loop over it. It also keeps
  // each handler alive for the flush and close after its removal.
  const std::vector<spdlog::sink_ptr> handlers = logger.sinks();
  for (const auto& handler : handlers) {
    if (file_only && !writes_to_file(*handler)) continue;
    auto* file = dynamic_cast<RotatingFileHandler*>(handler.get());
    auto& sinks = logger.sinks();
    sinks.erase(std::find(sinks.begin(), sinks.end(), handler));
    handler->flush();
    // Closed explicitly, since another owner may still hold the handler and keep it from being
    // destroyed. Other sinks are only flushed.
    if (file != nullptr) file->close();
  }
}

}  // namespace brenik_helpers
