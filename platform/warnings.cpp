/*
 * Writes each distinct warning to standard error once, remembering those shown in a process-wide
 * set guarded by a mutex.
 */
#include "platform/warnings.h"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace platform {

namespace {

struct Shown {
  std::mutex mutex;
  std::set<std::tuple<std::string, unsigned, std::string>> warnings;
};

Shown& shown() {
  static Shown s;
  return s;
}

}  // namespace

void warn(std::string_view text, std::source_location where) {
  Shown& s = shown();
  std::lock_guard lock(s.mutex);
  // Emplacing reports false for a known key, so the test and the recording are one step under the
  // lock.
  if (!s.warnings.emplace(where.file_name(), where.line(), std::string(text)).second) return;
  const std::string line = fmt::format("{}:{}: UserWarning: {}\n", where.file_name(), where.line(), text);
  // Written as one piece while locked, so that warnings from several threads do not mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void reset_shown_warnings() {
  Shown& s = shown();
  std::lock_guard lock(s.mutex);
  s.warnings.clear();
}

}  // namespace platform
