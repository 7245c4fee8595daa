#pragma once

#include "cli/CommandContext.h"
#include "cli/SettingsCommands.h"

#include <string>

namespace zelmor::cli {

struct FirmwareOptions {
    std::string image;
    // Unattended use needs an end: the window waits for ever, its user has Stop.
    double replyTimeoutSeconds = 60; // without any report of the link
    unsigned retries = 10;           // NAKs of one block that are answered by sending it again
    bool progressBar = false;        // a bar redrawn in place (standard output is a terminal)
    bool showProgress = true; // false: whoever runs several loads at once shows them together
};

// `zelmor firmware load IMAGE`: the firmware page's transfer, with its progress, ending with a
// failure after the reply time-out, after one block was refused more than `retries` times, or
// on Ctrl-C.
[[nodiscard]] int RunFirmwareLoad(const CommandContext& context, const PrinterOptions& options,
                                  const FirmwareOptions& firmware);

} // namespace zelmor::cli
