#pragma once
// The converter's exports: configurations as INI files, vehicles and channels as TSV files.
//
// Texts of records are ISO-8859-1; every file, file name and log line written here is UTF-8. Missing
// configurations, sections and options throw tvo::KeyError (the missing-key kind the run loop catches per
// file); everything else that fails is of another kind.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config_store.h"
#include "tvo/mdm.h"
#include "tvo/values.h"

namespace tvo {
class Event;
class ACQ_Analogue_Data;
class Conf;
class Vehicle;
}  // namespace tvo

namespace telvo_ec {

// Converted configurations: configuration name to INI configuration, in the event's order.
using Confs = tvo::OrderedMap<std::string, platform::ConfigStore>;

// One configuration text: lines split at every line feed, each at its first two equals signs into
// section, option and value, nothing trimmed. tvo::ValueError for a line with fewer than two equals signs
// (an empty line too); the store's own refusals (section "DEFAULT", a stray "%") pass through.
platform::ConfigStore convert_conf(const std::string& data);
// The event's configurations converted, in the order of its conf map; the first failure ends it.
Confs get_confs(const tvo::Event& event);
Confs get_confs(const tvo::ObjectMap<std::string, tvo::Conf>& conf);
// The name of the configuration whose name begins with partial, or none; logs when none or several match.
std::optional<std::string> get_conf_key(const Confs& confs, const std::string& partial);
// The configuration of that name. tvo::KeyError when there is none: the message is None for no name,
// else the quoted name.
const platform::ConfigStore& conf_at(const Confs& confs, const std::optional<std::string>& name);
// Writes each configuration to "<target_folder>/confs/<name>.conf". The folder "confs" is made when
// missing, target_folder is not. A name that is not a plain file name is refused (tvo::ValueError) before
// its file is made.
void export_confs(const Confs& confs, const std::filesystem::path& target_folder);

// A name from a record (Latin-1) as a file name in the export folder: the name in UTF-8 followed by
// suffix. tvo::ValueError when that is not a plain file name: the name holds "/", "\", ":" or a NUL, or
// the whole is empty, "." or "..". The run loop makes a diagnostic acquisition's file name with this and
// ".tsv".
std::string plain_file_name(std::string_view name, std::string_view suffix);

// Writes the channels with samples as "<folder>/<filename>" (filename a UTF-8 file name, not a path:
// tvo::ValueError otherwise), one column each under a title line. Titles: the short descriptions with
// shortname; else, when confs holds configurations, the channel's parts from the weigh, vehicle and speed
// configurations; else the channel's position. The file is made before the configurations are looked
// up, so a missing key leaves it empty.
void export_acqdata_values(const tvo::ObjectVector<tvo::ACQ_Analogue_Data>& a,
                           const std::filesystem::path& folder, const std::string& filename,
                           const Confs* confs = nullptr, bool shortname = false);

// The column text of one value of a vehicle (UTF-8, cells joined by TAB), or none after a warning when the
// vehicle has no such value.
std::optional<std::string> get_vehicle_column(const tvo::Vehicle& vehicle, const std::string& value);
// Writes "vehicle_<i>.tsv" per weighed vehicle: a line "name TAB column" per requested value but
// "acqdata", "*ERROR*" for a value the vehicle lacks.
void export_non_acqdata_values(const tvo::Event& event, const std::filesystem::path& target_folder,
                               const std::vector<std::string>& export_list);
void export_vehicles(const tvo::ObjectVector<tvo::Vehicle>& vehicles,
                     const std::filesystem::path& target_folder, const std::vector<std::string>& export_list);

}  // namespace telvo_ec
