/*
 * Wraps a printer command's work in fixed steps: resolve the connection, open an optional trace
 * file, open the session, run the body, stop the link and finish the trace. Before each failure is
 * reported, its end cause is noted on the context, so the cause and the message agree. AwaitSend
 * reads the session's report queue until a send ends, a deadline passes or the work is
 * interrupted.
 */
#include "cli/PrinterCommand.h"

#include "link/LinkMessages.h"
#include "platform/comm/OpenFailure.h"

#include <algorithm>

namespace zelmor::cli {

int WithPrinter(const CommandContext& context, const PrinterOptions& options,
                const std::function<int(PrinterSession&)>& body) {
    std::string problem;
    std::optional<Connection> connection =
        ResolveConnection(options.connection, *context.SettingsFile(), &problem);
    if (!connection) {
        // This is a usage error; when ResolveConnection left the problem text empty, the generic
        // no-port text is used instead.
        return context.Usage(problem.empty() ? std::string(context.texts->noPort) : problem);
    }
    std::optional<TraceFile> trace;
    if (!options.traceFile.empty()) {
        // The trace is opened before the port, so a file that cannot be written fails the command
        // before the printer is touched.
        trace.emplace(options.traceFile, options.inputFiles);
        if (!trace->IsOpen()) {
            context.NoteCause(EndCause::File);
            return context.Fail(std::string(context.texts->cannotWrite) + ": " +
                                trace->Failure().Text());
        }
    }
    PrinterSession session(std::move(*connection), *context.reports, context.executableDir);
    if (!session.Open()) {
        context.NoteCause(EndCause::OpenFailed);
        return context.Fail(ConnectFailureText(*context.texts, session));
    }
    int status = body(session);
    // The link is stopped before the trace is finished, whatever status the body returned.
    session.Stop();
    if (trace && !trace->Finish()) {
        context.NoteCause(EndCause::File);
        // A trace that fails to finish raises the status to at least the failure's status, while a
        // higher status from the body is kept.
        status = std::max(status, context.Fail(std::string(context.texts->cannotWrite) + ": " +
                                               trace->Failure().Text()));
    }
    return status;
}

std::string ConnectFailureText(const CliTexts& texts, const PrinterSession& session) {
    const Connection& connection = session.GetConnection();
    return std::string(texts.cannotConnect) + ": " +
           comm::PortFailureText(connection.shownName, session.Failure(),
                                 IsParallelPortName(connection.settings.portName), texts.language);
}

SendOutcome AwaitSend(PrinterSession& session, std::chrono::milliseconds limit) {
    // One deadline covers the whole wait, so skipped reports do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::optional<LinkReport> report = session.Reports().WaitNext(deadline);
        if (!report) {
            return SendOutcome::TimedOut;
        }
        switch (report->kind) {
        case LinkReport::Kind::Interrupted:
            return SendOutcome::Interrupted;
        case LinkReport::Kind::Line:
            // Line reports are completed and then skipped, and the wait goes on.
            report->line->Complete();
            continue;
        case LinkReport::Kind::Posted:
            break;
        }
        if (report->message == link::WM_SEND_FAILED) {
            return SendOutcome::Failed;
        }
        // WM_SEND_COMPLETE alone does not end the wait: the link must also be idle. Then Drain
        // must succeed, or the result is TimedOut.
        if (report->message == link::WM_SEND_COMPLETE &&
            session.Link().GetState() == link::LinkState::Idle) {
            return session.Drain() ? SendOutcome::Complete : SendOutcome::TimedOut;
        }
    }
}

} // namespace zelmor::cli
