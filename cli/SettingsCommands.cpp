/*
 * Implements the settings receive, send and write commands over a printer session. ReceiveInto
 * reads the printer's settings into a model by answering each line the worker delivers. Sending
 * checks a settings file against that model and the limits, applies the changes, and drives the
 * exchange's Send and then optionally its Write through AwaitSending and ReportSending. Every
 * delivered line is completed on this thread, because the worker waits for that. A dry run swaps
 * the link's port for a recorder. --json collects a SendRecord along the way and prints it once
 * the outcome is known.
 */
#include "cli/SettingsCommands.h"

#include "cli/PrinterCommand.h"
#include "customize/LinkSettingsPort.h"
#include "customize/SettingLimits.h"
#include "customize/SettingNumbers.h"
#include "customize/SettingsExchange.h"
#include "customize/SettingsFile.h"
#include "customize/SettingsLineParser.h"
#include "customize/SettingsModel.h"
#include "link/LinkMessages.h"
#include "platform/files/AtomicWriter.h"
#include "platform/files/FileAccess.h"
#include "platform/profile/ProfileFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unistd.h>

namespace zelmor::cli {
namespace {

// The link ends a silent reception after a second; this only bounds a printer that keeps
// talking without ever ending its answer.
constexpr std::chrono::seconds kReceiveLimit{30};
// A settings line takes milliseconds; only a printer that holds the line takes longer. A parallel
// port gives up on a busy printer after ten seconds itself; this limit lies above that, so that
// its verdict is the one reported.
constexpr std::chrono::seconds kSendLimit{15};

// The lines a dry run would send, kept instead of queued.
class RecordingPort final : public SettingsPort {
public:
    // The frame's first byte is its length byte, so the kept text starts one byte in and keeps the
    // line end the frame carries. Returning 0 reports the frame as queued, the same value
    // CountedPort reads as success.
    int QueueFrame(const std::uint8_t* frame, std::size_t totalLength) override {
        m_lines.emplace_back(reinterpret_cast<const char*>(frame) + 1, totalLength - 1);
        return 0;
    }
    int StartReceive() override { return 1; }
    int StopReceive() override { return 1; }
    [[nodiscard]] bool IsSending() const override { return false; }
    [[nodiscard]] const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// The link's port that notes the bytes of every line it queues.
class CountedPort final : public SettingsPort {
public:
    // `queued`, when given, receives the text of every line the link took.
    CountedPort(link::CLink& link, const CommandContext& context,
                std::vector<std::string>* queued = nullptr)
        : m_port(link), m_context(context), m_queued(queued) {}
    // Bytes are counted and lines kept only after the real port accepted the frame, so a refused
    // frame shows up in neither.
    int QueueFrame(const std::uint8_t* frame, std::size_t totalLength) override {
        const int result = m_port.QueueFrame(frame, totalLength);
        if (result == 0 && m_context.journal != nullptr && totalLength > 0) {
            m_context.journal->AddBytes(totalLength - 1); // without the frame's length byte
        }
        if (result == 0 && m_queued != nullptr && totalLength > 0) {
            m_queued->emplace_back(reinterpret_cast<const char*>(frame) + 1, totalLength - 1);
        }
        return result;
    }
    int StartReceive() override { return m_port.StartReceive(); }
    int StopReceive() override { return m_port.StopReceive(); }
    [[nodiscard]] bool IsSending() const override { return m_port.IsSending(); }

private:
    CLinkSettingsPort m_port;
    const CommandContext& m_context;
    std::vector<std::string>* m_queued;
};

// Strips every trailing \n and \r: "a\r\n" becomes "a", and a text made only of line ends becomes
// empty.
std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// The settings the printer reported, each with the wire value it sent last.
using ReceivedValues = std::map<int, std::int32_t>;

// Reads the printer's settings into `model`; the numbers that arrived go to `received`. Empty
// on success, else the message.
std::string ReceiveInto(const CommandContext& context, PrinterSession& session,
                        CSettingsModel& model, ReceivedValues& received) {
    const CliTexts& texts = *context.texts;
    CSettingsExchange exchange(model);
    CLinkSettingsPort port(session.Link());
    // Picks the end cause by comparing the cause pointer with the texts' own pointers. Only those
    // exact texts map to Silent or Interrupted; anything else maps to LineFailed.
    const auto failure = [&](const char* cause) {
        context.NoteCause(cause == texts.printerSilent ? EndCause::Silent
                          : cause == texts.interrupted ? EndCause::Interrupted
                                                       : EndCause::LineFailed);
        return std::string(texts.receiveError) + ": " + cause;
    };
    // Anything but Pending means receiving never started, so there is nothing to stop.
    if (exchange.Receive(port, nullptr) != ExchangeResult::Pending) {
        return texts.cannotReceive;
    }
    for (;;) {
        // The deadline restarts with every report, so kReceiveLimit bounds the gap between two
        // reports, not the whole reception.
        std::optional<LinkReport> report =
            session.Reports().WaitNext(std::chrono::steady_clock::now() + kReceiveLimit);
        if (!report) {
            // Receiving is stopped before giving up; its result is ignored, since the command
            // fails either way.
            static_cast<void>(port.StopReceive());
            return failure(texts.printerSilent);
        }
        if (report->kind == LinkReport::Kind::Interrupted) {
            static_cast<void>(port.StopReceive());
            return failure(texts.interrupted);
        }
        if (report->kind == LinkReport::Kind::Line) {
            const std::vector<std::uint8_t>& bytes = report->line->Line();
            // The journal counts the bytes of each received line.
            if (context.journal != nullptr) {
                context.journal->AddBytes(bytes.size());
            }
            const ParsedSettingsLine parsed = ParseSettingsLine(bytes);
            if (parsed.kind == ParsedSettingsLine::Kind::Setting &&
                IsSettingNumber(parsed.number)) {
                // A setting number that repeats keeps the last value the printer sent. Lines of
                // any other kind, and numbers IsSettingNumber rejects, stay out of `received`.
                received[parsed.number] = parsed.value;
            }
            const ExchangeResult result = exchange.OnLine(port, bytes);
            // Completed only after the exchange has handled the line, because the worker waits on
            // it. It is completed even when the reception finishes with this line.
            report->line->Complete();
            if (result == ExchangeResult::ReceiveFinished) {
                return {};
            }
            continue;
        }
        // Posted reports other than a receive failure are skipped.
        if (report->message != link::WM_RECEIVE_FAILED) {
            continue;
        }
        // The exchange is told first; its result is not needed, because the failure's kind alone
        // decides the message.
        static_cast<void>(exchange.OnReceiveFailed(port));
        switch (link::ReceiveFailureOf(report->wParam)) {
        case link::ReceiveFailure::PrinterSilent:
            return failure(texts.printerSilent);
        case link::ReceiveFailure::LineTooLong:
            return failure(texts.lineTooLong);
        case link::ReceiveFailure::LineFailed:
            break;
        }
        // LineFailed, and any kind the switch does not name, ends here as a failed line.
        return failure(texts.lineFailed);
    }
}

// Waits for the reports that end a Send or Memory Write, then for the bytes to leave.
ExchangeResult AwaitSending(PrinterSession& session, CSettingsExchange& exchange,
                            const SettingsPort& port, bool& interrupted) {
    interrupted = false;
    // Unlike receiving, one deadline covers the whole wait: kSendLimit counts from the start of
    // the Send or Write, however many reports come.
    const auto deadline = std::chrono::steady_clock::now() + kSendLimit;
    for (;;) {
        std::optional<LinkReport> report = session.Reports().WaitNext(deadline);
        if (!report) {
            // Pending on return means the time ran out or the drain failed; ReportSending reads
            // both as a silent printer.
            return ExchangeResult::Pending;
        }
        if (report->kind == LinkReport::Kind::Interrupted) {
            interrupted = true;
            return ExchangeResult::SendFailed;
        }
        if (report->kind == LinkReport::Kind::Line) {
            // Lines arriving while sending are completed unread so the worker is not held.
            report->line->Complete();
            continue;
        }
        if (report->message != link::WM_SEND_COMPLETE && report->message != link::WM_SEND_FAILED) {
            continue;
        }
        const ExchangeResult result =
            exchange.OnSendReport(port, report->message == link::WM_SEND_FAILED);
        // A finished send still fails as silent when the written bytes do not leave within the
        // drain limit.
        if (result == ExchangeResult::SendFinished && !session.Drain()) {
            return ExchangeResult::Pending;
        }
        // Pending after a report means the exchange expects another one, so waiting goes on under
        // the same deadline.
        if (result != ExchangeResult::Pending) {
            return result;
        }
    }
}

// The end of a Send or Memory Write as the user reads it.
int ReportSending(const CommandContext& context, ExchangeResult result, bool interrupted) {
    const CliTexts& texts = *context.texts;
    // SendFinished and NothingChanged both succeed. Every result the switch does not list,
    // SendFailed among them, ends after it.
    switch (result) {
    case ExchangeResult::SendFinished:
        context.NoteMessage(texts.sendFinished);
        context.Tell(texts.sendFinished);
        return kExitOk;
    case ExchangeResult::NothingChanged:
        context.NoteMessage(texts.noChange);
        context.Tell(texts.noChange);
        return kExitOk;
    case ExchangeResult::Pending:
        context.NoteCause(EndCause::Silent);
        return context.Fail(std::string(texts.sendError) + ": " + texts.printerSilent);
    default:
        break;
    }
    // The interrupted flag alone tells an interrupt from a line failure, since AwaitSending
    // returns SendFailed for both.
    context.NoteCause(interrupted ? EndCause::Interrupted : EndCause::LineFailed);
    return context.Fail(std::string(texts.sendError) + ": " +
                        (interrupted ? texts.interrupted : texts.lineFailed));
}

// Runs a started Send or Memory Write to its end.
int FinishSending(const CommandContext& context, PrinterSession& session,
                  CSettingsExchange& exchange, const SettingsPort& port, ExchangeResult started) {
    bool interrupted = false;
    // A start result other than Pending is already the end. It is reported as it is, with
    // interrupted left false.
    if (started == ExchangeResult::Pending) {
        started = AwaitSending(session, exchange, port, interrupted);
    }
    return ReportSending(context, started, interrupted);
}

// Writes `text` to `path` whole or not at all; empty, or the reason it failed.
std::string WriteWhole(const std::string& path, const std::string& text,
                       const std::vector<std::string>& inputs) {
    // FileFailure converts to true when the write failed; `inputs` is passed to the writer as
    // given.
    const FileFailure failure = WriteFileAtomically(path, text, inputs);
    return failure ? failure.Cause() : std::string();
}

std::string Where(const std::string& file, int lineNumber) {
    return file + ":" + std::to_string(lineNumber);
}

// One message a line, the first kListedRefusals of them, then how many more.
void ReportRefusals(const CommandContext& context, const std::string& file,
                    const std::vector<SettingsFileRefusal>& refusals) {
    // With more refusals than kListedRefusals, only the first kListedRefusals are printed and one
    // last line gives the remainder. Refusal texts go through PrintableLine, and the prefix
    // through Printable, before reaching the error stream.
    const std::size_t listed = std::min(refusals.size(), kListedRefusals);
    for (std::size_t i = 0; i < listed; ++i) {
        const SettingsFileRefusal& refusal = refusals[i];
        *context.err << "zelmor: "
                     << Printable(Where(file, refusal.lineNumber) + ": " +
                                  RefusalReason(refusal, context.language) + ": ")
                     << PrintableLine(refusal.text) << '\n';
    }
    if (refusals.size() > listed) {
        *context.err << "zelmor: " << Printable(file) << ": "
                     << MoreRefusalsText(refusals.size() - listed, context.language) << '\n';
    }
}

// What `settings send --json` tells besides the outcome.
struct SendRecord {
    struct Setting {
        int number = 0;
        std::string name; // empty for a setting the window does not offer
        std::int32_t printer = 0;
        std::int32_t wanted = 0;
        bool changed = false;
    };
    std::vector<Setting> settings;
    std::vector<SettingsFileRefusal> refusals;
    std::vector<std::string> lines; // as queued (or, dry, as they would be), line ends included
    // True only after a real commit Write reported success.
    bool committed = false;
};

// Each setting of the file that the printer reported, once, in the file's order.
void NoteSettings(SendRecord& record, const std::vector<SettingsFileLine>& lines,
                  const SettingsFileCheck& check, const ReceivedValues& received,
                  Language language) {
    // Numbers the check will change, so each listed setting can say whether it is among the
    // changes.
    std::set<int> changed;
    for (const SettingChange& change : check.changes) {
        changed.insert(change.number);
    }
    std::set<int> seen;
    for (const SettingsFileLine& line : lines) {
        const auto printer = received.find(line.number);
        // Skips settings the printer never reported and every repeat of a number after its first
        // line. A number therefore appears once, with the wire value of its first line.
        if (printer == received.end() || !seen.insert(line.number).second) {
            continue;
        }
        record.settings.push_back({line.number, SettingName(line.number, language), printer->second,
                                   line.wireValue, changed.count(line.number) != 0});
    }
}

// The word for a refusal, the same in every language.
const char* FaultName(SettingsFileFault fault) {
    switch (fault) {
    case SettingsFileFault::NotNumberValue:
        return "not-number-value";
    case SettingsFileFault::Conflict:
        return "conflict";
    case SettingsFileFault::NotASetting:
        return "not-a-setting";
    case SettingsFileFault::NotOffered:
        return "not-offered";
    case SettingsFileFault::OutsideLimits:
        return "outside-limits";
    case SettingsFileFault::NotInList:
        return "not-in-list";
    }
    // Reached only for a fault value outside the enum, which then reads as not-number-value.
    return "not-number-value";
}

const char* JsonBool(bool value) {
    return value ? "true" : "false";
}

// The one object of `settings send --json`, ending in a line end.
std::string SendJson(const SendRecord& record, const SendOptions& send, int status,
                     const PortJournal::Figures& figures, Language language) {
    // A failed status whose journal cause is still Done is reported as Failed, so exit_cause never
    // says done for a failing run.
    const EndCause cause =
        status != kExitOk && figures.cause == EndCause::Done ? EndCause::Failed : figures.cause;
    std::string json = "{\"ok\": " + std::string(JsonBool(status == kExitOk)) +
                       ", \"exit_status\": " + std::to_string(status) +
                       ", \"exit_cause\": " + JsonString(EndCauseName(cause)) +
                       ", \"message\": " + JsonString(figures.message) +
                       ", \"dry_run\": " + JsonBool(send.dryRun) + ",\n \"settings\": [";
    // Settings and refusals put a line end before the first element and a comma and line end
    // before each later one; an empty list prints as [].
    for (std::size_t i = 0; i < record.settings.size(); ++i) {
        const SendRecord::Setting& s = record.settings[i];
        json += std::string(i == 0 ? "\n" : ",\n") + "  {\"number\": " + std::to_string(s.number) +
                ", \"name\": " + (s.name.empty() ? "null" : JsonString(s.name)) +
                ", \"printer\": " + std::to_string(s.printer) +
                ", \"wanted\": " + std::to_string(s.wanted) +
                ", \"changed\": " + JsonBool(s.changed) + "}";
    }
    json += "],\n \"refused\": [";
    for (std::size_t i = 0; i < record.refusals.size(); ++i) {
        const SettingsFileRefusal& r = record.refusals[i];
        json +=
            std::string(i == 0 ? "\n" : ",\n") + "  {\"line\": " + std::to_string(r.lineNumber) +
            ", \"text\": " + JsonString(r.text) + ", \"fault\": " + JsonString(FaultName(r.fault)) +
            ", \"reason\": " + JsonString(RefusalReason(r, language)) + "}";
    }
    json += "],\n \"sent\": [";
    bool first = true;
    for (const std::string& line : record.lines) {
        // Each recorded line is parsed back, so "sent" gives numbers and values as parsed from the
        // wire text, not the raw text.
        const ParsedSettingsLine parsed = ParseSettingsLine(
            std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
        if (parsed.kind != ParsedSettingsLine::Kind::Setting) {
            continue; // the commit line
        }
        json += std::string(first ? "" : ", ") + "{\"number\": " + std::to_string(parsed.number) +
                ", \"value\": " + std::to_string(parsed.value) + "}";
        first = false;
    }
    // commit says what was asked and committed what happened; a dry run leaves committed false.
    json += "],\n \"commit\": " + std::string(JsonBool(send.commit)) +
            ", \"committed\": " + JsonBool(record.committed) + "}\n";
    return json;
}

} // namespace

int RunSettingsReceive(const CommandContext& context, const PrinterOptions& options,
                       const std::string& outputPath) {
    // The printer's reply is received into a fresh model, and only the settings it actually
    // reported are listed.
    return WithPrinter(context, options, [&](PrinterSession& session) {
        CSettingsModel model;
        ReceivedValues received;
        const std::string failure = ReceiveInto(context, session, model, received);
        if (!failure.empty()) {
            return context.Fail(failure);
        }
        const std::string listing = SettingsFileText(
            model, [&received](int number) { return received.count(number) != 0; },
            context.language);
        context.NoteMessage(context.texts->receiveFinished);
        // An empty path or "-" writes to standard output. The stream is flushed and its state
        // checked, so a failed write to it still fails the command.
        if (outputPath.empty() || outputPath == "-") {
            *context.out << listing;
            context.out->flush();
            if (!*context.out) {
                return context.Fail(std::string(context.texts->cannotWrite) + ": standard output");
            }
        } else if (const std::string why = WriteWhole(outputPath, listing, options.inputFiles);
                   !why.empty()) {
            // Only a failed file write is noted as a File cause; a failed write to standard output
            // is not.
            context.NoteCause(EndCause::File);
            return context.Fail(std::string(context.texts->cannotWrite) + ": " + outputPath + ": " +
                                why);
        }
        context.Tell(context.texts->receiveFinished);
        return static_cast<int>(kExitOk);
    });
}

namespace {

// Sends `send.file`; with `record`, notes there what --json reports.
int SendFile(const CommandContext& context, const PrinterOptions& options, const SendOptions& send,
             SendRecord* record) {
    const CliTexts& texts = *context.texts;
    // Only a regular file of a settings file's size: a folder would read as empty, a FIFO
    // would wait for ever, a device would never end.
    std::string text;
    // A nonzero error ends the command as a File cause before any printer is opened.
    if (const int error =
            ReadWholeFile(send.file, text, kMaxSettingsFileBytes, &context.reports->Stopped());
        error != 0) {
        context.NoteCause(EndCause::File);
        return context.Fail(std::string(texts.cannotOpenFile) + ": " + send.file + ": " +
                            FileErrorText(error));
    }
    const SettingsFileContents contents = ParseSettingsFile(text);
    // A file that cannot be read as settings is refused before the printer is touched.
    if (!contents.errors.empty()) {
        context.NoteCause(EndCause::File);
        ReportRefusals(context, send.file, contents.errors);
        if (record != nullptr) {
            // Parse errors become the record's refusals, so --json lists them even though no
            // printer was asked.
            record->refusals = contents.errors;
        }
        return context.Fail(texts.nothingSent);
    }
    return WithPrinter(context, options, [&](PrinterSession& session) {
        CSettingsModel model;
        ReceivedValues received;
        // The printer's current values are received first. The model they fill is what the file is
        // checked against and what the Send starts from.
        const std::string failure = ReceiveInto(context, session, model, received);
        if (!failure.empty()) {
            return context.Fail(failure + " (" + texts.nothingSent + ")");
        }
        CSettingLimits limits;
        // Limits come from the context's settings file; the check below uses them with the model.
        limits.LoadLimits(*context.SettingsFile());
        const SettingsFileCheck check = CheckSettingsFile(contents.settings, model, limits);
        if (record != nullptr) {
            // Noted before the refusal check, so --json shows the printer's and the file's values
            // even when the file is refused.
            NoteSettings(*record, contents.settings, check, received, context.language);
        }
        if (!check.refusals.empty()) {
            ReportRefusals(context, send.file, check.refusals);
            if (record != nullptr) {
                record->refusals = check.refusals;
            }
            context.NoteCause(EndCause::File);
            return context.Fail(texts.nothingSent);
        }
        // Changes are applied to the model only once no line is refused, so a partly valid file
        // sends nothing.
        ApplySettingChanges(model, check.changes);
        CSettingsExchange exchange(model);
        if (send.dryRun) {
            RecordingPort recorder;
            // A Send that is still Pending is finished by feeding the recorder's exchange one
            // successful send report.
            ExchangeResult result = exchange.Send(recorder, nullptr);
            if (result == ExchangeResult::Pending) {
                result = exchange.OnSendReport(recorder, false);
            }
            if (result == ExchangeResult::SendFailed) {
                return context.Fail(std::string(texts.sendError) + " (" + texts.nothingSent + ")");
            }
            // A commit is recorded the same way: Write is started and answered with one success.
            if (send.commit && exchange.Write(recorder, nullptr) == ExchangeResult::Pending) {
                static_cast<void>(exchange.OnSendReport(recorder, false));
            }
            // With --json the lines stay in the record instead of being printed, so standard
            // output carries only the JSON object.
            if (record != nullptr) {
                record->lines = recorder.Lines();
                return static_cast<int>(kExitOk);
            }
            for (const std::string& line : recorder.Lines()) {
                *context.out << WithoutLineEnd(line) << '\n';
            }
            return static_cast<int>(kExitOk);
        }
        // With --json the port appends every line the link took to record->lines for the sent
        // list.
        CountedPort port(session.Link(), context, record != nullptr ? &record->lines : nullptr);
        const int sent =
            FinishSending(context, session, exchange, port, exchange.Send(port, nullptr));
        // The commit runs only after a Send that ReportSending counted as kExitOk, which covers
        // SendFinished and NothingChanged.
        if (sent != kExitOk || !send.commit) {
            return sent;
        }
        const int committed =
            FinishSending(context, session, exchange, port, exchange.Write(port, nullptr));
        if (record != nullptr) {
            record->committed = committed == kExitOk;
        }
        return committed;
    });
}

} // namespace

int RunSettingsSend(const CommandContext& context, const PrinterOptions& options,
                    const SendOptions& send) {
    if (!send.json) {
        return SendFile(context, options, send, nullptr);
    }
    // The cause and the last message are what a journal notes; one of our own when no runner
    // keeps one.
    PortJournal ownJournal;
    // A copy, so the fallback journal changes neither the caller's context nor any journal it
    // already has.
    CommandContext noted = context;
    if (noted.journal == nullptr) {
        noted.journal = &ownJournal;
    }
    SendRecord record;
    const int status = SendFile(noted, options, send, &record);
    *context.out << SendJson(record, send, status, noted.journal->Snapshot(), context.language);
    return status;
}

int RunSettingsWrite(const CommandContext& context, const PrinterOptions& options) {
    return WithPrinter(context, options, [&](PrinterSession& session) {
        CSettingsModel model;
        // The exchange starts from an empty model that was never received into, and only its Write
        // is started.
        CSettingsExchange exchange(model);
        CountedPort port(session.Link(), context);
        return FinishSending(context, session, exchange, port, exchange.Write(port, nullptr));
    });
}

} // namespace zelmor::cli
