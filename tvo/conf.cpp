/*
 * Reads and writes a configuration text as one flag and one string, and parses the text only when
 * conf() is called. A text with malformed lines therefore still loads and is written back as it
 * was; its errors surface in conf(). Each call builds a new store, so later changes to contents do
 * not reach an earlier one.
 */
#include "tvo/conf.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

#include "platform/repr.h"
#include "tvo/errors.h"

namespace tvo {

void Conf::clear() {
  new_file = true;
  contents.clear();
}

void Conf::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  // Streams before class version 23 hold one more string in front; it is not kept.
  if (class_version < 23) icdr.read_string();
  new_file = icdr.read_boolean();
  contents = icdr.read_string();
}

void Conf::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_boolean(new_file);
  ocdr.write_string(contents);
}

namespace {

// Keeps empty parts: "a=b=" gives "a", "b" and "". The parts view text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

platform::ConfigStore Conf::conf() const {
  platform::ConfigStore store;
  std::size_t number = 0;
  for (std::string_view line : split(contents, '\n')) {
    ++number;
    const std::vector<std::string_view> parts = split(line, '=');
    // An empty line has one part, so a line feed at the end of contents is refused.
    if (parts.size() != 3)
      throw ValueError(
          fmt::format("Configuration line {} has {} part{} where section=option=value needs 3: {}", number,
                      parts.size(), parts.size() == 1 ? "" : "s", platform::clipped_repr(line)));
    if (!store.has_section(parts[0])) store.add_section(parts[0]);
    store.set(parts[0], parts[1], parts[2]);
  }
  return store;
}

}  // namespace tvo
