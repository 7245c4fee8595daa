#pragma once

#include "cli/CommandContext.h"
#include "cli/SettingsCommands.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor::cli {

// How a printer command runs on the ports it was given.
struct PortRunOptions {
    std::vector<std::string> ports; // as given with -p and --ports; empty: the settings file's
    std::string reportPath;         // --report FILE; empty: no report
    bool terminal = false;          // standard output is a terminal: one row per port, redrawn
    std::size_t columns = 0;        // the terminal's width; 0: unknown
    bool listing = false;           // the command's standard output is data, not messages
    bool portFiles = false;         // each port writes a file named after its tag ({port})
    // Called by the runner's own thread at a named point; a test hands one in to stop it there
    // or to throw. "started": one more port's thread runs.
    std::function<void(std::string_view point)> pause = {};
};

// Where one port's work runs.
struct PortPlace {
    std::string tag;       // the port in a file name: "COM3", or a device path without "/dev/"
                           // and with "_" for "/"
    bool together = false; // beside other ports: the runner shows progress and messages
};

// One port's work: the command as it runs alone, with its port's context and options.
using PortWork = std::function<int(const CommandContext&, const PrinterOptions&, const PortPlace&)>;

// Runs `work` on every port at once, each on a thread of its own with its own link, report
// queue and output; nothing is shared but what `work` reads. A port that fails ends only its own
// work; an interrupt of `context.reports` reaches every port. Messages and progress lines carry
// their port's name; at the end comes a table of the ports, and the report file if asked for.
// With one port the command runs as it does alone: same output, same exit status.
//
// The settings file is read once for all ports (the context's read): the check that no device
// is given twice and the devices the ports open come from the same read. Every port's thread
// is stopped and joined before the runner returns, however it returns: a fault of the runner's
// own (no thread to be had) interrupts the ports that run and fails the command.
//
// The exit status: 0 when every port succeeded, 2 for a usage error before any port started,
// else the highest status of a port that failed (1, or the status of an interruption).
[[nodiscard]] int RunOnPorts(const CommandContext& context, const PrinterOptions& options,
                             const PortRunOptions& run, const PortWork& work);

// The port as it stands in a file name (see PortPlace::tag).
[[nodiscard]] std::string PortFileTag(const std::string& port);

// The tags of the ports a command runs on (`ports` as given, none: the settings file's port), so
// that each port's file of a {port} pattern is checked before anything starts. A port that does
// not resolve has none: the command fails on it before any file is made.
[[nodiscard]] std::vector<std::string> PortFileTags(const std::vector<std::string>& ports,
                                                    const profile::ProfileFile& settings);

} // namespace zelmor::cli
