#pragma once

#include "firmware/FirmwareFrames.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zelmor::firmware {

// The link operation that a step asks for. The two frame calls take Frame().
enum class LinkCall {
    None,
    StartFirmware,     // the start command; the link writes it (serial) or listens at once
    SendFirmwareFrame, // a block or EOT, new or sent again
    AwaitFirstReply,   // listen, keeping the wait for the first reply
    AwaitReply,        // listen for the answer to the frame just written
};

// The texts a transfer ends with; each caller words them in its own language.
enum class FirmwareText {
    Busy,                 // a start while a transfer runs
    CannotOpenFile,       // the image cannot be opened, or reading it failed
    EmptyImage,           // the image holds no bytes: the printer would store padding only
    CannotSendRequest,    // the link refused the start
    SendFinished,         // the printer acknowledged EOT
    SendStopped,          // CAN, a refused frame, or the user's stop
    CannotReceiveRequest, // the link refused a listen, or failed
};

// Why an image (null: one that could not be opened) is refused before the printer is asked for
// anything, or nothing when it can be loaded. A caller that checks a file before it opens the
// port refuses it with the same text as the transfer would.
[[nodiscard]] std::optional<FirmwareText> ImageRefusal(const FirmwareImage* image);

// What the caller does after showing an ending's text.
enum class Afterwards {
    Nothing,     // a start was refused because a transfer runs: that one goes on untouched
    PageToIdle,  // a start was refused: the page leaves its sending mode
    EndTransfer, // a transfer ended: CloseImage, navigation back, the page to idle
};

// Why a transfer ended, beyond its text: the window and the tool both word it from this, so that
// a printer's cancel is never told as the user's Stop.
enum class FirmwareCause {
    None,             // it finished, or no transfer ran
    UserStop,         // Stop (the user, or a caller's own limit)
    PrinterCancelled, // the printer sent CAN
    LineFailed,       // the link failed to write or read, or refused a frame or a listen
};

struct FirmwareEnd {
    FirmwareText text;
    std::string path; // shown after the text; empty for none
    Afterwards afterwards;
    FirmwareCause cause;
    // How often the printer refused a block (NAK) during the whole load.
    std::uint32_t refusals;
};

// What to do after one event, in this order:
// 1. progress: show this count of Length() as done;
// 2. stopLink: RequestFirmwareStop on the link;
// 3. call: the link operation (with Frame() for the frame calls); when the link refuses it, hand
//    the refusal to Refused() and do what that returns instead of the rest of this step;
// 4. answerAhead: hand NextFrame() to the link as the answer to the coming reply
//    (AnswerNextReply, with a resend on NAK when resendAhead). A refusal is no failure: the
//    reply came first and is reported as an unanswered one;
// 5. started: the transfer runs: show 0 of Length() and offer Stop;
// 6. end: show the text and the path, then what `afterwards` says.
struct FirmwareStep {
    std::optional<std::uint32_t> progress;
    bool stopLink = false;
    LinkCall call = LinkCall::None;
    bool started = false;
    // The call repeats the last frame after the printer's NAK (Resends() counts them); or the
    // link has already repeated it.
    bool resend = false;
    bool answerAhead = false;
    bool resendAhead = false;
    std::optional<FirmwareEnd> end;
};

// A firmware load as the printer's protocol has it, without any port or window: the caller feeds
// the link's reports (BlockSent, Reply, LinkError) and the user's requests (Start, Stop), does
// what each returned step says, and reports a refused link call back through Refused().
//
// The transfer has no clock: a caller that wants a reply time-out or a limit on resends keeps it
// itself (Resends() counts the NAKs of the current frame) and ends the transfer with Stop().
//
// While the printer checks a frame, the frame that its ACK calls for is built ahead and offered
// to the link (answerAhead), which writes it as soon as the ACK comes, without waiting for the
// owner's turn; the frames on the line are the same either way.
class FirmwareTransfer {
public:
    using ImageOpener = std::function<std::unique_ptr<FirmwareImage>(const std::string& path)>;

    // Images are opened with `opener`; files on disk when none is given.
    explicit FirmwareTransfer(ImageOpener opener = nullptr);

    // A caller that ends the transfer once one frame was refused more than `retries` times
    // (Resends()) says so here, so that the link never answers such a NAK ahead of it.
    void LimitResends(std::uint32_t retries) { m_resendLimit = retries; }

    // The user asks to load the image at `path`.
    [[nodiscard]] FirmwareStep Start(const std::string& path);
    // The link wrote the frame handed over last (WM_FW_BLOCK_SENT).
    [[nodiscard]] FirmwareStep BlockSent();
    // The printer answered with `byte` (WM_FW_REPLY); `answeredByLink` when the link has already
    // written the answer handed over (lParam kFwReplyAnswered).
    [[nodiscard]] FirmwareStep Reply(std::uint8_t byte, bool answeredByLink = false);
    // The link failed to write a frame or to read an answer (WM_FW_LINK_ERROR).
    [[nodiscard]] FirmwareStep LinkError();
    // The user stops the load (WM_FW_STOP); ends with SendStopped whether or not one runs.
    [[nodiscard]] FirmwareStep Stop();
    // The link refused the call of the step returned last.
    [[nodiscard]] FirmwareStep Refused();

    // Closes the image of an ended transfer; the caller does so after showing the ending.
    void CloseImage() { m_image.reset(); }

    [[nodiscard]] FirmwareState State() const { return m_state; }
    [[nodiscard]] bool IsRunning() const { return m_state != FirmwareState::FW_IDLE; }
    // The frame last built, as a LinkFrame (length byte first); resent unchanged on NAK.
    [[nodiscard]] std::span<const std::uint8_t> Frame() const {
        return {m_frame.data(), m_frameSize};
    }
    // The frame that the printer's ACK of Frame() calls for, built ahead; valid after a step
    // with answerAhead.
    [[nodiscard]] std::span<const std::uint8_t> NextFrame() const {
        return {m_next.frame.data(), m_next.size};
    }
    [[nodiscard]] std::uint32_t Length() const { return m_length; }
    // Bytes of the image in the frames handed to the link so far (the one built ahead not
    // counted), and the number of the block after them.
    [[nodiscard]] std::uint32_t BytesRead() const { return m_bytesRead; }
    [[nodiscard]] std::uint8_t NextBlockNumber() const { return m_blockNumber; }
    // NAKs in a row for the frame last built.
    [[nodiscard]] std::uint32_t Resends() const { return m_resends; }
    // NAKs of every block of the running (or last) load.
    [[nodiscard]] std::uint32_t TotalResends() const { return m_totalResends; }

private:
    [[nodiscard]] FirmwareStep Send();
    [[nodiscard]] FirmwareStep Listen(LinkCall call);
    [[nodiscard]] FirmwareStep Finish(FirmwareText text, bool withPath, FirmwareCause cause);
    // Builds the frame that follows the current one on its ACK (the next block, or EOT after the
    // last) unless built already; false when there is none or the image could not be read.
    [[nodiscard]] bool Prepare();
    // Reads the next block of the image into m_next; false when the image could not be read.
    [[nodiscard]] bool PrepareBlock();
    // Makes the prepared frame the current one.
    void Promote();
    // Offers the prepared frame to the link when the printer checks a block now.
    void OfferAnswer(FirmwareStep& step);
    [[nodiscard]] std::string ImagePath() const;

    ImageOpener m_opener;
    std::unique_ptr<FirmwareImage> m_image;
    FirmwareState m_state = FirmwareState::FW_IDLE;
    std::uint32_t m_length = 0;
    std::uint32_t m_bytesRead = 0;
    std::uint8_t m_blockNumber = 1;
    FirmwareFrame m_frame{};
    std::size_t m_frameSize = 0;
    std::uint32_t m_resends = 0;
    std::uint32_t m_totalResends = 0;
    LinkCall m_pendingCall = LinkCall::None;
    std::optional<std::uint32_t> m_resendLimit;
    // The frame after the current one, built ahead of the printer's ACK.
    struct Prepared {
        FirmwareFrame frame{};
        std::size_t size = 0;
        std::uint32_t bytes = 0; // image bytes that it carries
        bool isBlock = false;    // a block, or EOT
        bool ready = false;
        bool failed = false; // the image could not be read to its length
    };
    Prepared m_next;
};

} // namespace zelmor::firmware
