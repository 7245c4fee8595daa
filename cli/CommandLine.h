#pragma once

#include "cli/PortsCommand.h"
#include "cli/ReportQueue.h"

#include <functional>
#include <iostream>
#include <string>

namespace zelmor::cli {

// Parses the command line of `zelmor` and runs the command: the exit status (0 done, 1 failed,
// 2 usage error). `executableDir` holds the default settings file; `reports` is the queue that
// the printer commands' links report into and that the interrupt reaches; `listDevices` finds
// the serial and parallel devices of the system for `zelmor ports`.
[[nodiscard]] int RunCommandLine(int argc, char** argv, const std::string& executableDir,
                                 ReportQueue& reports,
                                 const std::function<comm::DeviceCatalogue()>& listDevices,
                                 std::ostream& out = std::cout, std::ostream& err = std::cerr);

} // namespace zelmor::cli
