#pragma once

#include "cli/CommandContext.h"
#include "cli/ConnectionOptions.h"

#include <string>

namespace zelmor::cli {

class PrinterSession;

// What every printer command takes besides its own arguments.
struct PrinterOptions {
    ConnectionOptions connection;
    std::string traceFile; // empty: no trace
};

// `zelmor settings write`: the commit line, which makes the printer store its settings.
[[nodiscard]] int RunSettingsWrite(const CommandContext& context, const PrinterOptions& options);

} // namespace zelmor::cli
