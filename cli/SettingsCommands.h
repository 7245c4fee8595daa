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
    bool json = false;   // standard output holds one JSON object (SendJson) instead of lines
};

// `zelmor settings send FILE`: reads the printer's settings, then sends, in the window's order,
// every offered setting whose value in FILE differs from the printer's. A file with a line that
// is no setting line, a change the window does not offer, or a value outside the setting's
// limits or list is refused as a whole: nothing is sent.
//
// With `json`, standard output holds one JSON object whatever the outcome, for programs that
// set printers (configuration-management modules); messages stay on standard error:
//   {"ok": true, "exit_status": 0, "exit_cause": "done", "message": "...", "dry_run": false,
//    "settings": [{"number": 281, "name": "...", "printer": 10, "wanted": 12, "changed": true}],
//    "refused": [{"line": 3, "text": "281,99999", "fault": "outside-limits", "reason": "..."}],
//    "sent": [{"number": 281, "value": 12}], "commit": true, "committed": true}
// `settings` lists each setting of FILE that the printer reported (its first line), with wire
// values; `sent` the lines handed to the printer (with `dry_run`, those that would be), in the
// order they went; `committed` whether the commit line went out.
[[nodiscard]] int RunSettingsSend(const CommandContext& context, const PrinterOptions& options,
                                  const SendOptions& send);

// `zelmor settings write`: the commit line, which makes the printer store its settings.
[[nodiscard]] int RunSettingsWrite(const CommandContext& context, const PrinterOptions& options);

} // namespace zelmor::cli
