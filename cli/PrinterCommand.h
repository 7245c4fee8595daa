#pragma once

#include "cli/CommandContext.h"
#include "cli/PrinterSession.h"
#include "cli/SettingsCommands.h"
#include "cli/TraceFile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelmor::cli {

// The frame of every printer command: resolves the connection (a usage error when no port is
// chosen), starts the trace file, opens the session (a failure with its cause when the port
// cannot be opened) and hands it to `body`; the link is stopped when the body returns.
[[nodiscard]] int WithPrinter(const CommandContext& context, const PrinterOptions& options,
                              const std::function<int(PrinterSession&)>& body);

// The message of a failed open: the window's text, the port, its device and the cause.
[[nodiscard]] std::string ConnectFailureText(const CliTexts& texts, const PrinterSession& session);

// How a send of queued frames ended.
enum class SendOutcome { Complete, Failed, Interrupted, TimedOut };

// Waits for the worker to report the end of a send, then for the bytes to leave the port.
// Reports other than the send's own are skipped.
[[nodiscard]] SendOutcome AwaitSend(PrinterSession& session, std::chrono::milliseconds limit);

} // namespace zelmor::cli
