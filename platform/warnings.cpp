#include "platform/warnings.h"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace platform {

void warn(std::string_view text, std::source_location where) {
  static std::mutex mutex;
  static std::set<std::tuple<std::string, unsigned, std::string>> shown;
  std::lock_guard lock(mutex);
  if (!shown.emplace(where.file_name(), where.line(), std::string(text)).second) return;
  const std::string line = fmt::format("{}:{}: UserWarning: {}\n", where.file_name(), where.line(), text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
