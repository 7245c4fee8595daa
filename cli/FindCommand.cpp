/*
 * Runs the line-settings search for `zelmor find` and reports what it found. The ports to try come
 * from -p, or else from the settings file: the stored port first, then every other serial port
 * name. The search runs on its own thread and calls back for each try. This thread waits on the
 * report queue until the search posts that it has ended or an interrupt cancels it. Results are
 * printed as text or JSON, and `--save` can write the first printer found into section
 * InitialConnect.
 */
#include "cli/FindCommand.h"

#include "cli/CliTexts.h"
#include "link/PrinterSearch.h"
#include "platform/comm/PortDevices.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/ProfileFile.h"

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace zelmor::cli {
namespace {

// Posted by the search's thread when it has ended; only this command waits on the queue.
constexpr unsigned kSearchEnded = 0x7F34;
// The name under which a device path given with -p is opened.
constexpr const char* kPathPortName = "COM1";

// Parity::None and any value not listed both give "none".
std::string ParityName(comm::LineFormat::Parity parity) {
    switch (parity) {
    case comm::LineFormat::Parity::Even:
        return "even";
    case comm::LineFormat::Parity::Odd:
        return "odd";
    case comm::LineFormat::Parity::None:
        break;
    }
    return "none";
}

// A port as the user reads it, such as "COM2 (/dev/ttyS1)"; just the name when no device is known
// or the device is the name itself.
std::string Place(const link::SearchPort& port) {
    return port.device.empty() || port.device == port.name ? port.name
                                                           : port.name + " (" + port.device + ")";
}

// A value outside the listed outcomes gives "?" rather than no text.
const char* OutcomeWords(link::TryOutcome outcome, const text::FindTexts& texts) {
    switch (outcome) {
    case link::TryOutcome::Found:
        return texts.found;
    case link::TryOutcome::Silent:
        return texts.silent;
    case link::TryOutcome::Noise:
        return texts.noise;
    case link::TryOutcome::NotHeld:
        return texts.notHeld;
    case link::TryOutcome::NoPort:
        return texts.noPort;
    case link::TryOutcome::Cancelled:
        return texts.cancelled;
    }
    return "?";
}

// Why a try's line settings were not held.
std::string RefusedText(const link::SearchTry& tried, const text::FindTexts& texts) {
    // A setting dropped by the line is reported before one it refused outright; a refusal naming
    // no setting gets the general text.
    if (tried.settingDropped) {
        return Fill(texts.dropped, tried.refusedSetting);
    }
    return tried.refusedSetting.empty() ? std::string(texts.notASetting)
                                        : Fill(texts.cannotSet, tried.refusedSetting);
}

// One try as the user reads it.
std::string TryLine(const link::SearchTry& tried, Language language) {
    const text::FindTexts& texts = text::kFindTexts.In(language);
    std::string line = Place(tried.port);
    // A port that never opened has no settings to show, so the line gives the open failure in
    // place of an outcome.
    if (tried.outcome == link::TryOutcome::NoPort && !tried.format) {
        return line + ": " + texts.doesNotOpen + ": " +
               comm::OpenFailureText(tried.openFailure, false, language);
    }
    if (tried.format) {
        line += " " + comm::ToText(*tried.format);
    }
    line += ": " + std::string(OutcomeWords(tried.outcome, texts));
    // Only these two outcomes carry a detail: the byte count of the noise, or why the settings
    // were not held.
    if (tried.outcome == link::TryOutcome::Noise) {
        line += " (" + Fill(texts.noiseDetail, std::to_string(tried.bytes)) + ")";
    } else if (tried.outcome == link::TryOutcome::NotHeld) {
        line += " (" + RefusedText(tried, texts) + ")";
    }
    return line;
}

// Durations are in whole milliseconds; "settings" is null for a try that had no line format.
std::string TryJson(const link::SearchTry& tried) {
    std::ostringstream out;
    out << "{\"port\": " << JsonString(tried.port.name)
        << ", \"device\": " << JsonString(tried.port.device) << ", \"settings\": "
        << (tried.format ? JsonString(comm::ToText(*tried.format)) : std::string("null"))
        << ", \"result\": " << JsonString(link::OutcomeName(tried.outcome))
        << ", \"bytes\": " << tried.bytes << ", \"window_ms\": "
        << std::chrono::duration_cast<std::chrono::milliseconds>(tried.window).count()
        << ", \"ms\": " << std::chrono::duration_cast<std::chrono::milliseconds>(tried.took).count()
        << ", \"at_ms\": "
        << std::chrono::duration_cast<std::chrono::milliseconds>(tried.at).count() << "}";
    return out.str();
}

// Reads the format without checking it, so it is called only for tries in the found list.
std::string FoundJson(const link::SearchTry& found) {
    const comm::LineFormat& format = *found.format;
    std::ostringstream out;
    out << "{\"port\": " << JsonString(found.port.name)
        << ", \"device\": " << JsonString(found.port.device)
        << ", \"settings\": " << JsonString(comm::ToText(format)) << ", \"baud\": " << format.baud
        << ", \"data_bits\": " << format.dataBits
        << ", \"parity\": " << JsonString(ParityName(format.parity))
        << ", \"stop_bits\": " << format.stopBits << "}";
    return out.str();
}

// Writes the found port and line settings into section InitialConnect: only the keys whose
// value changes, every other line as it was.
int SaveFound(const CommandContext& context, const FindOptions& options,
              const link::SearchTry& found) {
    const text::FindTexts& texts = text::kFindTexts.In(context.language);
    // A device path given with -p is opened as COM1, so its name cannot be stored as PORT____ and
    // be found again.
    if (found.port.name != found.port.openName) {
        return context.Fail(Fill(texts.notAPortName, found.port.name));
    }
    profile::ProfileFile file(options.location);
    if (!file.Readable()) {
        return context.Fail(Fill(texts.settingsUnreadable, file.Path()));
    }
    // The found format goes through the stored settings, so each key is written in the form the
    // file holds.
    ConnectionSettings wanted;
    link::StoreLineFormat(*found.format, wanted);
    const std::pair<const char*, std::string> keys[] = {
        {"PORT____", found.port.name},
        {"BAUDRATE", std::to_string(wanted.baudRate)},
        {"PARITYBT", std::to_string(ParityCode(wanted.parity))},
        {"STOP_BIT", std::to_string(wanted.stopBits)},
        {"DATALENG", std::to_string(wanted.dataBits)},
        {"COM_____", found.port.name},
    };
    std::string changed;
    for (const auto& [key, value] : keys) {
        // Keys that already hold the value are skipped, so a file that already matches is never
        // saved again.
        if (file.Find("InitialConnect", key) == value) {
            continue;
        }
        if (!file.Write("InitialConnect", key, value)) {
            return context.Fail(Fill(texts.cannotWriteKey, key));
        }
        changed += (changed.empty() ? "" : ", ") + std::string(key) + "=" + value;
    }
    // Nothing changed: the file is left as it was and the command still succeeds.
    if (changed.empty()) {
        context.Tell(Fill(texts.alreadyHeld, file.Path()));
        return kExitOk;
    }
    if (const FileFailure failure = file.Save()) {
        return context.Fail("--save: " + failure.Text(context.language));
    }
    context.Tell(Fill(texts.saved, file.Path()) + ": " + changed);
    return kExitOk;
}

} // namespace

int RunFind(const CommandContext& context, const FindOptions& options) {
    const std::shared_ptr<const profile::ProfileFile> file = context.SettingsFile();
    const ConnectionSettings settings = LoadInitialConnect(*file);
    const comm::PortDevices devices = comm::PortDevices::FromProfile(*file);

    link::SearchPlan plan;
    plan.current = link::StoredLineFormat(settings);
    plan.all = options.all;
    plan.answerWait = std::chrono::milliseconds(options.waitMs);
    std::map<std::string, comm::PortDevices> portDevices;
    // With no -p, the stored port goes first, if it is a serial name, so it is tried before the
    // others and is never tried twice.
    if (options.ports.empty()) {
        std::vector<std::string> names;
        if (IsSerialPortName(settings.portName)) {
            names.push_back(settings.portName);
        }
        for (const std::string& name : comm::PortDevices::PortNames()) {
            if (comm::PortDevices::KindOf(name) == comm::DeviceKind::Serial &&
                name != settings.portName) {
                names.push_back(name);
            }
        }
        for (const std::string& name : names) {
            plan.ports.push_back({name, name, devices.DeviceFor(name)});
        }
    } else {
        for (const std::string& given : options.ports) {
            // A device path is tried under COM1 with its own copy of the device map, kept under
            // the path, so that other ports keep the file's mapping.
            if (given.find('/') != std::string::npos) {
                plan.ports.push_back({given, kPathPortName, given});
                comm::PortDevices own = devices;
                own.Set(kPathPortName, given);
                portDevices.emplace(given, std::move(own));
            } else if (comm::PortDevices::KindOf(given) == comm::DeviceKind::Parallel) {
                // This check runs while ports are listed, so it is reported before the
                // --save/--all conflict below.
                return context.Usage(given + ": a parallel port has no line settings to find");
            } else {
                plan.ports.push_back({given, given, devices.DeviceFor(given)});
            }
        }
    }
    if (options.save && options.all) {
        return context.Usage("--save takes one printer: not with --all");
    }

    // Each try opens a fresh driver; only ports given as a device path use their own map.
    const auto driverFor = [&portDevices, &devices](const link::SearchPort& port) {
        const auto own = portDevices.find(port.name);
        return std::make_unique<comm::TermiosDriver>(
            own != portDevices.end() ? own->second : devices, comm::SystemDeviceLocking());
    };
    link::PrinterSearch search(driverFor, context.clock);
    std::mutex outputLock;
    std::vector<link::SearchTry> tries;
    // The lock keeps the tries list and the printed lines whole, since the search calls this off
    // this thread. Cancelled tries are recorded for JSON but not printed.
    const auto onTry = [&](const link::SearchTry& tried) {
        const std::lock_guard<std::mutex> lock(outputLock);
        tries.push_back(tried);
        if (tried.outcome != link::TryOutcome::Cancelled) {
            context.Tell(TryLine(tried, context.language));
        }
    };

    link::SearchResult result;
    // An interrupt that arrived before the search started skips the search, and the result is
    // marked cancelled.
    if (!context.reports->Stopped().load()) {
        // Joined however this block is left.
        std::jthread searching([&] {
            // The ended message is posted after Run returns, so the result is complete once the
            // loop below sees it.
            result = search.Run(plan, onTry);
            context.reports->Post(kSearchEnded, 0, 0);
        });
        for (;;) {
            const std::optional<LinkReport> report =
                context.reports->WaitNext(std::chrono::steady_clock::time_point::max());
            // A wait with no deadline can still return nothing; the loop then simply waits again.
            if (!report) {
                continue;
            }
            // Cancel asks the search to stop. The thread's destructor then waits for Run to return
            // at the end of the block, before the result is read.
            if (report->kind == LinkReport::Kind::Interrupted) {
                search.Cancel();
                break;
            }
            // Any other report is ignored; only the search's own end message ends the wait.
            if (report->kind == LinkReport::Kind::Posted && report->message == kSearchEnded) {
                break;
            }
        }
    } else {
        result.cancelled = true;
    }

    if (options.json) {
        std::ostringstream out;
        out << "{\"found\": [";
        for (std::size_t i = 0; i < result.found.size(); ++i) {
            out << (i == 0 ? "" : ", ") << FoundJson(result.found[i]);
        }
        out << "], \"cancelled\": " << (result.cancelled ? "true" : "false") << ", \"tries\": [";
        for (std::size_t i = 0; i < tries.size(); ++i) {
            out << (i == 0 ? "\n  " : ",\n  ") << TryJson(tries[i]);
        }
        out << "]}\n";
        *context.out << out.str();
    } else {
        // Plain output puts one found printer on each line, such as "COM1" followed by its
        // settings text, on standard output so that scripts can read it.
        for (const link::SearchTry& found : result.found) {
            *context.out << found.port.name << ' ' << comm::ToText(*found.format) << '\n';
        }
    }
    context.out->flush();
    // Whatever was found is still printed before an interrupt is reported as a failure.
    if (result.cancelled) {
        // The caller exits with the signal's status.
        return context.Fail(context.texts->interrupted);
    }
    // The failure names every port in the plan, so the user sees all that were tried.
    if (result.found.empty()) {
        std::string names;
        for (const link::SearchPort& port : plan.ports) {
            names += (names.empty() ? "" : ", ") + port.name;
        }
        return context.Fail(Fill(text::kFindTexts.In(context.language).nothingAnswered, names));
    }
    for (const link::SearchTry& found : result.found) {
        context.Tell(Fill(text::kFindTexts.In(context.language).foundPrinter,
                          Place(found.port) + " " + comm::ToText(*found.format)));
    }
    // --save takes the first printer found; --all was refused together with --save, so the first
    // found is the one to store.
    return options.save ? SaveFound(context, options, result.found.front()) : kExitOk;
}

} // namespace zelmor::cli
