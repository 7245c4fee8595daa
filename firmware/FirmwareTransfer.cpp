/*
 * Drives an XMODEM firmware load as a state machine that never calls the link itself: each event
 * updates FirmwareState and returns a FirmwareStep that names the link call to make and whether to
 * answer ahead, stop the link or end. m_pendingCall remembers the last call handed out, so Refused
 * can undo exactly that one. The frame after the current one is built early in m_next, offered to
 * the link as an answer ahead, and made current by Promote when the expected reply arrives. Finish
 * returns to idle and reports the end with the resend total.
 */
#include "firmware/FirmwareTransfer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zelmor::firmware {

// A null image gives CannotOpenFile and a length of 0 gives EmptyImage, so a load never starts
// with nothing to send.
std::optional<FirmwareText> ImageRefusal(const FirmwareImage* image) {
    if (image == nullptr) {
        return FirmwareText::CannotOpenFile;
    }
    if (image->Length() == 0) {
        return FirmwareText::EmptyImage;
    }
    return std::nullopt;
}

// An empty opener falls back to FirmwareFile::Open, so callers may pass another source of images.
FirmwareTransfer::FirmwareTransfer(ImageOpener opener) : m_opener(std::move(opener)) {
    if (!m_opener) {
        m_opener = [](const std::string& path) { return FirmwareFile::Open(path); };
    }
}

FirmwareStep FirmwareTransfer::Start(const std::string& path) {
    // Every event clears m_pendingCall first, so Refused only ever undoes a call returned by the
    // latest step.
    m_pendingCall = LinkCall::None;
    FirmwareStep step;
    // A second Start while running reports Busy with Afterwards::Nothing and leaves the running
    // load untouched.
    if (IsRunning()) {
        step.end = FirmwareEnd{FirmwareText::Busy, {}, Afterwards::Nothing, FirmwareCause::None, 0};
        return step;
    }
    // m_frame is what CallLink hands to StartFirmware, so the start command must stand there
    // before the step is returned.
    m_frameSize = BuildStartCommand(m_frame);
    std::unique_ptr<FirmwareImage> image = m_opener(path);
    if (const std::optional<FirmwareText> refusal = ImageRefusal(image.get())) {
        step.end = FirmwareEnd{*refusal, path, Afterwards::PageToIdle, FirmwareCause::None, 0};
        return step;
    }
    m_image = std::move(image);
    m_next = {};
    m_blockNumber = 1;
    m_bytesRead = 0;
    m_resends = 0;
    m_totalResends = 0;
    m_length = m_image->Length();
    m_state = FirmwareState::FW_AWAIT_NAK;
    step.call = m_pendingCall = LinkCall::StartFirmware;
    step.started = true;
    return step;
}

// In FW_AWAIT_NAK the written frame is the start command: the first reply is awaited with no
// answer ahead. A written block moves to FW_AWAIT_ACK; other states keep their state and listen
// with an answer offered.
FirmwareStep FirmwareTransfer::BlockSent() {
    m_pendingCall = LinkCall::None;
    switch (m_state) {
    case FirmwareState::FW_IDLE:
        return {};
    case FirmwareState::FW_AWAIT_NAK:
        return Listen(LinkCall::AwaitFirstReply);
    case FirmwareState::FW_SENDING_BLOCK:
        m_state = FirmwareState::FW_AWAIT_ACK;
        break;
    default:
        break;
    }
    FirmwareStep step = Listen(LinkCall::AwaitReply);
    OfferAnswer(step);
    return step;
}

FirmwareStep FirmwareTransfer::Reply(std::uint8_t byte, bool answeredByLink) {
    m_pendingCall = LinkCall::None;
    // In FW_SENDING_BLOCK the current block is not yet written, so any reply then is ignored.
    if (m_state == FirmwareState::FW_IDLE || m_state == FirmwareState::FW_SENDING_BLOCK) {
        return {};
    }
    const bool awaitingNak = m_state == FirmwareState::FW_AWAIT_NAK;
    const std::uint8_t expected = awaitingNak ? kNak : kAck;
    if (byte == expected) {
        // The bytes accepted so far, before the next frame becomes the current one.
        const std::uint32_t accepted = m_bytesRead;
        FirmwareStep step;
        if (m_state == FirmwareState::FW_AWAIT_EOT_ACK) {
            step = Finish(FirmwareText::SendFinished, true, FirmwareCause::None);
        } else if (!Prepare()) {
            // A file that cannot be read to the length it had at the start is never sent as
            // data: the printer would store a different image.
            step = Finish(FirmwareText::CannotOpenFile, true, FirmwareCause::None);
        } else {
            Promote();
            // When the link already wrote the prepared frame by itself, the state moves on as
            // BlockSent would move it; after the last block or EOT, Promote's state stands and
            // OfferAnswer builds nothing for EOT.
            if (answeredByLink) {
                // The link wrote the frame already: its answer is awaited now.
                if (m_state == FirmwareState::FW_SENDING_BLOCK) {
                    m_state = FirmwareState::FW_AWAIT_ACK;
                }
                OfferAnswer(step);
            } else {
                step = Send();
            }
        }
        step.progress = accepted;
        return step;
    }
    // A NAK after the first asks for the current frame again. m_resends counts them per frame
    // (Promote clears it) and is what m_resendLimit bounds; m_totalResends goes into the end
    // report.
    if (!awaitingNak && byte == kNak) {
        ++m_resends;
        ++m_totalResends;
        FirmwareStep step;
        if (answeredByLink) {
            OfferAnswer(step);
        } else {
            step = Send();
        }
        step.resend = true;
        return step;
    }
    // CAN in any waiting state ends the load as cancelled by the printer.
    if (byte == kCan) {
        return Finish(FirmwareText::SendStopped, true, FirmwareCause::PrinterCancelled);
    }
    if (awaitingNak) {
        // The link goes on listening by itself until the first NAK.
        return {};
    }
    // One byte of line noise must not stall the load: the answer may still come.
    FirmwareStep step = Listen(LinkCall::AwaitReply);
    OfferAnswer(step);
    return step;
}

// Only a running load reports a failure, so the further reports of a failing port return empty
// steps.
FirmwareStep FirmwareTransfer::LinkError() {
    m_pendingCall = LinkCall::None;
    // A failing port keeps reporting until the link has taken the stop request; one message.
    if (!IsRunning()) {
        return {};
    }
    return Finish(FirmwareText::CannotReceiveRequest, false, FirmwareCause::LineFailed);
}

// Stop always returns an end, with stopLink set by Finish; when nothing ran, the page goes to idle
// instead of ending a transfer.
FirmwareStep FirmwareTransfer::Stop() {
    m_pendingCall = LinkCall::None;
    const bool wasRunning = IsRunning();
    FirmwareStep step = Finish(FirmwareText::SendStopped, false, FirmwareCause::UserStop);
    if (!wasRunning) {
        step.end->afterwards = Afterwards::PageToIdle;
    }
    return step;
}

// A refused StartFirmware drops the image and ends with stopLink left false; a refused frame write
// ends naming the file, a refused listen ends without it.
FirmwareStep FirmwareTransfer::Refused() {
    const LinkCall refused = std::exchange(m_pendingCall, LinkCall::None);
    switch (refused) {
    case LinkCall::None:
        return {};
    case LinkCall::StartFirmware: {
        m_state = FirmwareState::FW_IDLE;
        m_image.reset();
        FirmwareStep step;
        step.end = FirmwareEnd{FirmwareText::CannotSendRequest,
                               {},
                               Afterwards::PageToIdle,
                               FirmwareCause::LineFailed,
                               0};
        return step;
    }
    case LinkCall::SendFirmwareFrame:
        return Finish(FirmwareText::SendStopped, true, FirmwareCause::LineFailed);
    case LinkCall::AwaitFirstReply:
    case LinkCall::AwaitReply:
        return Finish(FirmwareText::CannotReceiveRequest, false, FirmwareCause::LineFailed);
    }
    return {};
}

FirmwareStep FirmwareTransfer::Send() {
    FirmwareStep step;
    step.call = m_pendingCall = LinkCall::SendFirmwareFrame;
    return step;
}

FirmwareStep FirmwareTransfer::Listen(LinkCall call) {
    FirmwareStep step;
    step.call = m_pendingCall = call;
    return step;
}

FirmwareStep FirmwareTransfer::Finish(FirmwareText text, bool withPath, FirmwareCause cause) {
    FirmwareStep step;
    step.stopLink = true;
    step.end = FirmwareEnd{text, withPath ? ImagePath() : std::string(), Afterwards::EndTransfer,
                           cause, m_totalResends};
    m_state = FirmwareState::FW_IDLE;
    m_pendingCall = LinkCall::None;
    m_next = {};
    return step;
}

// The result is cached, so the several calls for one reply read the file once, and a failed read
// stays failed until Promote or Finish clears m_next. While blocks remain the next frame is a
// block, after the last block it is EOT, and after EOT nothing is built.
bool FirmwareTransfer::Prepare() {
    if (m_next.ready || m_next.failed) {
        return m_next.ready;
    }
    switch (m_state) {
    case FirmwareState::FW_AWAIT_NAK:
    case FirmwareState::FW_SENDING_BLOCK:
    case FirmwareState::FW_AWAIT_ACK:
        m_next.ready = PrepareBlock();
        m_next.failed = !m_next.ready;
        break;
    case FirmwareState::FW_AWAIT_LAST_ACK:
        m_next.size = BuildEndOfTransfer(m_next.frame);
        m_next.bytes = 0;
        m_next.isBlock = false;
        m_next.ready = true;
        break;
    case FirmwareState::FW_IDLE:
    case FirmwareState::FW_AWAIT_EOT_ACK:
        break;
    }
    return m_next.ready;
}

bool FirmwareTransfer::PrepareBlock() {
    std::array<std::uint8_t, kBlockDataSize> data{};
    // Example: for a 300-byte image after two blocks, m_bytesRead is 256 and wanted is 44; the
    // block is padded to 128. The subtraction is done in 64 bits.
    const std::size_t wanted =
        std::min<std::uint64_t>(kBlockDataSize, std::uint64_t{m_length} - m_bytesRead);
    std::size_t got = 0;
    while (got < wanted) {
        const std::ptrdiff_t count =
            m_image ? m_image->Read(std::span(data.data() + got, wanted - got)) : -1;
        // A read of 0 or an error before `wanted` bytes fails the block, so a file that shrank
        // since Start is never sent padded as if complete.
        if (count <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(count);
    }
    m_next.size = BuildDataBlock(m_next.frame, m_blockNumber, std::span(data.data(), got));
    m_next.bytes = static_cast<std::uint32_t>(got);
    m_next.isBlock = true;
    return true;
}

void FirmwareTransfer::Promote() {
    m_frame = m_next.frame;
    m_frameSize = m_next.size;
    m_resends = 0;
    if (m_next.isBlock) {
        m_bytesRead += m_next.bytes;
        ++m_blockNumber;
        // Example: a 256-byte image reaches 256 with block 2, which becomes the last block; a
        // 128-byte image's first block is already the last.
        m_state = m_bytesRead >= m_length ? FirmwareState::FW_AWAIT_LAST_ACK
                                          : FirmwareState::FW_SENDING_BLOCK;
    } else {
        m_state = FirmwareState::FW_AWAIT_EOT_ACK;
    }
    m_next = {};
}

void FirmwareTransfer::OfferAnswer(FirmwareStep& step) {
    // Only a block is built ahead; EOT waits for its answer without one.
    const bool checkingBlock =
        m_state == FirmwareState::FW_AWAIT_ACK || m_state == FirmwareState::FW_AWAIT_LAST_ACK;
    step.answerAhead = checkingBlock && Prepare();
    // With no limit set the link may always resend by itself; with one, only while this frame's
    // resends stay below it.
    step.resendAhead = step.answerAhead && (!m_resendLimit || m_resends < *m_resendLimit);
}

std::string FirmwareTransfer::ImagePath() const {
    // After Refused has released the image the path is empty.
    return m_image ? m_image->FullPath() : std::string();
}

} // namespace zelmor::firmware
