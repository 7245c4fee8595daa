#pragma once

#include "cli/CommandContext.h"
#include "cli/ConnectionOptions.h"

#include <string>

namespace zelmor::cli {

// What every printer command takes besides its own arguments.
struct PrinterOptions {
    ConnectionOptions connection;
    std::string traceFile; // empty: no trace
    // The command's input files (the settings file, a listing, an image), which no output of
    // the command may replace.
    std::vector<std::string> inputFiles;
};

// `zelmor settings receive [-o FILE]`: the printer's settings, one line "NNN,VVVVV" (the wire
// value) per setting in number order, the name and shown value of an offered one as a comment.
[[nodiscard]] int RunSettingsReceive(const CommandContext& context, const PrinterOptions& options,
                                     const std::string& outputPath);

struct SendOptions {
    std::string file;
    bool commit = false; // send the commit line afterwards
    bool dryRun = false; // print the lines, send nothing
};

// `zelmor settings send FILE`: reads the printer's settings, then sends, in the window's order,
// every offered setting whose value in FILE differs from the printer's. A file with a line that
// is no setting line, a change the window does not offer, or a value outside the setting's
// limits or list is refused as a whole: nothing is sent.
[[nodiscard]] int RunSettingsSend(const CommandContext& context, const PrinterOptions& options,
                                  const SendOptions& send);

// `zelmor settings write`: the commit line, which makes the printer store its settings.
[[nodiscard]] int RunSettingsWrite(const CommandContext& context, const PrinterOptions& options);

} // namespace zelmor::cli
