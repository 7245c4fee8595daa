// zelmor: the maintenance tool's functions from the command line, over the same core classes as
// the window.

#include "cli/CommandLine.h"
#include "cli/InterruptWatch.h"
#include "cli/ReportQueue.h"
#include "platform/comm/UdevDeviceSource.h"

#include <csignal>
#include <filesystem>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    zelmor::cli::ReportQueue reports;
    // Before any other thread exists, so that the link's worker inherits the blocked signals.
    const zelmor::cli::InterruptWatch interrupts(
        [&reports](int signal) { reports.Interrupt(signal); });

    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string executableDir = error ? std::string(".") : executable.parent_path().string();
    return zelmor::cli::RunCommandLine(argc, argv, executableDir, reports, [] {
        return zelmor::comm::DeviceCatalogue::FromSource(zelmor::comm::UdevDeviceSource());
    });
}
