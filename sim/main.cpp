// zelmor-printer-sim: the virtual printer on a pseudo-terminal. The first line of standard output
// is the device to open; standard error logs what the printer reads and answers.

#include "sim/PrinterEngine.h"
#include "sim/PtyHost.h"
#include "sim/SimOptions.h"
#include "zelmor/Version.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace {

// Set once, before the handlers are installed. The value -1 tells the handler there is nowhere to
// write.
volatile std::sig_atomic_t g_stopDescriptor = -1;

// The handler only writes one byte to the host's stop descriptor, which is a call allowed inside a
// signal handler, so whatever waits on that descriptor is woken. The result is discarded because a
// handler has no way to report it.
void OnStopSignal(int) {
    if (g_stopDescriptor >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(g_stopDescriptor, &wake, 1);
    }
}

// SIGINT, SIGTERM and SIGHUP share the same handler with no flags set. SIGPIPE is ignored, so a
// write to a closed line returns an error instead of ending the process.
void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

// A whole number from `lowest` to `highest`, written in decimal digits only: no sign, no
// fraction, nothing the option's type would quietly wrap or cut.
CLI::Validator WholeNumber(std::uint64_t lowest, std::uint64_t highest) {
    // The range text is built once and serves both as the validator's description and inside its
    // error message.
    const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
    return CLI::Validator(
        [lowest, highest, range](std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            // On its own, from_chars would take 12 from 12abc. The digit check and stop == end
            // reject that, and they also reject signs, spaces and empty text. A value above 2^64-1
            // fails with result_out_of_range.
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            const bool digits =
                !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            // Example for 1 to 4294967295: the inputs 0, -3, 1.5 and 4294967296 are refused, and 7
            // is taken.
            if (!digits || stop != end || error != std::errc() || value < lowest ||
                value > highest) {
                return "\"" + text + "\" is not a whole number from " + range;
            }
            // CLI11 treats an empty returned string as valid input.
            return {};
        },
        range);
}

// What a user of the virtual printer needs beyond the list of options.
constexpr const char* kHelpFooter = R"(
The printer answers as the real one does:
  "0,0" CR LF       every setting as a line "NNN,VVVVV" CR LF, then "999,00000" CR LF
  "NNN,VVVVV" CR LF sets setting NNN (no answer); "999,00000" CR LF stores the settings
  "1" CR LF         starts the firmware receiver
A line is read up to LF, a CR before it is not part of the line; lines longer than 256
characters are ignored.

The firmware receiver takes XMODEM blocks of 128 bytes with the 8-bit sum. It sends NAK at
once and every 3 s, at most 10 times, until a block starts; a block whose next byte is 1 s
late is refused with NAK; 10 bad tries of a block in a row cancel (CAN CAN); 10 s without a
valid block ends the transfer (anything else the host sends meanwhile is ignored and does not
keep it alive). EOT is acknowledged and ends the transfer; then the printer reads lines again.

--state FILE holds every setting as a line "NNN,VVVVV" (number and value in decimal); it is
read at start (a missing file gives the start values, lines that are no setting are skipped)
and replaced at every "999,00000".
--firmware-out FILE is replaced by the image (its padding included) of every transfer that
ends with EOT.
--stray sends the bytes 00 3F FF before the receiver's first NAK and before the ACK of every
accepted block, and after the last line of every settings answer.
--nak-all refuses every try of every block with NAK and never cancels, so only the sender's
own limit (or its user) ends the transfer.
--garbage-line follows the line of setting 281 in every settings answer with the line
"281,0" ESC "0099" CR LF: a line with a foreign byte, which must not change setting 281.
--silent reads, logs and applies everything (settings lines and "999,00000" still change and
store the settings, a transfer still runs) but sends nothing.
--hangup-after N closes the line once N bytes have been sent, and the program then ends.
--line-rate BPS carries 10 bits a byte both ways (9600 carries 960 bytes a second); while
4096 bytes of answers wait to go out the printer reads nothing more, as a real one whose send
buffer is full.
--serial SPEED,DATA,PARITY,STOP gives the printer line settings of its own. It reads the
settings the host set on its end of the pseudo-terminal; while they differ, what it reads is
not understood (a line being read is dropped) and what it sends reaches the host as --mismatch
says: nothing at all, or noise (garbage bytes and pieces such as "0,0" or "12,345" that never
make a settings line). A pseudo-terminal always carries 8 data bits without parity: the speed
and the stop bits are what a host can match there.
)";

} // namespace

int main(int argc, char** argv) {
    zelmor::sim::SimOptions options;
    std::string linkPath;
    CLI::App app{"Virtual thermal receipt printer on a pseudo-terminal. Prints the device path as "
                 "the first line of standard output, logs the traffic on standard error and runs "
                 "until SIGINT or SIGTERM.",
                 "zelmor-printer-sim"};
    // --version throws inside parse; app.exit prints the version and returns 0, so the catch below
    // ends with status 0.
    app.set_version_flag("--version", std::string("zelmor-printer-sim ") + zelmor::kVersion,
                         "Show the version and end");
    app.add_option("--link", linkPath, "Make a symlink to the device at PATH (removed at the end)")
        ->option_text("PATH");
    app.add_option("--state", options.stateFile,
                   "Keep committed settings in FILE and start from it")
        ->option_text("FILE");
    app.add_option("--firmware-out", options.firmwareOut,
                   "Store each received firmware image in FILE (padding included)")
        ->option_text("FILE");
    // The block options are optional<uint32_t>, so their checks stop at that type's maximum before
    // CLI11 converts the text.
    constexpr std::uint64_t kMaxBlock = std::numeric_limits<std::uint32_t>::max();
    app.add_option("--nak-block", options.nakBlock,
                   "Answer the first try of block N (counted from 1) with NAK")
        ->option_text("N")
        ->check(WholeNumber(1, kMaxBlock));
    app.add_option("--cancel-block", options.cancelBlock,
                   "Answer block N (counted from 1) with CAN CAN and end the transfer")
        ->option_text("N")
        ->check(WholeNumber(1, kMaxBlock));
    app.add_flag("--nak-all", options.nakAll,
                 "Answer every try of every block with NAK, and never cancel");
    app.add_flag("--silent", options.silent,
                 "Read and apply everything, answer nothing (settings are still stored)");
    app.add_flag("--stray", options.stray,
                 "Send the bytes 00 3F FF before the first NAK, before each block's ACK and "
                 "after each settings answer");
    app.add_flag("--fragment", options.fragment,
                 "Write each answer line in pieces of 5 bytes, 10 ms apart");
    app.add_flag("--long-line", options.longLine,
                 "Answer a settings request with 300 bytes without a line end");
    app.add_flag("--garbage-line", options.garbageLine,
                 "Add a line with a foreign byte to every settings answer, after setting 281");
    app.add_option("--hangup-after", options.hangupAfter,
                   "Close the pseudo-terminal once N bytes have been sent, and end")
        ->option_text("N")
        ->check(WholeNumber(0, std::numeric_limits<std::uint64_t>::max()));
    app.add_option("--line-rate", options.lineRateBps,
                   "Pace sending and reading at BPS bits per second (10 bits a byte)")
        ->option_text("BPS")
        ->check(WholeNumber(1, std::numeric_limits<std::uint32_t>::max()));
    std::string serialText;
    app.add_option("--serial", serialText,
                   "The printer's own line settings SPEED,DATA,PARITY,STOP (19200,8,E,1); while "
                   "the host's differ it understands nothing (paced at SPEED unless --line-rate)")
        ->option_text("SETTINGS")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // The text is only checked here. It is parsed again after parse to fill
                // options.serial.
                return zelmor::comm::ParseLineFormat(text)
                           ? std::string()
                           : "\"" + text + "\" is no SPEED,DATA,PARITY,STOP such as 19200,8,E,1";
            },
            "SETTINGS", "line settings"));
    // IsMember lets only these two words through; nothing is the default when the option is
    // absent.
    std::string mismatchText = "nothing";
    app.add_option("--mismatch", mismatchText,
                   "What the host reads while its line settings differ from --serial: nothing "
                   "(default) or noise (bytes that are no settings answer)")
        ->option_text("nothing|noise")
        ->check(CLI::IsMember({"nothing", "noise"}));
    app.footer(kHelpFooter);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11's own codes (109 for an unknown option) are no exit status a script expects:
        // help is success, every wrong command line is a usage error.
        return app.exit(error) == 0 ? 0 : 2;
    }
    // serialText is empty unless --serial was given, and the validator has already accepted it.
    // Without --line-rate the line is paced at the serial speed: 19200,8,E,1 gives 19200 bps,
    // while an explicit --line-rate takes precedence.
    if (!serialText.empty()) {
        options.serial = zelmor::comm::ParseLineFormat(serialText);
        if (options.lineRateBps == 0 && options.serial) {
            options.lineRateBps = options.serial->baud;
        }
    }
    // Since only two words can get this far, any text other than noise means nothing.
    options.mismatchAnswer = mismatchText == "noise" ? zelmor::sim::MismatchAnswer::Noise
                                                     : zelmor::sim::MismatchAnswer::Nothing;

    const auto started = std::chrono::steady_clock::now();
    // Each line carries the seconds since start to three decimals in a nine-character field, so
    // 1.5 s prints as [    1.500]. %.*s is used because a string_view need not end in a null byte.
    const auto log = [started](std::string_view text) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "[%9.3f] %.*s\n", seconds, static_cast<int>(text.size()), text.data());
    };

    // The engine loads the state file before the host opens the pseudo-terminal, so loading has
    // finished before any byte can arrive.
    zelmor::sim::PrinterEngine engine(options, log);
    [[maybe_unused]] const auto loaded = engine.LoadState(); // every outcome is logged
    zelmor::sim::PtyHost host(engine, log);
    // The descriptor is published before the handlers are installed, so a signal that reaches
    // OnStopSignal always finds one to write to.
    g_stopDescriptor = host.StopDescriptor();
    InstallSignalHandlers();

    // A failed open ends with status 1 before anything is written to standard output.
    if (host.Open(linkPath) != zelmor::sim::HostResult::Ready) {
        return 1;
    }
    // The device path is the first line of standard output; endl flushes it so a script reading a
    // pipe gets it at once.
    std::cout << host.DevicePath() << std::endl;

    // A stop by signal or a hang-up counts as success, and any other result returns status 1.
    switch (host.Run()) {
    case zelmor::sim::HostResult::Stopped:
    case zelmor::sim::HostResult::HungUp:
        return 0;
    default:
        return 1;
    }
}
