/*
 * Turns spdlog loggers and sinks into named loggers with numeric thresholds, capital level names
 * and size-rotated files. A registry shared by the whole process hands out one Logger per name;
 * its records go to the attached sinks, or to standard error while there are none. In the file
 * sink a record is formatted first, then measured against the limit, then written, with the rename
 * of old files in between when needed. That path runs under the sink's lock, and a failure in it
 * is thrown to the logger, whose error handler prints it.
 */
#include "brenik_helpers/log_facility.h"

#include <fmt/format.h>
#include <spdlog/pattern_formatter.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

namespace brenik_helpers {

// Rounds up to the next level: 35 gives err, 51 gives off, and zero or a negative number gives
// trace.
spdlog::level::level_enum to_spdlog_level(int threshold) {
  if (threshold <= 0) return spdlog::level::trace;
  if (threshold <= level::debug) return spdlog::level::debug;
  if (threshold <= level::info) return spdlog::level::info;
  if (threshold <= level::warning) return spdlog::level::warn;
  if (threshold <= level::error) return spdlog::level::err;
  if (threshold <= level::critical) return spdlog::level::critical;
  return spdlog::level::off;
}

// Not an exact inverse: 25 becomes warn and comes back as 30. Off gives 51, which to_spdlog_level
// turns into off again.
int to_level_number(spdlog::level::level_enum lvl) {
  switch (lvl) {
    case spdlog::level::trace:
      return 0;
    case spdlog::level::debug:
      return level::debug;
    case spdlog::level::info:
      return level::info;
    case spdlog::level::warn:
      return level::warning;
    case spdlog::level::err:
      return level::error;
    case spdlog::level::critical:
      return level::critical;
    default:
      return level::critical + 1;
  }
}

namespace {

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// The error handler takes its name from the base class because the parameter has already been
// moved from.
Logger::Logger(std::string name, int threshold) : spdlog::logger(std::move(name)), threshold_(threshold) {
  spdlog::logger::set_level(to_spdlog_level(threshold));
  // One report per failed record; the facility's default handler drops reports that come within a second.
  set_error_handler([logger_name = this->name()](const std::string& what) {
    write_stderr(fmt::format("--- Logging error in logger {} ---\n{}\n", logger_name, what));
  });
}

// Both values must change together, since get_level trusts the number only while it maps to the
// facility level.
void Logger::set_threshold(int threshold) {
  threshold_ = threshold;
  spdlog::logger::set_level(to_spdlog_level(threshold));
}

void Logger::sink_it_(const spdlog::details::log_msg& msg) {
  if (!sinks_.empty()) {
    spdlog::logger::sink_it_(msg);
    return;
  }
  if (msg.level < spdlog::level::warn) return;
  std::string line(msg.payload.data(), msg.payload.size());
  line += '\n';
  write_stderr(line);
}

namespace {

// The mutex guards the map. std::less<> lets find take a string_view without building a string.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Logger>, std::less<>> loggers;
};

Registry& registry() {
  // Built at the first call, so loggers can be fetched during static initialisation too.
  static Registry r;
  return r;
}

constexpr std::string_view kRootName = "root";

}  // namespace

std::shared_ptr<spdlog::logger> get_logger(std::string_view name) {
  if (name.empty()) name = kRootName;
  Registry& r = registry();
  // Held across both the search and the insertion, so two threads asking for a new name get the
  // same logger.
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(name);
  if (it == r.loggers.end()) {
    const int threshold = name == kRootName ? level::warning : 0;
    it = r.loggers.emplace(std::string(name), std::make_shared<Logger>(std::string(name), threshold)).first;
  }
  return it->second;
}

// Takes the registry lock at each call, and so does each LOG_ macro, even for a record the
// threshold then drops.
std::shared_ptr<spdlog::logger> root_logger() { return get_logger(kRootName); }

int get_level(const spdlog::logger& logger) {
  // Guards against a level set directly on the spdlog base: with 25 stored and the level since
  // changed to err, the two disagree and the result is 40.
  if (auto* own = dynamic_cast<const Logger*>(&logger);
      own && to_spdlog_level(own->threshold()) == logger.level())
    return own->threshold();
  return to_level_number(logger.level());
}

void set_level(spdlog::logger& logger, int threshold) {
  // spdlog's set_level is not virtual, so calling it on a Logger would leave the stored number
  // behind.
  if (auto* own = dynamic_cast<Logger*>(&logger))
    own->set_threshold(threshold);
  else
    logger.set_level(to_spdlog_level(threshold));
}

void reset_loggers() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Loggers still held elsewhere live on, but a later get_logger of the same name returns a
  // different object.
  r.loggers.clear();
}

namespace {

std::string_view level_name(spdlog::level::level_enum lvl) {
  switch (lvl) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::warn:
      return "WARNING";
    case spdlog::level::err:
      return "ERROR";
    case spdlog::level::critical:
      return "CRITICAL";
    default:
      return "OFF";
  }
}

// The length of a UTF-8 text in characters: every byte that does not continue a character.
std::uint64_t char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `n` characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t n) {
  // Stops at the first byte of character n + 1, so no character is split. For "wägung" and n = 2
  // it stops at byte 3, the "g", and returns the three bytes of "wä".
  std::size_t i = 0;
  for (; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n-- == 0) break;
  return text.substr(0, i);
}

// Appends `text` filled (or, with "!", cut) to the width the layout asks for, counted in characters:
// the facility's own padding counts bytes, which would shorten the fill of a name such as "wägung".
void append_padded(std::string_view text, const spdlog::details::padding_info& pad,
                   spdlog::memory_buf_t& dest) {
  if (!pad.enabled()) {
    dest.append(text.data(), text.data() + text.size());
    return;
  }
  const std::size_t width = pad.width_;
  std::size_t length = char_count(text);
  if (pad.truncate_ && length > width) text = first_chars(text, width), length = width;
  const std::size_t fill = width > length ? width - length : 0;
  std::size_t before = 0;
  // The side is where the blanks go: "%-8l" pads on the right, so INFO gets four blanks after it.
  // A centred text with a fill of 3 gets one before and two after.
  switch (pad.side_) {
    case spdlog::details::padding_info::pad_side::left:
      before = fill;
      break;
    case spdlog::details::padding_info::pad_side::center:
      before = fill / 2;
      break;
    case spdlog::details::padding_info::pad_side::right:
      before = 0;
      break;
  }
  for (std::size_t i = 0; i < before; ++i) dest.push_back(' ');
  dest.append(text.data(), text.data() + text.size());
  for (std::size_t i = before; i < fill; ++i) dest.push_back(' ');
}

// %l: the capital level name.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    append_padded(level_name(msg.level), padinfo_, dest);
  }
  // The pattern formatter clones the flag for each place in the layout and sets the padding on the
  // clone, so none is copied here.
  std::unique_ptr<spdlog::custom_flag_formatter> clone() const override {
    return std::make_unique<LevelNameFlag>();
  }
};

// %n: the logger's name.
class LoggerNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    append_padded(std::string_view(msg.logger_name.data(), msg.logger_name.size()), padinfo_, dest);
  }
  std::unique_ptr<spdlog::custom_flag_formatter> clone() const override {
    return std::make_unique<LoggerNameFlag>();
  }
};

}  // namespace

std::unique_ptr<spdlog::formatter> make_formatter(const std::string& pattern) {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flags must be added before set_pattern, which compiles the layout; %l and %n would
  // otherwise keep their built-in meaning.
  formatter->add_flag<LevelNameFlag>('l').add_flag<LoggerNameFlag>('n').set_pattern(pattern);
  return formatter;
}

namespace {

[[noreturn]] void throw_errno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

}  // namespace

RotatingFileHandler::RotatingFileHandler(const PathLike& filename, std::uint64_t max_bytes, int backup_count,
                                         bool delay)
    : baseFilename(filename.string()), max_bytes_(max_bytes), backup_count_(backup_count), delay_(delay) {
  if (!delay_) open();
}

RotatingFileHandler::~RotatingFileHandler() { close_stream(); }

void RotatingFileHandler::open() {
  // Append mode keeps what an earlier run wrote. The old stream is not closed here, so callers
  // must make sure none is open.
  std::FILE* f = std::fopen(baseFilename.c_str(), "ab");
  if (f == nullptr) throw_errno(errno, fmt::format("Cannot open log file {}", baseFilename));
  stream_ = f;
}

void RotatingFileHandler::close_stream() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

void RotatingFileHandler::close() {
  // The lock is not recursive, so code already running under it, such as doRollover, uses
  // close_stream instead.
  std::lock_guard lock(mutex_);
  close_stream();
}

int RotatingFileHandler::shouldRollover(const spdlog::details::log_msg&, std::string_view line) {
  // The size is read from the open file; it is complete because sink_it_ flushes after each
  // record.
  if (!is_open()) open();
  if (max_bytes_ == 0) return 0;
  struct stat st {};
  if (::fstat(fileno(stream_), &st) != 0)
    throw_errno(errno, fmt::format("Cannot read size of {}", baseFilename));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // An empty file is never moved: that would only replace the backup with nothing.
  if (size == 0) return 0;
  // With a limit of 100 and 90 bytes in the file, a line of 10 characters, line end included,
  // rolls over and one of 9 does not.
  return size + char_count(line) >= max_bytes_ ? 1 : 0;
}

void RotatingFileHandler::doRollover() {
  namespace fs = std::filesystem;
  close_stream();
  if (backup_count_ > 0) {
    auto backup = [this](int i) { return fs::path(baseFilename + "." + std::to_string(i)); };
    // Goes from the oldest backup down so that no file is overwritten before it has moved. With a
    // count of 3, ".2" becomes ".3", then ".1" becomes ".2"; the former ".3" is lost.
    for (int i = backup_count_ - 1; i > 0; --i) {
      if (fs::exists(backup(i))) {
        fs::remove(backup(i + 1));
        fs::rename(backup(i), backup(i + 1));
      }
    }
    fs::remove(backup(1));
    if (fs::exists(baseFilename)) fs::rename(baseFilename, backup(1));
  }
  if (!delay_) open();
}

void RotatingFileHandler::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t formatted;
  formatter_->format(msg, formatted);
  const std::string_view line(formatted.data(), formatted.size());
  if (shouldRollover(msg, line)) doRollover();
  // A delayed handler is still closed after a rollover.
  if (!is_open()) open();
  // The flush is checked as well because a full disk may show only when the buffer is written out.
  if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size() || std::fflush(stream_) != 0)
    throw_errno(errno, fmt::format("Cannot write log file {}", baseFilename));
}

void RotatingFileHandler::flush_() {
  if (stream_ != nullptr) std::fflush(stream_);
}

}  // namespace brenik_helpers
