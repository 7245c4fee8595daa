// The transfer state machine: one pass of the worker per call of CLink::Step.

#include "link/Link.h"
#include "link/LinkMessages.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zelmor::link {
namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr char kSettingsRequest[] = "0,0\r\n";
// The receive timer: one second from the request and from the end of each line.
constexpr std::uint32_t kLineTimeoutTenths = 10;

std::string HexBytes(const std::uint8_t* bytes, std::size_t count, const char* format) {
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, format, bytes[i]);
        text += digits;
    }
    return text;
}

} // namespace

void CLink::Step() {
    switch (m_state.Get()) {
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
        const SharedLinkState::Snapshot seen = m_state.Load();
        const auto wanted = [this, seen] {
            const SharedLinkState::Snapshot now = m_state.Load();
            return !IsStopRequested() && now.generation == seen.generation &&
                   !(now.state == LinkState::FirmwareListen && m_fwStopRequested.load());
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

void CLink::PostToOwner(unsigned message, std::uintptr_t wParam) {
    if (LinkOwner* owner = m_owner.load()) {
        owner->Post(message, wParam, 0);
    }
}

bool CLink::DeliverLine() {
    auto delivery = std::make_shared<LineDelivery>(
        std::vector<std::uint8_t>(m_lineBuffer.begin(), m_lineBuffer.begin() + m_lineLength));
    {
        std::lock_guard lock(m_deliveryLock);
        m_pendingDelivery = delivery;
    }
    // Stop cancels the pending delivery; a request raised before it was registered is seen here.
    if (IsStopRequested()) {
        delivery->Cancel();
    }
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

bool CLink::WriteNextFrame(std::size_t& written) {
    written = 0;
    const int taken = m_sendQueue.Get(m_frameBuffer.data(), m_frameBuffer.size());
    if (taken <= 0) {
        return false;
    }
    // Frames are checked when queued; the clamp keeps a stale slot byte from ever being sent.
    const std::size_t payload =
        std::min<std::size_t>(m_frameBuffer[0], static_cast<std::size_t>(taken) - 1);
    return WritePort(m_frameBuffer.data() + 1, payload, written);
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
    std::size_t written = 0;
    if (!WriteNextFrame(written)) {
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
    // generation, the replacement fails and the next pass sends that frame.
    const SharedLinkState::Snapshot seen = m_state.Load();
    if (seen.state == LinkState::Sending && !m_sendQueue.HasData() &&
        m_state.Replace(seen, LinkState::Idle)) {
        PostToOwner(WM_SEND_COMPLETE);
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
    // Bytes that came before the request (noise after an earlier answer, which the idle passes
    // drain only a byte at a time) would run into the first line of the answer and have it
    // dropped, so that a setting went missing from a reception reported as finished. The bound
    // keeps a printer that never stops talking from holding the request back.
    DiscardWaitingInput();
    std::memcpy(m_frameBuffer.data(), kSettingsRequest, sizeof kSettingsRequest - 1);
    std::size_t written = 0;
    if (WritePort(m_frameBuffer.data(), sizeof kSettingsRequest - 1, written)) {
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
    while (!IsStopRequested()) {
        std::uint8_t byte = 0;
        bool got = false;
        if (!ReadByte(byte, got)) {
            FailReception(kReceiveReadFailed);
            return;
        }
        if (!got) {
            if (m_receiveTimer.Expired()) {
                FailReception(kReceiveNoAnswer);
            }
            return;
        }
        Trace(HexBytes(&byte, 1, "%02x"));
        m_lineBuffer[m_lineLength++] = byte;
        if (byte == kLineFeed) {
            Trace("\n");
            m_receiveTimer.Arm(kLineTimeoutTenths);
            // The owner may end the reception (StopReceive) while it handles the line; the
            // state is read afresh by the next pass.
            DeliverLine();
            m_lineLength = 0;
            return;
        }
        if (m_lineLength >= kLineCapacity) {
            FailReception(kReceiveLineTooLong);
            return;
        }
    }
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

void CLink::StepFirmwareListen() {
    const SharedLinkState::Snapshot seen = m_state.Load();
    if (seen.state != LinkState::FirmwareListen) {
        return;
    }
    std::uint8_t byte = 0;
    bool got = false;
    if (!ReadByte(byte, got)) {
        static_cast<void>(m_state.Replace(seen, LinkState::FirmwareHold));
        PostToOwner(WM_FW_LINK_ERROR);
        return;
    }
    if (got) {
        // Reported even when the owner has already moved on (a frame accepted while the first
        // reply was pending), so that no byte of the printer goes unseen.
        static_cast<void>(m_state.Replace(seen, LinkState::FirmwareHold));
        PostToOwner(WM_FW_REPLY, byte);
        return;
    }
    // A silent printer would otherwise keep a stopped transfer listening for ever.
    static_cast<void>(TakeFirmwareStop(seen));
}

void CLink::StepFirmwareSend() {
    std::size_t written = 0;
    const bool sent = WriteNextFrame(written);
    Trace(HexBytes(m_frameBuffer.data() + 1, written, "%02x ") + "\n");
    static_cast<void>(m_state.Move(LinkState::FirmwareSend, LinkState::FirmwareHold));
    PostToOwner(sent ? WM_FW_BLOCK_SENT : WM_FW_LINK_ERROR);
}

} // namespace zelmor::link
