/*
 * Builds the zelmor command line with CLI11 and runs the command it names. Three setup classes
 * register the port, printer and ROM subcommands on one app; their callbacks, run during the
 * parse, only store in CommandShared the function that will do the work, while the options write
 * straight into CommandShared's fields. RunCommandLine first drops a "--" that stands before the
 * command, parses, and turns a word that names no command into its own message. It then checks the
 * settings file and every file argument before any is opened, builds the CommandContext and calls
 * the stored function. Last, it adjusts the exit status for output that was never written and for
 * an interrupt.
 */
#include "cli/CommandLine.h"

#include "cli/CommandContext.h"
#include "cli/ConnectionOptions.h"
#include "cli/FileArguments.h"
#include "cli/FindCommand.h"
#include "cli/FirmwareCommand.h"
#include "cli/PortRunner.h"
#include "cli/PortsCommand.h"
#include "cli/RomCommands.h"
#include "cli/SettingsCommands.h"
#include "platform/comm/DeviceCatalogue.h"
#include "platform/files/FileAccess.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/ProfileSection.h"
#include "platform/profile/SettingsLocation.h"
#include "romtools/HexField.h"
#include "zelmor/Version.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelmor::cli {
namespace {

// A day: a printer silent for longer is not coming back.
constexpr double kMaxReplyTimeout = 86400;

// Up to eight hex digits, as the pages take addresses; "0x" may lead, and unlike a page's empty
// field an empty option is no address.
std::optional<std::uint32_t> HexAddress(std::string_view text) {
    // The prefix goes before the digits reach ParseHexDigits with its limit of 8, so "0x12345678"
    // passes: the "0x" does not count as digits.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    // A bare "0x" leaves nothing behind, and that is refused here rather than read as 0.
    if (text.empty() || !ParseHexDigits(text, 8, value)) {
        return std::nullopt;
    }
    return value;
}

// In CLI11 an empty string from the check means the text passed. The text itself stays as typed;
// ParseHex turns it into a number later, in the command's callback.
CLI::Validator HexValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return HexAddress(text) ? std::string() : "up to eight hex digits: " + text;
        },
        "", "hex");
}

// Only for options that the validator has passed.
std::uint32_t ParseHex(const std::string& text) {
    // The 0 is only a fallback and is not reached for a value the validator passed. A default text
    // such as the "0" of --target is never validated, but it parses as 0 all the same.
    return HexAddress(text).value_or(0);
}

// An option that takes one of the names in `choices` (turned into its value). Anything else, a
// number among them, is refused in plain words: "must be srec, ihex or bin".
template <typename T = int>
CLI::Validator Choice(std::vector<std::pair<std::string, T>> choices) {
    // Builds the joined list for the error message and the short list for the help. For srec, ihex
    // and bin: i=0 gives "srec"; i=1, and 2≠3, adds ", ihex"; i=2, and 3==3, adds " or bin". names
    // is then "srec, ihex or bin" and shown is "srec|ihex|bin".
    std::string names;
    std::string shown;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].first;
        shown += (i == 0 ? "" : "|") + choices[i].first;
    }
    return CLI::Validator(
        [choices, names](std::string& text) -> std::string {
            // The typed text is compared only against the names, so the number of a choice ("1")
            // falls through to the error even though it is what the option finally holds.
            for (const auto& [name, code] : choices) {
                if (text == name) {
                    // This is a transform, so the option receives the integer of the enum or
                    // value, and CLI11 converts that into the bound variable. For example, "ihex"
                    // becomes "1".
                    text = std::to_string(static_cast<int>(code));
                    return {};
                }
            }
            return "must be " + names + ", not \"" + Printable(text) + "\"";
        },
        shown, "choice");
}

CLI::Validator PortValidator() {
    return CLI::Validator(
        [](std::string& text) {
            // When it succeeds, the option keeps NormalizedPort's spelling and not what was typed,
            // so every later use sees the one form.
            const std::optional<std::string> normalized = NormalizedPort(text);
            if (!normalized) {
                return "a port is COM1..COM8, LPT1..LPT3 or a device path: " + text;
            }
            text = *normalized;
            return std::string();
        },
        "", "port");
}

// How the parsed command runs, set by its callback.
using CommandRun = std::function<int(const CommandContext&)>;

// The ports a printer command runs on, and where their report goes.
struct PortArguments {
    // Each -p adds one entry here; allow_extra_args(false) keeps "-p A B" from taking B as a
    // second port.
    std::vector<std::string> ports;    // -p, once per port
    std::vector<std::string> portList; // --ports A,B,C
    std::string reportPath;

    // The -p ports come first, then the --ports list, and the order of each is kept. Duplicates
    // are not removed here.
    [[nodiscard]] std::vector<std::string> All() const {
        std::vector<std::string> all = ports;
        all.insert(all.end(), portList.begin(), portList.end());
        return all;
    }
    // Several ports, a report, or a trace named after its port: the port runner; else the
    // command alone, as it always ran.
    [[nodiscard]] bool Runner(const PrinterOptions& options) const {
        // For example, "-p COM1 --trace t.txt" gives false, and the command runs alone; "-p COM1
        // --trace trace-{port}.txt" gives true, as does a second port or any --report.
        return All().size() > 1 || !reportPath.empty() || HasPortField(options.traceFile);
    }
};

// Every option and positional that names a file, with what the command does with it: the
// one list from which the files of a command are resolved before it starts, and which
// --file-options shows.
class FileOptions {
public:
    // `late`: an output written after the printer was talked to. `perPort`: an output whose
    // name may hold {port}, one file per port.
    CLI::Option* Add(const CLI::App& command, CLI::Option* option, FileRole role, bool late = false,
                     bool perPort = false);

    // The files the parsed command was given, in the order of the list.
    [[nodiscard]] std::vector<FileArgument> Given() const;

    // One line a file option: the command, the option, "input", "output" or "in-place", and
    // for an output named per port a last column "{port}".
    [[nodiscard]] std::string Table() const;

private:
    // owner is the subcommand the option belongs to, so that Given counts only the options of the
    // command that was actually parsed, and Table can print the command path.
    struct Entry {
        const CLI::App* owner;
        CLI::Option* option;
        FileRole role;
        bool late;
        bool perPort;
    };
    // Kept in registration order; Given and Table both walk it in that order.
    std::vector<Entry> m_options;
};

// What the commands' setups share, filled in by the parse.
struct CommandShared {
    FileOptions files;
    PrinterOptions printer;
    PortArguments ports;
    CommandRun run;
    bool terminal = false;   // standard output is a terminal
    std::size_t columns = 0; // its width, 0 when unknown
};

// `zelmor ports` and `zelmor find`.
class PortCommandLine {
public:
    PortCommandLine(CLI::App& app, CommandShared& shared, const std::string& executableDir,
                    const std::string& iniPath,
                    const std::function<comm::DeviceCatalogue()>& listDevices);
    PortCommandLine(const PortCommandLine&) = delete;
    PortCommandLine& operator=(const PortCommandLine&) = delete;

private:
    bool m_portsJson = false;
    FindOptions m_find;
    std::vector<std::string> m_findPortList;
};

// `zelmor settings receive|send|write` and `zelmor firmware load`.
class PrinterCommandLine {
public:
    PrinterCommandLine(CLI::App& app, CommandShared& shared);
    PrinterCommandLine(const PrinterCommandLine&) = delete;
    PrinterCommandLine& operator=(const PrinterCommandLine&) = delete;

private:
    [[nodiscard]] PortRunOptions RunOptions(bool listing, bool portFiles = false) const;

    CommandShared& m_shared;
    std::string m_receiveOutput;
    SendOptions m_send;
    FirmwareOptions m_firmware;
};

// `zelmor rom convert|checksum`.
class RomCommandLine {
public:
    RomCommandLine(CLI::App& app, CommandShared& shared);
    RomCommandLine(const RomCommandLine&) = delete;
    RomCommandLine& operator=(const RomCommandLine&) = delete;

private:
    ConvertOptions m_convert;
    std::optional<std::string> m_convertBase;
    ChecksumOptions m_checksum;
    std::string m_startText;
    std::string m_endText;
    std::string m_targetText = "0";
    std::string m_atText;
};

CLI::Option* FileOptions::Add(const CLI::App& command, CLI::Option* option, FileRole role,
                              bool late, bool perPort) {
    // The option is returned so that the caller can keep chaining on it, as --write and --at do
    // with needs().
    m_options.push_back(Entry{&command, option, role, late, perPort});
    return option;
}

std::vector<FileArgument> FileOptions::Given() const {
    std::vector<FileArgument> given;
    for (const auto& [owner, option, role, late, perPort] : m_options) {
        // An option that was not given, or whose subcommand is not the parsed one, adds nothing.
        if (option->count() == 0 || !owner->parsed()) {
            continue;
        }
        // An option with several values gives one FileArgument per path, in the order they were
        // given. perPort is not carried into the FileArgument.
        for (const std::string& path : option->results()) {
            given.push_back(FileArgument{option->get_name(), path, role, late});
        }
    }
    return given;
}

std::string FileOptions::Table() const {
    std::string table;
    for (const auto& [owner, option, role, late, perPort] : m_options) {
        static_cast<void>(late);
        std::string command;
        // Climbs the parents but stops at the root app, which has no parent, so "zelmor" never
        // appears. checksum under rom gives "rom checksum", and the root's --ini gives an empty
        // first column.
        for (const CLI::App* app = owner; app != nullptr && app->get_parent() != nullptr;
             app = app->get_parent()) {
            command = app->get_name() + (command.empty() ? "" : " ") + command;
        }
        // The columns are separated by tabs: command, option name, role, and the port field only
        // for per-port outputs.
        table += command + "\t" + option->get_name() + "\t" +
                 (role == FileRole::Input    ? "input"
                  : role == FileRole::Output ? "output"
                                             : "in-place") +
                 (perPort ? "\t" + std::string(kPortField) : std::string()) + "\n";
    }
    return table;
}

// Adds the connection options, --trace and the ports' options to a command that talks to the
// printer.
void AddPrinterOptions(CLI::App& command, CommandShared& shared) {
    // These are references into the shared struct, so the values the parse finds land where the
    // run function reads them. Each printer subcommand binds the same fields, and only one
    // subcommand is parsed in a run.
    PortArguments& ports = shared.ports;
    FileOptions& files = shared.files;
    ConnectionOptions& c = shared.printer.connection;
    command
        .add_option("-p,--port", ports.ports,
                    "COM1..COM8 or LPT1..LPT3 (mapped by section [PortDevices] of the settings "
                    "file), or a device path; give it again for more printers at once")
        ->option_text("PORT")
        ->allow_extra_args(false)
        ->check(PortValidator());
    // delimiter(',') splits "COM1,COM2" into two values, and the PortValidator checks and
    // normalizes each of them.
    command
        .add_option("--ports", ports.portList,
                    "Several ports at once, separated by commas; each gets its own link")
        ->option_text("PORT,PORT,...")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->check(PortValidator());
    // --report is one output for all ports (not per port) and is written late, after the printer
    // was talked to.
    files.Add(
        command,
        command
            .add_option("--report", ports.reportPath,
                        "Write how each port ended to FILE as JSON (port, device, ok, message, "
                        "exit_cause, exit_status, bytes, seconds, naks)")
            ->option_text("FILE"),
        FileRole::Output, true);
    // CLI::IsMember needs a container, so the fixed speed table is copied into a vector.
    std::vector<int> speeds(std::begin(comm::kLineFormatSpeeds), std::end(comm::kLineFormatSpeeds));
    command
        .add_option("--baud", c.baud,
                    "Line speed in bits per second (default: the settings file's)")
        ->option_text("BPS")
        ->check(CLI::IsMember(speeds));
    command
        .add_option("--data-bits", c.dataBits, "Data bits: 7 or 8 (default: the settings file's)")
        ->option_text("7|8")
        ->check(CLI::IsMember({7, 8}));
    // The Choice transform hands CLI11 the enum's integer, which CLI11 then converts into
    // c.parity. The same is done for --flow below.
    command.add_option("--parity", c.parity, "Parity (default: the settings file's)")
        ->option_text("none|even|odd")
        ->transform(Choice<LineParity>(
            {{"none", LineParity::None}, {"even", LineParity::Even}, {"odd", LineParity::Odd}}));
    command
        .add_option("--stop-bits", c.stopBits, "Stop bits: 1 or 2 (default: the settings file's)")
        ->option_text("1|2")
        ->check(CLI::IsMember({1, 2}));
    command.add_option("--flow", c.busyControl, "Flow control (default: the settings file's)")
        ->option_text("none|dtr-dsr|xon-xoff")
        ->transform(Choice<FlowControl>({{"none", FlowControl::None},
                                         {"dtr-dsr", FlowControl::DtrDsr},
                                         {"xon-xoff", FlowControl::XonXoff}}));
    // The trace is late and per port: with several ports, each port gets the file named with its
    // own tag.
    files.Add(command,
              command
                  .add_option("--trace", shared.printer.traceFile,
                              "Write the trace output (the bytes of lines and frames) to FILE; "
                              "with several ports FILE names each port's file with {port}, as "
                              "in trace-{port}.txt")
                  ->option_text("FILE"),
              FileRole::Output, true, true);
}

PortCommandLine::PortCommandLine(CLI::App& app, CommandShared& shared,
                                 const std::string& executableDir, const std::string& iniPath,
                                 const std::function<comm::DeviceCatalogue()>& listDevices) {
    CLI::App* ports = app.add_subcommand(
        "ports", "List COM1..COM8 and LPT1..LPT3 with their devices and whether each opens, "
                 "then the other serial and parallel devices found, each under the name to put "
                 "in section [PortDevices]");
    ports->add_flag("--json", m_portsJson, "Print the same as one JSON object");

    CLI::App* find = app.add_subcommand(
        "find", "Find the port and line settings the printer answers on: each serial port that "
                "opens is tried at the settings file's line settings, then at each speed from "
                "38400 down, 8 data bits without parity first. Only the settings request is "
                "sent, which changes nothing in the printer");
    // -p and --ports of find go into separate vectors; the run function joins them, -p ports
    // first.
    find->add_option("-p,--port", m_find.ports,
                     "Search only PORT (COM1..COM8 or a device path); give it again for more")
        ->option_text("PORT")
        ->allow_extra_args(false)
        ->check(PortValidator());
    find->add_option("--ports", m_findPortList, "Search only these ports, in this order")
        ->option_text("PORT,PORT,...")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->check(PortValidator());
    find->add_flag("--all", m_find.all,
                   "Search every port and list every printer, not only the first found");
    find->add_flag("--json", m_find.json,
                   "Print the printers found and every try as one JSON object");
    find->add_flag("--save", m_find.save,
                   "Write the port and line settings found into section [InitialConnect] of "
                   "the settings file (only the keys that change)");
    // Values outside 10 to 10000 milliseconds are refused during the parse.
    find->add_option("--wait", m_find.waitMs,
                     "How long the printer may take to begin its answer, in milliseconds "
                     "(default: 300)")
        ->option_text("MS")
        ->check(CLI::Range(10, 10000));

    // The callback runs during the parse and does not run the command; it stores the function that
    // will. It captures this and listDevices by reference, so both must outlive the call of
    // shared.run. In RunCommandLine they are locals of the same frame, so they do.
    ports->callback([this, &shared, &listDevices] {
        shared.run = [this, &listDevices](const CommandContext& context) {
            return RunPorts(context, listDevices(), m_portsJson);
        };
    });
    // iniPath is captured by reference because --ini is given its value during the parse, after
    // this constructor has run.
    find->callback([this, &shared, &executableDir, &iniPath] {
        shared.run = [this, &executableDir, &iniPath](const CommandContext& context) {
            // The options are copied, so joining the port lists does not add to m_find.ports
            // itself.
            FindOptions options = m_find;
            options.ports.insert(options.ports.end(), m_findPortList.begin(), m_findPortList.end());
            options.location =
                profile::LocateSettings(executableDir, iniPath, profile::ProcessEnvironment());
            return RunFind(context, options);
        };
    });
}

// Keeps the shared struct by reference; the run functions stored in it read its parsed values when
// they are called, not at construction.
PrinterCommandLine::PrinterCommandLine(CLI::App& app, CommandShared& shared) : m_shared(shared) {
    CLI::App* settings = app.add_subcommand("settings", "The printer's settings");
    // Makes "zelmor settings" alone a usage error; exactly one of receive, send or write must
    // follow.
    settings->require_subcommand(1);
    CLI::App* receive = settings->add_subcommand(
        "receive", "Read the printer's settings: one line NNN,VVVVV (the wire value) per setting "
                   "in number order, with the name and shown value of each setting the window "
                   "offers as a # comment");
    AddPrinterOptions(*receive, shared);
    shared.files.Add(
        *receive,
        receive
            ->add_option("-o,--output", m_receiveOutput,
                         "Write the settings to FILE, not to standard output; with several "
                         "ports FILE names each port's file with {port}, as in "
                         "settings-{port}.txt")
            ->option_text("FILE"),
        FileRole::Output, true, true);

    CLI::App* send = settings->add_subcommand(
        "send", "Read the printer's settings, then send every setting the window offers whose "
                "value in FILE differs, in the window's order. A file line that is no setting "
                "line, a change the window does not offer or a value outside the setting's "
                "limits or list refuses the whole file: nothing is sent");
    AddPrinterOptions(*send, shared);
    shared.files.Add(
        *send,
        send->add_option("FILE", m_send.file, "Settings file as settings receive writes it")
            ->required(),
        FileRole::Input);
    send->add_flag("--commit", m_send.commit,
                   "Then send the commit line: the printer stores its settings");
    send->add_flag("--dry-run", m_send.dryRun,
                   "Print the lines that would be sent, and send nothing");
    send->add_flag("--json", m_send.json,
                   "Print one JSON object instead: each setting of FILE with the printer's and "
                   "the wanted value, the lines sent, whether committed, how it ended (one port)");

    CLI::App* write = settings->add_subcommand(
        "write", "Send the commit line: the printer stores its settings in its memory");
    AddPrinterOptions(*write, shared);

    CLI::App* firmware = app.add_subcommand("firmware", "Firmware of the printer");
    firmware->require_subcommand(1);
    CLI::App* load = firmware->add_subcommand(
        "load", "Load a firmware image into the printer (start command, 132-byte blocks, EOT), "
                "with its progress");
    AddPrinterOptions(*load, shared);
    // The progress bar is drawn only when standard error is a terminal, which is where the
    // progress goes.
    m_firmware.progressBar = ::isatty(STDERR_FILENO) != 0;
    shared.files.Add(
        *load, load->add_option("IMAGE", m_firmware.image, "The firmware image file")->required(),
        FileRole::Input);
    load->add_option("--reply-timeout", m_firmware.replyTimeoutSeconds,
                     "End with a failure after SECONDS without an answer of the printer "
                     "(default: 60)")
        ->option_text("SECONDS")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // strtod takes "nan", "inf" and 1e10 alike; only a span the timer can hold
                // is a time-out.
                char* end = nullptr;
                // The whole text must be a number. "30s" leaves end at 's' and is refused, "0"
                // fails the lower bound, and "1e10" is finite but above 86400.
                const double seconds = std::strtod(text.c_str(), &end);
                if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) ||
                    seconds <= 0 || seconds > kMaxReplyTimeout) {
                    return "must be more than 0 and at most 86400 seconds, not \"" +
                           Printable(text) + "\"";
                }
                return {};
            },
            "SECONDS", "seconds"));
    // No range check is attached here, so any value CLI11 can convert into retries is taken.
    load->add_option("--retries", m_firmware.retries,
                     "End with a failure when the printer refuses one block more than N times "
                     "(default: 10)")
        ->option_text("N");

    receive->callback([this] {
        m_shared.run = [this](const CommandContext& context) {
            // A pattern names the file after the port even for one port.
            if (!m_shared.ports.Runner(m_shared.printer) && !HasPortField(m_receiveOutput)) {
                return RunSettingsReceive(context, m_shared.printer, m_receiveOutput);
            }
            // Two ports writing one plain-named file would overwrite each other, so that is
            // refused before any port is opened.
            if (m_shared.ports.All().size() > 1 && !m_receiveOutput.empty() &&
                !HasPortField(m_receiveOutput)) {
                return context.Usage("with several ports, --output needs " +
                                     std::string(kPortField) + " in its name: " + m_receiveOutput);
            }
            // With no output file the settings are listed on standard output (listing); with one,
            // each port writes its own file named after place.tag.
            return RunOnPorts(context, m_shared.printer,
                              RunOptions(m_receiveOutput.empty(), !m_receiveOutput.empty()),
                              [&](const CommandContext& own, const PrinterOptions& options,
                                  const PortPlace& place) {
                                  return RunSettingsReceive(
                                      own, options, PortFilePath(m_receiveOutput, place.tag));
                              });
        };
    });
    send->callback([this] {
        m_shared.run = [this](const CommandContext& context) {
            if (!m_shared.ports.Runner(m_shared.printer)) {
                return RunSettingsSend(context, m_shared.printer, m_send);
            }
            // One port and no report: its trace named after it, and the one JSON object.
            if (m_send.json && m_shared.ports.All().size() <= 1 &&
                m_shared.ports.reportPath.empty()) {
                // With one port and JSON, Runner is true only because the trace names {port}. The
                // pattern is filled in with the first tag and the command runs alone, so that its
                // JSON object is the only output. If there are no tags, the trace name is left
                // unchanged.
                PrinterOptions alone = m_shared.printer;
                const std::vector<std::string> tags =
                    PortFileTags(m_shared.ports.All(), *context.SettingsFile());
                if (!tags.empty()) {
                    alone.traceFile = PortFilePath(alone.traceFile, tags.front());
                }
                return RunSettingsSend(context, alone, m_send);
            }
            if (m_send.json) {
                return context.Usage("--json takes one port and no --report");
            }
            // With several ports a --dry-run lists the lines that would be sent, so listing is set
            // from it.
            return RunOnPorts(
                context, m_shared.printer, RunOptions(m_send.dryRun),
                [&](const CommandContext& own, const PrinterOptions& options, const PortPlace&) {
                    return RunSettingsSend(own, options, m_send);
                });
        };
    });
    load->callback([this] {
        m_shared.run = [this](const CommandContext& context) {
            if (!m_shared.ports.Runner(m_shared.printer)) {
                return RunFirmwareLoad(context, m_shared.printer, m_firmware);
            }
            return RunOnPorts(context, m_shared.printer, RunOptions(false),
                              [&](const CommandContext& own, const PrinterOptions& options,
                                  const PortPlace& place) {
                                  // Each port gets its own copy, so turning off the progress bar
                                  // for one port does not change m_firmware for the others.
                                  FirmwareOptions firmware = m_firmware;
                                  if (place.together) {
                                      // Lines prefixed by the port, or the runner's rows.
                                      firmware.progressBar = false;
                                      firmware.showProgress = !m_shared.terminal;
                                  }
                                  return RunFirmwareLoad(own, options, firmware);
                              });
        };
    });
    write->callback([this] {
        m_shared.run = [this](const CommandContext& context) {
            if (!m_shared.ports.Runner(m_shared.printer)) {
                return RunSettingsWrite(context, m_shared.printer);
            }
            // Writing the settings lists nothing, so listing is false.
            return RunOnPorts(context, m_shared.printer, RunOptions(false),
                              [](const CommandContext& own, const PrinterOptions& options,
                                 const PortPlace&) { return RunSettingsWrite(own, options); });
        };
    });
}

PortRunOptions PrinterCommandLine::RunOptions(bool listing, bool portFiles) const {
    // Read when the command runs, so the ports, report and terminal fields hold their parsed
    // values. The fields are given in PortRunOptions' order: ports, report, terminal, columns,
    // listing, port files.
    return PortRunOptions{m_shared.ports.All(),
                          m_shared.ports.reportPath,
                          m_shared.terminal,
                          m_shared.columns,
                          listing,
                          portFiles};
}

RomCommandLine::RomCommandLine(CLI::App& app, CommandShared& shared) {
    CLI::App* rom = app.add_subcommand("rom", "ROM image tools: conversion and checksum");
    rom->require_subcommand(1);
    CLI::App* convert = rom->add_subcommand(
        "convert", "Convert an S-record, Intel HEX or binary image into a file of 128-byte "
                   "address records");
    // Choice with its default int type leaves the format as 0, 1 or 2 for srec, ihex or bin.
    convert->add_option("--format", m_convert.format, "Format of the source")
        ->option_text("srec|ihex|bin")
        ->required()
        ->transform(Choice({{"srec", 0}, {"ihex", 1}, {"bin", 2}}));
    // An optional, so that an absent --base leaves m_convert.base untouched while a given "0" sets
    // it to 0.
    convert
        ->add_option("--base", m_convertBase,
                     "Move the image so that its lowest byte lands at HEX (a binary image "
                     "starts there; 0 without)")
        ->option_text("HEX")
        ->check(HexValidator());
    convert->add_flag("--verify", m_convert.verify,
                      "Test every line's checksum first (text formats)");
    shared.files.Add(
        *convert,
        convert->add_option("SOURCE", m_convert.source, "The image to convert")->required(),
        FileRole::Input);
    shared.files.Add(
        *convert,
        convert->add_option("OUTPUT", m_convert.output, "The record file to write")->required(),
        FileRole::Output);

    CLI::App* checksum = rom->add_subcommand(
        "checksum", "Checksum of a record file over an address range, the sum value that makes "
                    "it equal the target, and a copy with the sum value stored");
    shared.files.Add(*checksum,
                     checksum->add_option("FILE", m_checksum.file, "The record file")->required(),
                     FileRole::Input);
    // The addresses are kept as text for the hex validator and converted in the callback once the
    // parse has passed them.
    checksum->add_option("--start", m_startText, "First address of the range")
        ->option_text("HEX")
        ->required()
        ->check(HexValidator());
    checksum->add_option("--end", m_endText, "Last address of the range (included)")
        ->option_text("HEX")
        ->required()
        ->check(HexValidator());
    // The option text hides CLI11's own default, so the help text names it.
    checksum->add_option("--unit", m_checksum.unit, "Units added up (default: byte)")
        ->option_text("byte|word|long")
        ->transform(Choice({{"byte", 0}, {"word", 1}, {"long", 2}}));
    checksum->add_option("--order", m_checksum.order, "Byte order within a unit (default: big)")
        ->option_text("big|little")
        ->transform(Choice({{"big", 0}, {"little", 1}}));
    // The default text "0" makes the target 0 when --target is not given.
    checksum->add_option("--target", m_targetText, "The checksum the image shall have (default: 0)")
        ->option_text("HEX")
        ->check(HexValidator());
    CLI::Option* writeOption = shared.files.Add(
        *checksum,
        checksum
            ->add_option("--write", m_checksum.writePath,
                         "Write a copy of FILE with the sum value stored to OUTPUT")
            ->option_text("OUTPUT"),
        FileRole::InPlaceOf);
    CLI::Option* atOption = checksum->add_option("--at", m_atText, "Where the sum value is stored")
                                ->option_text("HEX")
                                ->check(HexValidator());
    // Each option needs the other, so --write without --at, or --at without --write, is a parse
    // error.
    writeOption->needs(atOption);
    atOption->needs(writeOption);

    // CLI11 runs this after the convert options are parsed and validated, so ParseHex only ever
    // sees accepted text.
    convert->callback([this, &shared] {
        if (m_convertBase) {
            m_convert.base = ParseHex(*m_convertBase);
        }
        shared.run = [this](const CommandContext& context) {
            return RunRomConvert(context, m_convert);
        };
    });
    checksum->callback([this, &shared] {
        m_checksum.start = ParseHex(m_startText);
        m_checksum.end = ParseHex(m_endText);
        m_checksum.target = ParseHex(m_targetText);
        // Without --write there is no --at either, and at is set to 0.
        m_checksum.at = m_atText.empty() ? 0 : ParseHex(m_atText);
        shared.run = [this](const CommandContext& context) {
            return RunRomChecksum(context, m_checksum);
        };
    });
}

// CLI11 says only that a subcommand is required where a word that names none stood in its
// place ("zelmor rom frobnicate"): the message naming that word and the commands there are, or
// empty when that is not what went wrong.
std::string UnknownCommand(CLI::App& app, int argc, char** argv) {
    // Follows the chain of parsed subcommands through argv: for each one, at moves past the word
    // equal to its name. For "zelmor rom frobnicate", rom is found at 1, at becomes 2, and rom has
    // no parsed subcommand. If a name is never found, at ends past argc and nothing is reported.
    CLI::App* current = &app;
    int at = 1;
    for (;;) {
        const std::vector<CLI::App*> parsed = current->get_subcommands();
        if (parsed.empty()) {
            break;
        }
        current = parsed.front();
        while (at < argc && argv[at] != current->get_name()) {
            ++at;
        }
        ++at;
    }
    // If the deepest parsed command needs no subcommand, the parse failed for another reason, and
    // CLI11's own message is kept.
    if (current->get_require_subcommand_min() == 0) {
        return {};
    }
    for (; at < argc; ++at) {
        const std::string word = argv[at];
        if (word.empty() || word.front() == '-') {
            // The value of an option ("--ini FILE") is no command.
            const CLI::Option* option = current->get_option_no_throw(word);
            // Skips the value of an option that takes one and was not written "--opt=value". Flags
            // expect no value, so only the flag itself is skipped.
            if (option != nullptr && option->get_items_expected_max() > 0 &&
                word.find('=') == std::string::npos) {
                ++at;
            }
            continue;
        }
        std::string names;
        // Lists every subcommand of the deepest parsed command. For the example, the result is:
        // rom: no command "frobnicate" (convert, checksum).
        for (const CLI::App* command : current->get_subcommands({})) {
            names += (names.empty() ? "" : ", ") + command->get_name();
        }
        // At the top level there is no command name to put in front.
        const std::string where = current == &app ? std::string() : current->get_name() + ": ";
        return where + "no command \"" + Printable(word) + "\" (" + names + ")";
    }
    return {};
}

} // namespace

int RunCommandLine(int argc, char** argv, const std::string& executableDir, ReportQueue& reports,
                   const std::function<comm::DeviceCatalogue()>& listDevices, std::ostream& out,
                   std::ostream& err) {
    CLI::App app{"Maintenance of the thermal receipt and label printer from the command line. "
                 "Connection defaults come from section [InitialConnect] of the settings file "
                 "(beside the program in a build tree, $XDG_CONFIG_HOME/zelmor/"
                 "ZelmorMaintenance.ini when installed; never written); messages follow its "
                 "Language key.",
                 "zelmor"};
    // Exactly one top-level command is required; the subcommands use the same rule for their own
    // subcommands.
    app.require_subcommand(1);
    // fallthrough lets an option of the root, such as --ini, stand after the subcommand as well:
    // "zelmor settings receive --ini FILE".
    app.fallthrough();
    // Every message of the tool starts with its name, CLI11's own usage errors too.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return "zelmor: " + Printable(error.what()) + "\nRun with --help for more information.\n";
    });
    app.set_version_flag("--version", std::string("zelmor ") + kVersion,
                         "Show the version and end");
    app.footer("See zelmor(1).");
    CommandShared shared;
    FileOptions& files = shared.files;
    std::string iniPath;
    // --ini is in the file list as an input, so an output that would take its place is caught with
    // the other files.
    CLI::Option* iniOption =
        files.Add(app,
                  app.add_option("--ini", iniPath, "Settings file to read instead of the usual one")
                      ->option_text("FILE"),
                  FileRole::Input);
    // For the tests that put every file option through every kind of bad file: the list, from
    // the same table the program checks its files by.
    app.add_flag_callback("--file-options",
                          [&files, &out] {
                              // trigger_on_parse runs this as soon as the flag is seen. The thrown
                              // CLI::Success reaches the catch below, where app.exit gives 0 and
                              // so kExitOk, and no command runs. group("") keeps the flag out of
                              // --help.
                              out << files.Table();
                              throw CLI::Success();
                          })
        ->group("")
        ->trigger_on_parse();

    PrinterOptions& printer = shared.printer;
    const PortArguments& portArguments = shared.ports;
    // columns stays 0 when standard output is no terminal or when the ioctl fails.
    shared.terminal = ::isatty(STDOUT_FILENO) != 0;
    winsize window{};
    shared.columns =
        shared.terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 ? window.ws_col : 0;

    // These objects' callbacks and stored run functions capture them, and iniPath and listDevices,
    // by reference; they live until this function returns, after shared.run has been called.
    PortCommandLine portCommands(app, shared, executableDir, iniPath, listDevices);
    PrinterCommandLine printerCommands(app, shared);
    RomCommandLine romCommands(app, shared);

    // "--" ends the options; before the command it has none to end, and CLI11 would take the
    // command after it for a stray argument ("zelmor -- ports").
    std::vector<char*> words(argv, argv + argc);
    for (std::size_t at = 1; at < words.size(); ++at) {
        const std::string_view word = words[at];
        if (word == "--") {
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
        if (word == "--ini") {
            ++at; // its value
        } else if (!word.starts_with("-")) {
            break; // the command
        }
    }
    // argv now points into words, which lives until the end of this function and so outlasts the
    // parse and UnknownCommand.
    argc = static_cast<int>(words.size());
    argv = words.data();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // The message about an unknown command word replaces CLI11's, which would only say that a
        // subcommand is required.
        if (const std::string word = UnknownCommand(app, argc, argv); !word.empty()) {
            err << "zelmor: " << word << '\n';
            return kExitUsage;
        }
        // app.exit prints help, the version or the error. Help and version come back as 0 and end
        // with kExitOk; every other parse error becomes kExitUsage.
        const int code = app.exit(error, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    // One port goes into the connection itself; with several, the port runner gives each run its
    // own. With none given, connection.port is left as it was.
    if (const std::vector<std::string> given = portArguments.All(); given.size() == 1) {
        printer.connection.port = given.front();
    }

    // "--ini=" gives the option a count but an empty path, which is caught here before the file
    // checks below.
    if (iniOption->count() > 0 && iniPath.empty()) {
        err << "zelmor: --ini: " << FileErrorText(kErrorEmptyName) << '\n';
        return kExitUsage;
    }
    // A settings file that cannot be read would silently give the defaults of another language
    // and no port: a usage error with its cause instead.
    if (!iniPath.empty()) {
        // The file is opened only to prove it can be read within the size limit, and then closed.
        // ProfileFile reads it later.
        int fd = -1;
        if (const int error = OpenInputFile(iniPath, kMaxSettingsFileBytes, fd); error != 0) {
            err << "zelmor: --ini " << Printable(iniPath) << ": " << FileErrorText(error) << '\n';
            return kExitUsage;
        }
        ::close(fd);
    }

    CommandContext context;
    context.settingsPath =
        profile::LocateSettings(executableDir, iniPath, profile::ProcessEnvironment()).ReadPath();
    // The usual settings file may be missing (the defaults then hold), but one that is there
    // and cannot be read would silently give another port and language.
    if (iniPath.empty() && !context.settingsPath.empty()) {
        int fd = -1;
        const int error = OpenInputFile(context.settingsPath, kMaxSettingsFileBytes, fd);
        if (fd >= 0) {
            ::close(fd);
        }
        if (error != 0 && error != ENOENT) {
            err << "zelmor: " << Printable(context.settingsPath) << ": " << FileErrorText(error)
                << '\n';
            return kExitUsage;
        }
    }
    context.executableDir = executableDir;
    // The settings are read this once. SettingsFile() then returns this same object to every part
    // and port of the command, and the language of the messages comes from this read.
    context.settings = std::make_shared<const profile::ProfileFile>(context.settingsPath);
    context.language = LoadInitialConnect(*context.settings).language;
    context.texts = &TextsFor(context.language);

    // Every file of the command, the settings file it reads included, resolved before any is
    // opened: no output may take the place of an input or of another output.
    std::vector<FileArgument> given = files.Given();
    // The usual settings file goes first, under the name "settings file", so that an output naming
    // it is refused. With --ini it is not added again, since --ini is already in the list.
    if (iniPath.empty() && !context.settingsPath.empty()) {
        given.insert(given.begin(),
                     FileArgument{"settings file", context.settingsPath, FileRole::Input});
    }
    // Each port's trace is its own: one file for several ports would mix their lines.
    if (portArguments.All().size() > 1 && !printer.traceFile.empty() &&
        !HasPortField(printer.traceFile)) {
        err << "zelmor: with several ports, --trace needs " << kPortField
            << " in its name: " << Printable(printer.traceFile) << '\n';
        return kExitUsage;
    }
    // The ports' tags are passed along, so that names holding {port} can be checked against the
    // names that the ports will actually give.
    if (const FileArgumentsProblem problem =
            CheckFileArguments(given, context.texts->cannotWrite,
                               PortFileTags(portArguments.All(), *context.SettingsFile()));
        problem) {
        err << "zelmor: " << Printable(problem.message) << '\n';
        return problem.status;
    }
    // Only files of the input role, in the order of the list and already checked, reach the
    // command as its inputs.
    for (const FileArgument& file : given) {
        if (file.role == FileRole::Input) {
            printer.inputFiles.push_back(file.path);
        }
    }
    context.reports = &reports;
    context.out = &out;
    context.err = &err;
    // If no callback stored a run function, the result is a usage error.
    int status = shared.run ? shared.run(context) : kExitUsage;
    // Data that never reached standard output (a full disk, a closed pipe) is a failure.
    out.flush();
    if (!out && status == kExitOk) {
        status = context.Fail(std::string(context.texts->cannotWrite) + ": standard output");
    }
    // An interrupt decides the exit status whatever the command returned: SIGINT (2) gives 130.
    // The message is written only when the command had succeeded, since a failing command has
    // already written its own.
    if (const int signal = reports.InterruptSignal(); signal != 0) {
        if (status == kExitOk) {
            static_cast<void>(context.Fail(context.texts->interrupted));
        }
        return kExitSignal + signal;
    }
    return status;
}

} // namespace zelmor::cli
