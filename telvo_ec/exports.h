#pragma once
// The converter's exports: configurations as INI files, vehicles and channels as TSV files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/config_store.h"
#include "tvo/mdm.h"
#include "tvo/values.h"

namespace tvo {
class Event;
class ACQ_Analogue_Data;
}  // namespace tvo

namespace telvo_ec {

// Converted configurations: configuration name to INI configuration, in the event's order.
using Confs = tvo::OrderedMap<std::string, platform::ConfigStore>;

platform::ConfigStore convert_conf(const std::string& data);
Confs get_confs(const tvo::Event& event);
// The name of the configuration whose name begins with partial, or none; logs when none or several match.
std::optional<std::string> get_conf_key(const Confs& confs, const std::string& partial);
void export_confs(const Confs& confs, const std::filesystem::path& target_folder);

void export_acqdata_values(const tvo::ObjectVector<tvo::ACQ_Analogue_Data>& a, const std::filesystem::path& folder,
                           const std::string& filename, const Confs* confs = nullptr, bool shortname = false);
void export_non_acqdata_values(const tvo::Event& event, const std::filesystem::path& target_folder,
                               const std::vector<std::string>& export_list);

}  // namespace telvo_ec
