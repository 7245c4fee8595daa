// zelmor-printer-sim: the virtual printer on a pseudo-terminal. The first line of standard output
// is the device to open; standard error logs what the printer reads and answers.

#include "sim/PrinterEngine.h"
#include "sim/PtyHost.h"
#include "sim/SimOptions.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stopDescriptor = -1;

void OnStopSignal(int) {
    if (g_stopDescriptor >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(g_stopDescriptor, &wake, 1);
    }
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char** argv) {
    zelmor::sim::SimOptions options;
    std::string linkPath;
    CLI::App app{"Virtual thermal receipt printer on a pseudo-terminal. Prints the device path as "
                 "the first line of standard output, logs the traffic on standard error and runs "
                 "until SIGINT or SIGTERM.",
                 "zelmor-printer-sim"};
    app.add_option("--link", linkPath, "Make a symlink to the device at PATH (removed at the end)")
        ->option_text("PATH");
    app.add_option("--state", options.stateFile,
                   "Keep committed settings in FILE and start from it")
        ->option_text("FILE");
    app.add_option("--firmware-out", options.firmwareOut,
                   "Store each received firmware image in FILE (padding included)")
        ->option_text("FILE");
    app.add_option("--nak-block", options.nakBlock, "Answer the first try of block N with NAK")
        ->option_text("N")
        ->check(CLI::PositiveNumber);
    app.add_option("--cancel-block", options.cancelBlock, "Answer block N with CAN CAN")
        ->option_text("N")
        ->check(CLI::PositiveNumber);
    app.add_flag("--silent", options.silent, "Read everything, answer nothing");
    app.add_flag("--stray", options.stray,
                 "Send stray bytes before the first NAK and before each block's answer");
    app.add_flag("--fragment", options.fragment,
                 "Write each answer line in pieces of 5 bytes, 10 ms apart");
    app.add_flag("--long-line", options.longLine,
                 "Answer a settings request with 300 bytes without a line end");
    app.add_option("--hangup-after", options.hangupAfter,
                   "Close the pseudo-terminal once N bytes have been sent")
        ->option_text("N");
    app.add_option("--line-rate", options.lineRateBps,
                   "Pace sending and reading at BPS bits per second (10 bits a byte)")
        ->option_text("BPS")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    const auto started = std::chrono::steady_clock::now();
    const auto log = [started](std::string_view text) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "[%9.3f] %.*s\n", seconds, static_cast<int>(text.size()), text.data());
    };

    zelmor::sim::PrinterEngine engine(options, log);
    [[maybe_unused]] const auto loaded = engine.LoadState(); // every outcome is logged
    zelmor::sim::PtyHost host(engine, log);
    g_stopDescriptor = host.StopDescriptor();
    InstallSignalHandlers();

    if (host.Open(linkPath) != zelmor::sim::HostResult::Ready) {
        return 1;
    }
    std::cout << host.DevicePath() << std::endl;

    switch (host.Run()) {
    case zelmor::sim::HostResult::Stopped:
    case zelmor::sim::HostResult::HungUp:
        return 0;
    default:
        return 1;
    }
}
