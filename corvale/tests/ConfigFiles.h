#pragma once

#include "Config.h"

#include <map>
#include <string>

// The values of a first run that are not "0" (the directories aside), as the driver's defaults give them.
inline std::map<std::string, std::string> FirstRunValues() {
    return {{"qbsp_threads", "124"},
            {"light_threads", "124"},
            {"vis_threads", "124"},
            {"level", "4"},
            {"project_path", "."},
            {"tog_v", "1"},
            {"tog_w", "1"},
            {"tog_x", "1"},
            {"redirect_file", "corvale.log"},
            {"wad_file", "No Wad2 file specified"}};
}

// A corvale.cfg with every key in the order of the file, CR LF line ends: each value as Values gives
// it, "0" for a key it leaves out.
inline std::string ConfigFileText(const std::map<std::string, std::string>& Values) {
    std::string text;
    for (const ConfigKey& key : kConfigKeys) {
        const auto value = Values.find(key.Key);
        text += std::string(key.Key) + "\r\n" + (value == Values.end() ? "0" : value->second) + "\r\n";
    }
    return text;
}

// Values with Changes put over them.
inline std::map<std::string, std::string> With(std::map<std::string, std::string> Values,
                                               const std::map<std::string, std::string>& Changes) {
    for (const auto& [key, value] : Changes)
        Values[key] = value;
    return Values;
}
