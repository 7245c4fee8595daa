// The transfer state machine: one pass of the worker per call of CLink::Step.

#include "link/Link.h"
#include "link/LinkMessages.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace zelmor::link {
namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr char kSettingsRequest[] = "0,0\r\n";
// The receive timer: one second from the request and from the end of each line.
constexpr std::uint32_t kLineTimeoutTenths = 10;

// Two lower-case hexadecimal digits per byte ("%02x"), each followed by `separator` when there
// is one.
std::string HexBytes(const std::uint8_t* bytes, std::size_t count, std::string_view separator) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * (2 + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
        text += separator;
    }
    return text;
}

} // namespace

void CLink::Step() {
    m_passStart = m_state.Load();
    switch (m_passStart.state) {
    case LinkState::Idle:
        StepIdle();
        break;
    case LinkState::Sending:
        StepSending();
        break;
    case LinkState::RequestSettings:
        StepRequestSettings();
        break;
    case LinkState::ReceiveLines:
        StepReceiveLines();
        break;
    case LinkState::DrainInput:
        StepDrainInput();
        break;
    case LinkState::FirmwareHold:
        StepFirmwareHold();
        break;
    case LinkState::FirmwareListen:
    case LinkState::FirmwareAnswerReady:
        StepFirmwareListen();
        break;
    case LinkState::FirmwareSend:
        StepFirmwareSend();
        break;
    case LinkState::Closed:
        break;
    }
}

bool CLink::ReadByte(std::uint8_t& byte, bool& got) {
    got = false;
    std::size_t count = 0;
    if (IsParallel()) {
        // A parallel read waits up to ten seconds for its byte and fails when none came. The
        // wait ends early, as a read without a byte, when nobody wants the byte any more: the
        // link stops, the owner moved the transfer on (a firmware frame accepted while the
        // first reply was pending must not wait for the listen to time out and be followed by
        // a link error), or a firmware transfer is to be dropped.
        // An answer handed over to a listen does not end it: the byte is still wanted.
        const SharedLinkState::Snapshot seen = m_state.Load();
        const auto wanted = [this, seen] {
            const SharedLinkState::Snapshot now = m_state.Load();
            const bool answerHandedOver = seen.state == LinkState::FirmwareListen &&
                                          now.state == LinkState::FirmwareAnswerReady &&
                                          now.generation == seen.generation + 1;
            const bool listening = now.state == LinkState::FirmwareListen ||
                                   now.state == LinkState::FirmwareAnswerReady;
            return !IsStopRequested() && (now.generation == seen.generation || answerHandedOver) &&
                   !(listening && m_fwStopRequested.load());
        };
        if (m_parallelPort->Read(&byte, 1, count, wanted)) {
            got = true;
            return true;
        }
        return !wanted();
    }
    if (!m_serialPort.Read(&byte, 1, count)) {
        return false;
    }
    got = count == 1;
    return true;
}

bool CLink::WritePort(const std::uint8_t* data, std::size_t count, std::size_t& written) {
    written = 0;
    if (IsParallel()) {
        return m_parallelPort->Write(data, count, written);
    }
    return m_serialPort.Write(data, count, written);
}

void CLink::PostToOwner(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (LinkOwner* owner = m_owner.load()) {
        owner->Post(message, wParam, lParam);
    }
}

bool CLink::DeliverLine() {
    auto delivery = std::make_shared<LineDelivery>(
        std::vector<std::uint8_t>(m_lineBuffer.begin(), m_lineBuffer.begin() + m_lineLength));
    Reach(HandOff::LineRegistering);
    {
        std::lock_guard lock(m_deliveryLock);
        m_pendingDelivery = delivery;
    }
    // Stop cancels the pending delivery; a request raised before it was registered is seen here.
    if (IsStopRequested()) {
        delivery->Cancel();
    }
    Reach(HandOff::LineRegistered);
    if (LinkOwner* owner = m_owner.load()) {
        owner->DeliverLine(delivery);
    } else {
        delivery->Complete();
    }
    const bool handled = delivery->Wait();
    {
        std::lock_guard lock(m_deliveryLock);
        m_pendingDelivery.reset();
    }
    return handled;
}

std::chrono::nanoseconds CLink::LineGapLeft() {
    if (m_nextLineAt == std::chrono::nanoseconds::min()) {
        return std::chrono::nanoseconds::zero();
    }
    const std::chrono::nanoseconds now = m_clock->Now();
    if (m_lineLeaving && now >= m_nextLineAt - kLineGap) {
        // The line has had its time at the port's speed. A port that still holds some of it
        // (the printer's flow control) sends it later: the quiet time counts from then.
        if (m_serialPort.OutputWaiting()) {
            m_lineHeld = true;
            return kLineLeftPoll;
        }
        m_lineLeaving = false;
        if (m_lineHeld) {
            m_lineHeld = false;
            m_nextLineAt = now + kLineGap;
        }
    }
    return std::max(m_nextLineAt - now, std::chrono::nanoseconds::zero());
}

bool CLink::WriteLine(const std::uint8_t* data, std::size_t count, std::size_t& written) {
    const bool ok = WritePort(data, count, written);
    // The driver takes the bytes before the line has carried them. Counted from the end of the
    // write (never from before it: the worker may lose the processor in between), the last of
    // them has surely left after their time at the port's speed.
    m_nextLineAt = m_clock->Now() +
                   m_serialPort.CharacterTime() * static_cast<std::int64_t>(written) + kLineGap;
    m_lineLeaving = !IsParallel();
    m_lineHeld = false;
    return ok;
}

bool CLink::WriteNextLine(std::size_t& written) {
    written = 0;
    const int taken = m_sendQueue.Get(m_frameBuffer.data(), m_frameBuffer.size());
    if (taken <= 0) {
        return false;
    }
    // Frames are checked when queued; the clamp keeps a stale slot byte from ever being sent.
    m_framePayload = std::min<std::size_t>(m_frameBuffer[0], static_cast<std::size_t>(taken) - 1);
    const bool sent = WriteLine(m_frameBuffer.data() + 1, m_framePayload, written);
    // What went out, as a firmware frame is traced: a settings line sent is as much a part of
    // the exchange as the answer read.
    if (TraceEnabled()) {
        Trace(HexBytes(m_frameBuffer.data() + 1, written, " ") + "\n");
    }
    return sent;
}

bool CLink::WriteFirmwareFrame() {
    std::size_t written = 0;
    const bool sent = WritePort(m_frameBuffer.data() + 1, m_framePayload, written);
    if (TraceEnabled()) {
        Trace(HexBytes(m_frameBuffer.data() + 1, written, " ") + "\n");
    }
    return sent;
}

void CLink::StepIdle() {
    if (IsParallel()) {
        return;
    }
    // Stray input is drained one byte per pass.
    std::uint8_t byte = 0;
    bool got = false;
    static_cast<void>(ReadByte(byte, got));
}

void CLink::StepSending() {
    if (!m_sendQueue.HasData()) {
        if (m_state.Move(LinkState::Sending, LinkState::Idle)) {
            PostToOwner(WM_SEND_FAILED);
        }
        return;
    }
    if (LineGapLeft() > std::chrono::nanoseconds::zero()) {
        return; // the printer's quiet time after the last line is not over
    }
    std::size_t written = 0;
    if (!WriteNextLine(written)) {
        // Lines still waiting must not go out after a failure. The snapshot is taken before the
        // queue is emptied, so a frame the owner queues after that keeps the link Sending.
        SharedLinkState::Snapshot seen = m_state.Load();
        while (seen.state == LinkState::Sending) {
            m_sendQueue.Clear();
            if (m_state.Replace(seen, LinkState::Idle)) {
                PostToOwner(WM_SEND_FAILED);
                return;
            }
            seen = m_state.Load();
        }
        return;
    }
    // Look at the state before the queue: a frame queued after this look advances the
    // generation, so the replacement fails and the frame is not left behind.
    SharedLinkState::Snapshot seen = m_state.Load();
    while (seen.state == LinkState::Sending && !m_sendQueue.HasData()) {
        Reach(HandOff::QueueFoundEmpty);
        if (m_state.Replace(seen, LinkState::Idle)) {
            PostToOwner(WM_SEND_COMPLETE);
            return;
        }
        // The owner published a frame meanwhile. It puts its frame before it publishes, so with
        // the queue still empty this pass has already written that frame: the batch is complete.
        // Staying Sending would report a failure for it on the next pass.
        seen = m_state.Load();
    }
}

void CLink::DiscardWaitingInput() {
    if (IsParallel()) {
        return;
    }
    std::uint8_t byte = 0;
    bool got = true;
    for (std::size_t count = 0; got && count < kLineCapacity; ++count) {
        if (!ReadByte(byte, got)) {
            return;
        }
    }
}

void CLink::StepRequestSettings() {
    if (LineGapLeft() > std::chrono::nanoseconds::zero()) {
        return;
    }
    // Bytes that came before the request (noise after an earlier answer, which the idle passes
    // drain only a byte at a time) would run into the first line of the answer and have it
    // dropped, so that a setting went missing from a reception reported as finished. The bound
    // keeps a printer that never stops talking from holding the request back.
    DiscardWaitingInput();
    std::memcpy(m_frameBuffer.data(), kSettingsRequest, sizeof kSettingsRequest - 1);
    std::size_t written = 0;
    if (WriteLine(m_frameBuffer.data(), sizeof kSettingsRequest - 1, written)) {
        Trace("\n");
        m_lineLength = 0;
        m_receiveTimer.Arm(kLineTimeoutTenths);
        static_cast<void>(m_state.Move(LinkState::RequestSettings, LinkState::ReceiveLines));
    } else if (m_state.Move(LinkState::RequestSettings, LinkState::Idle)) {
        PostToOwner(WM_RECEIVE_FAILED, kReceiveNoAnswer);
    }
}

void CLink::FailReception(std::uintptr_t cause) {
    if (m_state.Move(LinkState::ReceiveLines, LinkState::DrainInput)) {
        PostToOwner(WM_RECEIVE_FAILED, cause);
    }
}

void CLink::StepReceiveLines() {
    // The bytes of a pass go to the trace output in one piece, and are formatted only when
    // someone reads the trace.
    const std::size_t passFrom = m_lineLength;
    const auto traceBytes = [&] {
        if (m_lineLength > passFrom && TraceEnabled()) {
            Trace(HexBytes(m_lineBuffer.data() + passFrom, m_lineLength - passFrom, ""));
        }
    };
    while (!IsStopRequested()) {
        std::uint8_t byte = 0;
        bool got = false;
        if (!ReadByte(byte, got)) {
            traceBytes();
            FailReception(kReceiveReadFailed);
            return;
        }
        if (!got) {
            traceBytes();
            if (m_receiveTimer.Expired()) {
                FailReception(kReceiveNoAnswer);
            }
            return;
        }
        m_lineBuffer[m_lineLength++] = byte;
        if (byte == kLineFeed) {
            traceBytes();
            Trace("\n");
            m_receiveTimer.Arm(kLineTimeoutTenths);
            // The owner may end the reception (StopReceive) while it handles the line; the
            // state is read afresh by the next pass.
            DeliverLine();
            m_lineLength = 0;
            return;
        }
        if (m_lineLength >= kLineCapacity) {
            traceBytes();
            FailReception(kReceiveLineTooLong);
            return;
        }
    }
    traceBytes();
}

void CLink::StepDrainInput() {
    if (!IsParallel()) {
        // A printer that never stops talking keeps this loop going; the stop request ends it.
        std::uint8_t byte = 0;
        bool got = true;
        while (got && !IsStopRequested()) {
            if (!ReadByte(byte, got)) {
                break;
            }
        }
        if (IsStopRequested()) {
            return;
        }
    }
    static_cast<void>(m_state.Move(LinkState::DrainInput, LinkState::Idle));
}

bool CLink::TakeFirmwareStop(SharedLinkState::Snapshot seen) {
    if (!m_fwStopRequested.exchange(false)) {
        return false;
    }
    if (m_state.Replace(seen, LinkState::Idle)) {
        return true;
    }
    // The owner moved the transfer on meanwhile; the request waits for the next hold.
    m_fwStopRequested = true;
    return false;
}

void CLink::StepFirmwareHold() {
    const SharedLinkState::Snapshot seen = m_state.Load();
    if (seen.state != LinkState::FirmwareHold || TakeFirmwareStop(seen)) {
        return;
    }
    if (m_firstReplyPending.load()) {
        static_cast<void>(m_state.Replace(seen, LinkState::FirmwareListen));
    }
}

bool CLink::LeaveListen(LinkState next) {
    SharedLinkState::Snapshot seen = m_state.Load();
    while (seen.state == LinkState::FirmwareListen ||
           seen.state == LinkState::FirmwareAnswerReady) {
        if (m_state.Replace(seen, next)) {
            return true;
        }
        seen = m_state.Load();
    }
    return false;
}

void CLink::StepFirmwareListen() {
    const SharedLinkState::Snapshot seen = m_state.Load();
    if (seen.state != LinkState::FirmwareListen && seen.state != LinkState::FirmwareAnswerReady) {
        return;
    }
    std::uint8_t byte = 0;
    bool got = false;
    if (!ReadByte(byte, got)) {
        static_cast<void>(LeaveListen(LinkState::FirmwareHold));
        PostToOwner(WM_FW_LINK_ERROR);
        return;
    }
    if (got) {
        Reach(HandOff::ReplyRead);
        TakeReply(byte);
        return;
    }
    // A silent printer would otherwise keep a stopped transfer listening for ever.
    static_cast<void>(TakeFirmwareStop(m_state.Load()));
}

void CLink::TakeReply(std::uint8_t byte) {
    // The state is looked at after the byte came: an answer handed over while the byte was on
    // its way is still this byte's answer.
    SharedLinkState::Snapshot seen = m_state.Load();
    for (;;) {
        const bool answered = seen.state == LinkState::FirmwareAnswerReady &&
                              !m_fwStopRequested.load() &&
                              (byte == kAck || (byte == kNak && m_answerResendOnNak));
        if (answered) {
            if (byte == kAck) {
                std::memcpy(m_frameBuffer.data(), m_answerFrame.data(), m_answerLength);
                m_framePayload = m_frameBuffer[0];
            }
            // Once the answer is taken the owner may hand over the next one; the worker no
            // longer reads the answer buffer from here on. The frame goes out before the report:
            // waking the owner first can cost the worker its processor before the write.
            if (!m_state.Replace(seen, LinkState::FirmwareListen)) {
                seen = m_state.Load();
                continue;
            }
            const bool written = WriteFirmwareFrame();
            if (!written) {
                static_cast<void>(LeaveListen(LinkState::FirmwareHold));
            } else if (!IsParallel()) {
                // The worker's own move back to listening needs no empty pass: waiting for the
                // next reply is that pass. A change by the owner since still ends the wait.
                m_passStart = {LinkState::FirmwareListen, seen.generation + 1};
            }
            PostToOwner(WM_FW_REPLY, byte, kFwReplyAnswered);
            if (!written) {
                PostToOwner(WM_FW_LINK_ERROR);
            }
            return;
        }
        if (seen.state == LinkState::FirmwareListen ||
            seen.state == LinkState::FirmwareAnswerReady) {
            if (!m_state.Replace(seen, LinkState::FirmwareHold)) {
                seen = m_state.Load();
                continue;
            }
        }
        // Reported even when the owner has already moved on (a frame accepted while the first
        // reply was pending), so that no byte of the printer goes unseen.
        PostToOwner(WM_FW_REPLY, byte);
        return;
    }
}

void CLink::StepFirmwareSend() {
    const int taken = m_sendQueue.Get(m_frameBuffer.data(), m_frameBuffer.size());
    bool sent = false;
    if (taken > 0) {
        // Frames are checked when queued; the clamp keeps a stale slot byte from being sent.
        m_framePayload =
            std::min<std::size_t>(m_frameBuffer[0], static_cast<std::size_t>(taken) - 1);
        sent = WriteFirmwareFrame();
    } else if (TraceEnabled()) {
        Trace("\n");
    }
    static_cast<void>(m_state.Move(LinkState::FirmwareSend, LinkState::FirmwareHold));
    PostToOwner(sent ? WM_FW_BLOCK_SENT : WM_FW_LINK_ERROR);
}

void CLink::WaitPollInterval(std::optional<std::chrono::nanoseconds> timeout) {
    const std::chrono::nanoseconds poll = kPollInterval;
    static_cast<void>(WaitForWake(timeout ? std::min(*timeout, poll) : poll));
}

void CLink::WaitForWork() {
    // A pass that moved the state on is followed by the next one at once: the new state has its
    // own work (a hold that goes back to listening, Idle after a drain).
    if (m_state.Load().generation != m_passStart.generation) {
        return;
    }
    bool forInput = false;
    std::optional<std::chrono::nanoseconds> timeout;
    switch (m_passStart.state) {
    case LinkState::Idle:
    case LinkState::FirmwareListen:
    case LinkState::FirmwareAnswerReady:
        forInput = true;
        break;
    case LinkState::ReceiveLines:
        // Input ends the wait at once while complete lines wait, so they go back to back.
        forInput = true;
        timeout = m_receiveTimer.TimeLeft();
        break;
    case LinkState::Sending:
    case LinkState::RequestSettings:
        timeout = LineGapLeft();
        if (*timeout <= std::chrono::nanoseconds::zero()) {
            return;
        }
        break;
    case LinkState::DrainInput:
    case LinkState::FirmwareSend:
        return;
    case LinkState::FirmwareHold:
    case LinkState::Closed:
        break;
    }
    if (m_portKind.load() != PortKind::Serial) {
        WaitPollInterval(timeout);
        return;
    }
    if (m_serialPort.Wait(forInput, timeout) == comm::CommDriver::WaitResult::Failed) {
        // The device reports a fault that no wait for input can end (a hang-up); the next pass
        // finds it. Waiting the poll interval keeps a dead line from spinning the worker.
        WaitPollInterval(timeout);
    }
}

} // namespace zelmor::link
