/*
 * Runs a firmware load from the command line. RunFirmwareLoad checks the image first, then opens a
 * printer session in which a FirmwareRun feeds the session's link reports to a FirmwareTransfer
 * and carries out each step the transfer returns. Run waits for reports and applies the reply
 * time-out, OnPosted turns posted link messages into transfer calls, and Carry performs every
 * step: it counts NAKs, enforces the resend limit, updates the bar and the journal, and calls the
 * link. Once a step carries an end, Finish turns it into the exit status. m_cause holds why the
 * load ended when the transfer's own text does not say, and is added to the failure message.
 */
#include "cli/FirmwareCommand.h"

#include "cli/PrinterCommand.h"
#include "cli/TransferProgress.h"
#include "firmware/FirmwareLinkCall.h"
#include "firmware/FirmwareTransfer.h"
#include "link/LinkMessages.h"
#include "platform/files/FileAccess.h"

#include <optional>

namespace zelmor::cli {
namespace {

using firmware::FirmwareEnd;
using firmware::FirmwareStep;
using firmware::FirmwareText;
using firmware::LinkCall;

// A reply byte equal to this value is treated as the printer cancelling. The cause is noted before
// the transfer sees the byte.
constexpr std::uint8_t kCan = 0x18;

// One load over one session: the transfer decides, this carries its steps out on the link and
// keeps the limits that unattended use needs.
class FirmwareRun {
public:
    FirmwareRun(const CommandContext& context, PrinterSession& session,
                const FirmwareOptions& options)
        : m_context(context), m_session(session), m_options(options) {
        // The NAK beyond the limit comes back unanswered and ends the load below.
        m_transfer.LimitResends(options.retries);
    }

    int Run() {
        // Fractional seconds become a steady_clock duration, truncated by the cast: 60 gives 60 s
        // and 0.5 gives 500 ms.
        const auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(m_options.replyTimeoutSeconds));
        // The first step may already end the load, in which case the loop never runs.
        std::optional<int> status = Carry(m_transfer.Start(m_options.image));
        while (!status) {
            std::optional<LinkReport> report =
                m_session.Reports().WaitNext(std::chrono::steady_clock::now() + timeout);
            // After silence the transfer is asked to stop. Stop's step goes through Carry like any
            // other, and the loop goes on until a step ends the load.
            if (!report) {
                m_cause = m_context.texts->printerSilent;
                m_context.NoteCause(EndCause::Silent);
                status = Carry(m_transfer.Stop());
                continue;
            }
            switch (report->kind) {
            case LinkReport::Kind::Interrupted:
                m_cause = m_context.texts->interrupted;
                m_context.NoteCause(EndCause::Interrupted);
                status = Carry(m_transfer.Stop());
                break;
            case LinkReport::Kind::Line:
                // The transfer is not told of a Line report. It is completed here and the wait
                // goes on.
                report->line->Complete();
                break;
            case LinkReport::Kind::Posted:
                status = OnPosted(report->message, report->wParam, report->lParam);
                break;
            }
        }
        return *status;
    }

private:
    // Messages not listed here return no status, so the load keeps running.
    std::optional<int> OnPosted(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
        switch (message) {
        case link::WM_FW_BLOCK_SENT:
            return Carry(m_transfer.BlockSent());
        case link::WM_FW_REPLY: {
            // The reply byte is the low byte of wParam. lParam says whether the printer's reply
            // was answered.
            const auto byte = static_cast<std::uint8_t>(wParam & 0xFF);
            if (byte == kCan) {
                m_cause = m_context.texts->printerCancelled;
                m_context.NoteCause(EndCause::Cancelled);
            }
            return Carry(m_transfer.Reply(byte, lParam == link::kFwReplyAnswered));
        }
        case link::WM_FW_LINK_ERROR:
            m_cause = m_context.texts->lineFailed;
            m_context.NoteCause(EndCause::LineFailed);
            return Carry(m_transfer.LinkError());
        default:
            return std::nullopt;
        }
    }

    // Does what a step says, in its order; the exit status once the load has ended.
    std::optional<int> Carry(FirmwareStep step) {
        for (;;) {
            // Every refusal counts, the one beyond the limit too.
            if (step.resend && m_context.journal != nullptr) {
                m_context.journal->AddNak();
            }
            // The journal has already counted this refusal. With retries 10, the 11th resend is
            // replaced by a Stop step, so that block is not sent again.
            if (step.resend && m_transfer.Resends() > m_options.retries) {
                m_cause = Fill(m_context.texts->blockRefused, std::to_string(m_transfer.Resends()));
                m_context.NoteCause(EndCause::Refused);
                step = m_transfer.Stop();
            }
            if (step.progress) {
                if (m_progress) {
                    m_progress->Update(*step.progress, m_naks, std::chrono::steady_clock::now());
                }
                if (m_context.journal != nullptr) {
                    m_context.journal->Progress(*step.progress);
                }
            }
            if (step.stopLink) {
                static_cast<void>(m_session.Link().RequestFirmwareStop());
            }
            // When the link refuses the call, the transfer's answer to that becomes the step, and
            // the loop carries it out in turn.
            if (!firmware::CallLink(m_session.Link(), step.call, m_transfer)) {
                step = m_transfer.Refused();
                continue;
            }
            // Counted only after the link call succeeded, unlike the journal's count, so the bar
            // shows resends actually sent.
            if (step.resend) {
                ++m_naks;
            }
            if (step.answerAhead) {
                static_cast<void>(firmware::AnswerAhead(m_session.Link(), step, m_transfer));
            }
            if (step.started && m_context.journal != nullptr) {
                m_context.journal->Start(m_transfer.Length());
            }
            // The bar exists only from the started step on and is drawn at zero at once. Earlier
            // progress steps find no bar.
            if (step.started && m_options.showProgress) {
                m_progress.emplace(*m_context.err, m_options.progressBar, m_transfer.Length(),
                                   std::chrono::steady_clock::now());
                m_progress->Update(0, 0, std::chrono::steady_clock::now());
            }
            if (step.end) {
                return Finish(*step.end);
            }
            // No end yet: Run keeps waiting for reports.
            return std::nullopt;
        }
    }

    // Busy and CannotSendRequest share one text. A value outside the enum yields an empty text.
    [[nodiscard]] const char* Text(FirmwareText text) const {
        const CliTexts& texts = *m_context.texts;
        switch (text) {
        case FirmwareText::Busy:
            return texts.cannotSendRequest;
        case FirmwareText::CannotOpenFile:
            return texts.cannotOpenFile;
        case FirmwareText::EmptyImage:
            return texts.imageEmpty;
        case FirmwareText::CannotSendRequest:
            return texts.cannotSendRequest;
        case FirmwareText::SendFinished:
            return texts.sendFinished;
        case FirmwareText::SendStopped:
            return texts.sendStopped;
        case FirmwareText::CannotReceiveRequest:
            return texts.cannotReceive;
        }
        return "";
    }

    int Finish(const FirmwareEnd& end) {
        m_transfer.CloseImage();
        std::string message = Text(end.text);
        if (!end.path.empty()) {
            // For example "TEXT: image.bin".
            message += ": " + end.path;
        }
        // On success m_cause is not added, even if a cause was noted during the load.
        if (end.text == FirmwareText::SendFinished) {
            // The bar ends its line first, so that the message stands on a line of its own.
            m_context.NoteMessage(message);
            if (m_progress) {
                m_progress->Finish(std::chrono::steady_clock::now());
            }
            m_context.Tell(message);
            return kExitOk;
        }
        if (m_progress) {
            m_progress->Abandon();
        }
        if (end.text == FirmwareText::CannotOpenFile || end.text == FirmwareText::EmptyImage) {
            m_context.NoteCause(EndCause::File);
        }
        // For example, after a silence the message reads "TEXT: image.bin: SILENT-TEXT".
        if (!m_cause.empty()) {
            message += ": " + m_cause;
        }
        return m_context.Fail(message);
    }

    const CommandContext& m_context;
    PrinterSession& m_session;
    const FirmwareOptions& m_options;
    firmware::FirmwareTransfer m_transfer;
    std::optional<TransferProgress> m_progress;
    // Resends that reached the link, as shown on the bar.
    std::uint32_t m_naks = 0;
    std::string m_cause; // why the load ended, when the transfer's text does not say
};

} // namespace

// The image checked here is released on return. The transfer is given the path and opens it itself
// in Start. An empty image and an unopenable file fail with the File cause, and only the latter
// adds the file error's text.
int RunFirmwareLoad(const CommandContext& context, const PrinterOptions& options,
                    const FirmwareOptions& firmware) {
    // An image that cannot be loaded is refused before the printer is put in download mode.
    int error = 0;
    const std::unique_ptr<firmware::FirmwareImage> image =
        firmware::FirmwareFile::Open(firmware.image, &error);
    if (const std::optional<FirmwareText> refusal = firmware::ImageRefusal(image.get())) {
        context.NoteCause(EndCause::File);
        const CliTexts& texts = *context.texts;
        if (*refusal == FirmwareText::EmptyImage) {
            return context.Fail(std::string(texts.imageEmpty) + ": " + firmware.image);
        }
        return context.Fail(std::string(texts.cannotOpenFile) + ": " + firmware.image + ": " +
                            FileErrorText(error));
    }
    return WithPrinter(context, options, [&](PrinterSession& session) {
        FirmwareRun run(context, session, firmware);
        return run.Run();
    });
}

} // namespace zelmor::cli
