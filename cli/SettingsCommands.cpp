#include "cli/SettingsCommands.h"

#include "cli/PrinterCommand.h"
#include "link/LinkFrame.h"

namespace zelmor::cli {
namespace {

constexpr std::string_view kCommitLine = "999,00000\r\n";
// A settings line takes milliseconds; only a printer that holds the line takes longer.
constexpr std::chrono::seconds kSendLimit{10};

// The outcome of a send as the user reads it; kExitOk only for a complete one.
int ReportSend(const CommandContext& context, SendOutcome outcome) {
    const CliTexts& texts = *context.texts;
    switch (outcome) {
    case SendOutcome::Complete:
        *context.out << texts.sendFinished << '\n';
        return kExitOk;
    case SendOutcome::Failed:
        return context.Fail(std::string(texts.sendError) + ": " + texts.lineFailed);
    case SendOutcome::Interrupted:
        return context.Fail(std::string(texts.sendError) + ": " + texts.interrupted);
    case SendOutcome::TimedOut:
        break;
    }
    return context.Fail(std::string(texts.sendError) + ": " + texts.printerSilent);
}

} // namespace

int RunSettingsWrite(const CommandContext& context, const PrinterOptions& options) {
    return WithPrinter(context, options, [&](PrinterSession& session) {
        const auto frame = link::MakeLinkFrame(kCommitLine);
        if (session.Link().QueueFrame(frame.data(), frame.size()) != link::CLink::kAccepted) {
            return context.Fail(context.texts->sendError);
        }
        return ReportSend(context, AwaitSend(session, kSendLimit));
    });
}

} // namespace zelmor::cli
