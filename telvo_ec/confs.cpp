// Configuration texts of an event as INI configurations, found by prefix and written as files.
#include <fmt/format.h>

#include <string_view>
#include <vector>

#include "brenik_helpers/log.h"
#include "platform/repr.h"
#include "telvo_ec/exports.h"
#include "telvo_ec/out_file.h"
#include "tvo/conf.h"
#include "tvo/errors.h"
#include "tvo/event.h"
#include "tvo/utils.h"

namespace telvo_ec {

namespace {

// A record's text quoted for a message or log line, in UTF-8.
std::string quoted_utf8(std::string_view latin1) {
  // The text is quoted while still Latin-1 and only the result is converted, so callers pass raw
  // record text; text already in UTF-8 would be converted twice.
  return tvo::latin1_to_utf8(platform::clipped_repr(latin1));
}

}  // namespace

platform::ConfigStore convert_conf(const std::string& data) {
  platform::ConfigStore store;
  const std::string_view text = data;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Only the first two equals signs split; the value keeps any further ones.
    const std::size_t first = line.find('=');
    const std::size_t second = first == std::string_view::npos ? first : line.find('=', first + 1);
    if (second == std::string_view::npos) {
      const int parts = first == std::string_view::npos ? 1 : 2;
      throw tvo::ValueError(
          fmt::format("Configuration line {} has {} part{}, section=option=value needs 3: {}", number + 1,
                      parts, parts == 1 ? "" : "s", quoted_utf8(line)));
    }
    const std::string_view section = line.substr(0, first);
    // A section name recurs on each of its option lines, so it is added only at its first
    // appearance.
    if (!store.has_section(section)) store.add_section(section);
    // For "lane1=ch=3=4", first is 5 and second is 8, which gives section "lane1", option "ch" and
    // value "3=4".
    store.set(section, line.substr(first + 1, second - first - 1), line.substr(second + 1));
  }
  return store;
}

Confs get_confs(const tvo::ObjectMap<std::string, tvo::Conf>& conf) {
  Confs confs;
  for (const auto& [name, record] : conf) confs.insert_or_assign(name, convert_conf(record->contents));
  return confs;
}

Confs get_confs(const tvo::Event& event) { return get_confs(event.conf); }

// Collects pointers to the matching names inside confs, so the front one is the earliest in map
// order; the returned name is a copy. An empty partial matches every name. channel_names passes
// the result straight to conf_at, which turns none into tvo::KeyError.
std::optional<std::string> get_conf_key(const Confs& confs, const std::string& partial) {
  std::vector<const std::string*> matches;
  for (const auto& [name, conf] : confs)
    if (std::string_view(name).starts_with(partial)) matches.push_back(&name);
  if (matches.empty()) {
    LOG_CRITICAL("No key for {}!", tvo::latin1_to_utf8(partial));
    return std::nullopt;
  }
  if (matches.size() > 1) {
    std::string list = "[";
    for (const std::string* name : matches) {
      if (list.size() > 1) list += ", ";
      list += quoted_utf8(*name);
    }
    list += ']';
    LOG_WARNING("More than one conf for {} exist: {}. First conf used.", tvo::latin1_to_utf8(partial), list);
  }
  return *matches.front();
}

// The result refers into confs, which must outlive it.
const platform::ConfigStore& conf_at(const Confs& confs, const std::optional<std::string>& name) {
  if (!name) throw tvo::KeyError("None");
  if (const platform::ConfigStore* conf = confs.find(*name)) return *conf;
  throw tvo::KeyError(quoted_utf8(*name));
}

std::string plain_file_name(std::string_view name, std::string_view suffix) {
  // Only the whole name must not be "." or "..": with its suffix a name "." is the plain file "..conf".
  std::string file = tvo::latin1_to_utf8(name) + std::string(suffix);
  // The explicit length 4 keeps the NUL in the searched set. An empty name with suffix ".conf"
  // passes, as the file ".conf".
  if (file.empty() || file == "." || file == ".." ||
      name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
    throw tvo::ValueError(
        fmt::format("{} is not a plain file name; nothing is written for it", quoted_utf8(name)));
  return file;
}

void export_confs(const Confs& confs, const std::filesystem::path& target_folder) {
  const std::filesystem::path folder = target_folder / "confs";
  make_folder(folder);
  for (const auto& [name, conf] : confs) {
    // A refused name or a failed write ends the loop; files finished for earlier configurations
    // stay.
    OutFile out(folder / plain_file_name(name, ".conf"));
    out.write(conf.to_ini());
    // Closing here reports a failed flush, which the destructor would ignore.
    out.close();
  }
}

}  // namespace telvo_ec
