#pragma once

#include "cli/CommandContext.h"
#include "platform/profile/SettingsLocation.h"

#include <string>
#include <vector>

namespace zelmor::cli {

struct FindOptions {
    // Ports as given (-p, --ports): COM names or device paths; empty: COM1..COM8, the settings
    // file's port first.
    std::vector<std::string> ports;
    bool all = false;  // every port, a printer on each; else stop at the first found
    bool json = false; // the tries and the result as one JSON object on standard output
    bool save = false; // write the found port and line settings into section InitialConnect
    int waitMs = 300;  // how long a printer may take to begin its answer
    profile::SettingsLocation location; // the settings file --save writes
};

// `zelmor find`: finds the port and line settings a printer answers on, sending nothing but
// the settings request. Every try is told on standard error as it ends; the found port and
// settings go to standard output. 0 found, 1 none found, 128 + signal when interrupted (the
// port's line settings put back).
[[nodiscard]] int RunFind(const CommandContext& context, const FindOptions& options);

} // namespace zelmor::cli
