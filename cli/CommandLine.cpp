#include "cli/CommandLine.h"

#include "cli/CommandContext.h"
#include "cli/ConnectionOptions.h"
#include "cli/PortsCommand.h"
#include "cli/SerialDeviceList.h"
#include "cli/SettingsCommands.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/ProfileSection.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <map>

namespace zelmor::cli {
namespace {

// Adds the connection options and --trace to a command that talks to the printer.
void AddPrinterOptions(CLI::App& command, PrinterOptions& options) {
    ConnectionOptions& c = options.connection;
    command
        .add_option("-p,--port", c.port,
                    "COM1..COM8 or LPT1..LPT3 (mapped by section [PortDevices] of the settings "
                    "file), or a device path")
        ->option_text("PORT")
        ->check(CLI::Validator(
            [](std::string& text) {
                std::string normalized;
                std::string error = CheckPortOption(text, normalized);
                if (error.empty()) {
                    text = normalized;
                }
                return error;
            },
            "", "port"));
    std::vector<int> speeds(std::begin(kBaudRates), std::end(kBaudRates));
    command.add_option("--baud", c.baud, "Line speed in bits per second")
        ->option_text("BPS")
        ->check(CLI::IsMember(speeds));
    command.add_option("--data-bits", c.dataBits, "Data bits: 7 or 8")
        ->option_text("7|8")
        ->check(CLI::IsMember({7, 8}));
    // The codes are the connection dialog's rows, as the settings file stores them.
    command.add_option("--parity", c.parity, "Parity")
        ->option_text("none|even|odd")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, int>{{"none", 3}, {"even", 1}, {"odd", 2}}));
    command.add_option("--stop-bits", c.stopBits, "Stop bits: 1 or 2")
        ->option_text("1|2")
        ->check(CLI::IsMember({1, 2}));
    command.add_option("--flow", c.busyControl, "Flow control")
        ->option_text("none|dtr-dsr|xon-xoff")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, int>{{"none", 0}, {"dtr-dsr", 1}, {"xon-xoff", 2}}));
    command
        .add_option("--trace", options.traceFile,
                    "Write the trace output (the bytes of lines and frames) to FILE")
        ->option_text("FILE");
}

} // namespace

int RunCommandLine(int argc, char** argv, const std::string& executableDir, ReportQueue& reports,
                   std::ostream& out, std::ostream& err) {
    CLI::App app{"Maintenance of the thermal receipt and label printer from the command line. "
                 "Connection defaults come from section [InitialConnect] of the settings file "
                 "beside the program (never written); messages follow its Language key.",
                 "zelmor"};
    app.require_subcommand(1);
    app.fallthrough();
    std::string iniPath;
    app.add_option("--ini", iniPath, "Settings file to read instead of the one beside the program")
        ->option_text("FILE")
        ->check(CLI::ExistingFile);

    PrinterOptions printer;

    CLI::App* ports =
        app.add_subcommand("ports", "List COM1..COM8 and LPT1..LPT3 with their devices, then "
                                    "the other serial devices found");

    CLI::App* settings = app.add_subcommand("settings", "The printer's settings");
    settings->require_subcommand(1);
    CLI::App* write = settings->add_subcommand(
        "write", "Send the commit line: the printer stores its settings in its memory");
    AddPrinterOptions(*write, printer);

    std::function<int(const CommandContext&)> run;
    ports->callback([&] {
        run = [](const CommandContext& context) { return RunPorts(context, ListSerialDevices()); };
    });
    write->callback([&] {
        run = [&](const CommandContext& context) { return RunSettingsWrite(context, printer); };
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }

    CommandContext context;
    context.settingsPath = iniPath.empty() ? SettingsFilePath(executableDir) : iniPath;
    context.language = LoadInitialConnect(context.settingsPath).language;
    context.texts = &TextsFor(context.language);
    context.reports = &reports;
    context.out = &out;
    context.err = &err;
    return run ? run(context) : kExitUsage;
}

} // namespace zelmor::cli
