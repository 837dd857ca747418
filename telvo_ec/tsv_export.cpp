// The vehicle and channel TSV files.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "brenik_helpers/log.h"
#include "telvo_ec/exports.h"
#include "telvo_ec/out_file.h"
#include "tvo/acq_data.h"
#include "tvo/errors.h"
#include "tvo/event.h"
#include "tvo/numtext.h"
#include "tvo/utils.h"
#include "tvo/vehicle.h"

namespace telvo_ec {

namespace {

// ---- Vehicle values ---------------------------------------------------------------------------------

template <class Range, class Text>
std::string cells(const Range& range, Text text) {
  std::string out;
  // A flag, not out.empty(), decides on the tab: an empty first cell still needs its separator, so
  // the cells "" and "b" give a tab and then "b". An empty range gives empty text.
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += '\t';
    first = false;
    out += text(element);
  }
  return out;
}

std::string utf8(const std::string& latin1) { return tvo::latin1_to_utf8(latin1); }

// "((1, 2), (0.5, 1.5))"; a single number keeps its comma: "((1,), (0.5, 1.5))".
std::string aol_text(const tvo::PairULongsPairFloat& element) {
  const auto& [numbers, pair] = element;
  std::string out = "((";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ", ";
    out += tvo::integer_text(numbers[i]);
  }
  // Only a single number gets the extra comma; an empty set gives "((), (0.5, 1.5))".
  if (numbers.size() == 1) out += ',';
  return out + "), (" + tvo::double_text(pair.first) + ", " + tvo::double_text(pair.second) + "))";
}

// Visitor for the value that vehicle.field() returns: std::visit picks the overload by the kind
// held, and a new kind needs one here unless an existing overload accepts it. A field that exists
// but holds nothing becomes "None", whereas a field the vehicle lacks never gets here and ends as
// "*ERROR*" in the file.
struct FieldText {
  std::string operator()(std::monostate) const { return "None"; }
  std::string operator()(std::int64_t v) const { return tvo::integer_text(v); }
  std::string operator()(const tvo::Number& v) const { return tvo::number_text(v); }
  std::string operator()(const std::string& v) const { return utf8(v); }
  std::string operator()(tvo::DateTime v) const { return tvo::datetime_text(v); }
  std::string operator()(const tvo::FloatVector& v) const {
    return cells(v, [](float f) { return tvo::single_text(f); });
  }
  std::string operator()(const std::vector<std::int64_t>& v) const {
    return cells(v, [](std::int64_t i) { return tvo::integer_text(i); });
  }
  std::string operator()(const std::vector<std::string>& v) const { return cells(v, utf8); }
  std::string operator()(const std::vector<tvo::Number>& v) const {
    return cells(v, [](const tvo::Number& n) { return tvo::number_text(n); });
  }
  std::string operator()(const tvo::SetOfPairSetOfULongPairFloat& v) const { return cells(v, aol_text); }
  // Axles are records with no text of their own: one cell of the class key each.
  std::string operator()(std::reference_wrapper<const tvo::ObjectVector<tvo::Axle>> axles) const {
    return cells(axles.get(), [](const auto&) { return tvo::Axle::Class_Name(); });
  }
};

// Takes a pointer to a data member of tvo::Axle, so one function serves each per-axle value; the
// cells follow the vehicle's axle order.
template <class Member>
std::string axle_cells(const tvo::Vehicle& vehicle, Member member) {
  return cells(vehicle.axle, [member](const auto& axle) { return tvo::number_text((*axle).*member); });
}

// ---- Channel titles ---------------------------------------------------------------------------------

// The configurations' names for channel numbers.
struct ChannelNames {
  // Channel numbers are kept and compared as text, so "03" in a configuration does not name
  // channel "3". The two maps lead from a channel number to the section text shown in its title.
  std::vector<std::string> weigh;
  std::unordered_map<std::string, std::string> lane;
  std::unordered_map<std::string, std::string> speed;

  // "weigh", the lane section and the speed section that name channel n, joined by commas (UTF-8).
  std::string title(const std::string& n) const {
    // A channel listed in weigh, with lane section "lane1" and speed entry "lane1_2", gets
    // "weigh,lane1,lane1_2". A channel found nowhere gets an empty title, but its column remains.
    std::string out;
    auto add = [&out](const std::string& part) {
      if (!out.empty()) out += ',';
      out += tvo::latin1_to_utf8(part);
    };
    if (std::find(weigh.begin(), weigh.end(), n) != weigh.end()) add("weigh");
    if (auto it = lane.find(n); it != lane.end()) add(it->second);
    if (auto it = speed.find(n); it != speed.end()) add(it->second);
    return out;
  }
};

// Gives one piece more than there are separators, so empty pieces are kept: "1,,3" gives "1", ""
// and "3", and empty text gives one empty piece.
std::vector<std::string> split_at(std::string_view text, char sep) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(sep, start);
    pieces.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

// All three configurations are required: get_conf_key logs a prefix without a match, and conf_at
// then throws. The lookups run in the order weigh, vehicle, speed, so the first one missing
// decides the error.
ChannelNames channel_names(const Confs& confs) {
  ChannelNames names;
  const platform::ConfigStore& weigh = conf_at(confs, get_conf_key(confs, "weigh"));
  names.weigh = split_at(weigh.get("global", "channels"), ',');

  const platform::ConfigStore& vehicle = conf_at(confs, get_conf_key(confs, "vehicle_"));
  // When two lane sections give the same channel, the later section replaces the earlier one.
  for (const std::string& section : vehicle.sections())
    if (section.starts_with("lane")) names.lane[vehicle.get(section, "ch")] = section;

  const platform::ConfigStore& speed = conf_at(confs, get_conf_key(confs, "speed"));
  for (const std::string& section : speed.sections()) {
    if (!section.starts_with("lane") || !speed.getboolean(section, "enabled", false)) continue;
    // Section "lane2" with smp1_ch 5 and smp2_ch 6 names channel 5 "lane2_1" and channel 6
    // "lane2_2".
    names.speed[speed.get(section, "smp1_ch")] = section + "_1";
    names.speed[speed.get(section, "smp2_ch")] = section + "_2";
  }
  return names;
}

// ---- Channel samples --------------------------------------------------------------------------------

constexpr std::size_t kBlock = std::size_t{1} << 20;

// The rows of samples, formatted into one block that is written whenever a row might not fit.
void write_samples(OutFile& out, const std::vector<const tvo::FloatVector*>& channels) {
  // Without channels there is no front() to read and no tab for the line end to replace; the file
  // then holds only its title line.
  if (channels.empty()) return;
  std::size_t rows = channels.front()->size();
  std::vector<const float*> data;
  data.reserve(channels.size());
  for (const tvo::FloatVector* c : channels) {
    // The shortest channel sets the number of rows, so every read stays inside its data: channels
    // of 5 and 3 samples give 3 rows, and the longer one's last 2 are left out.
    rows = std::min(rows, c->size());
    data.push_back(c->data());
  }
  // Upper bound for one row: the longest sample text plus one separator for each channel.
  const std::size_t row_max = channels.size() * (tvo::kFixed8MaxChars + 1);
  // With very many channels a row can outgrow kBlock. Room for two rows keeps limit beyond begin,
  // so an emptied block can take the next full row.
  std::vector<char> block(std::max(kBlock, 2 * row_max));
  char* const begin = block.data();
  char* const limit = begin + block.size() - row_max;
  char* p = begin;
  for (std::size_t k = 0; k < rows; ++k) {
    // Checked once per row, before its first cell: up to limit a whole row still fits, so the
    // inner loop needs no check of its own.
    if (p > limit) {
      out.write(std::string_view(begin, static_cast<std::size_t>(p - begin)));
      p = begin;
    }
    for (const float* c : data) {
      p = tvo::format_fixed8(p, c[k]);
      *p++ = '\t';
    }
    // Replaces the tab after the last cell, so sample rows end without one, unlike the title line.
    p[-1] = '\n';
  }
  // Writes the rows gathered since the last full block; without this the end of the data would be
  // lost.
  out.write(std::string_view(begin, static_cast<std::size_t>(p - begin)));
}

}  // namespace

// ---- Vehicles ---------------------------------------------------------------------------------------

std::optional<std::string> get_vehicle_column(const tvo::Vehicle& vehicle, const std::string& value) {
  // The names tested here come before vehicle.field(), so a field with the same name is not
  // consulted.
  if (value == "speed") return tvo::number_text(vehicle._v);
  if (value == "axle_bare_weight") return axle_cells(vehicle, &tvo::Axle::bw);
  if (value == "axle_weight") return axle_cells(vehicle, &tvo::Axle::cw);
  if (value == "axle_time") return axle_cells(vehicle, &tvo::Axle::t0);
  if (value == "gvw") return tvo::number_text(vehicle.gvw());
  if (value == "rcs") return axle_cells(vehicle, &tvo::Axle::rcs);
  if (const std::optional<tvo::VehicleFieldValue> field = vehicle.field(value))
    return std::visit(FieldText{}, *field);
  LOG_WARNING("No attribute with name {} found in either root or weighed_vehicles. Skipping.", value);
  return std::nullopt;
}

void export_vehicles(const tvo::ObjectVector<tvo::Vehicle>& vehicles,
                     const std::filesystem::path& target_folder,
                     const std::vector<std::string>& export_list) {
  for (std::size_t i = 0; i < vehicles.size(); ++i) {
    OutFile out(target_folder / fmt::format("vehicle_{}.tsv", i));
    std::string text;
    for (const std::string& value : export_list) {
      // When "acqdata" is the only value requested, the vehicle's file is still made but stays
      // empty.
      if (value == "acqdata") continue;
      text += value;
      text += '\t';
      text += get_vehicle_column(*vehicles[i], value).value_or("*ERROR*");
      text += '\n';
    }
    out.write(text);
    out.close();
  }
}

void export_non_acqdata_values(const tvo::Event& event, const std::filesystem::path& target_folder,
                               const std::vector<std::string>& export_list) {
  export_vehicles(event.weighed_vehicles, target_folder, export_list);
}

// ---- Channels ---------------------------------------------------------------------------------------

void export_acqdata_values(const tvo::ObjectVector<tvo::ACQ_Analogue_Data>& a,
                           const std::filesystem::path& folder, const std::string& filename,
                           const Confs* confs, bool shortname) {
  // Looser than plain_file_name: a backslash or a colon passes. The length 2 keeps the NUL in the
  // searched set, and the message shows each NUL as \x00, so it stays readable.
  if (filename.empty() || filename == "." || filename == ".." ||
      filename.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    throw tvo::ValueError(
        fmt::format("'{}' is not a file name", fmt::join(split_at(filename, '\0'), "\\x00")));
  OutFile out(folder / filename);

  std::optional<ChannelNames> names;
  // This runs even with shortname set, so a missing configuration ends the export although its
  // names would not be used.
  if (confs != nullptr && !confs->empty()) names = channel_names(*confs);

  std::vector<const tvo::FloatVector*> kept;
  std::string title;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const tvo::ACQ_Analogue_Data* channel = a[i].get();
    // Skipped channels get neither title nor column, which keeps titles and kept in step; an empty
    // one would also cut the row count to 0. They still count in i, so the others keep their own
    // position.
    if (channel == nullptr || channel->data.empty()) continue;
    kept.push_back(&channel->data);
    if (shortname)
      title += tvo::latin1_to_utf8(channel->shortdescription);
    else if (names)
      title += names->title(tvo::integer_text(i + 1));
    else
      title += tvo::integer_text(i);
    // The configurations number channels from 1, plain positions from 0: the channel at i = 2 is
    // looked up as "3" but otherwise titled "2". Each title is followed by a tab, the last one
    // too.
    title += '\t';
  }
  title += '\n';
  out.write(title);
  write_samples(out, kept);
  out.close();
}

}  // namespace telvo_ec
