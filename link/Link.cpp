#include "link/Link.h"

#include "link/LinkFrame.h"

#include <cstring>

namespace zelmor::link {

CLink::CLink(std::unique_ptr<comm::CommDriver> serialDriver, std::shared_ptr<const Clock> clock)
    : CLink(std::move(serialDriver), nullptr, std::move(clock)) {}

CLink::CLink(std::unique_ptr<comm::CommDriver> serialDriver,
             std::unique_ptr<CParallelPort> parallelPort, std::shared_ptr<const Clock> clock)
    : m_serialPort(std::move(serialDriver)), m_parallelPort(std::move(parallelPort)),
      m_clock(clock ? std::move(clock) : MonotonicClock()), m_receiveTimer(m_clock) {
    // Without a port of its own the link looks for the library beside the executable.
    if (!m_parallelPort) {
        m_parallelPort = std::make_unique<CParallelPort>(
            CWinIoLibrary(CWinIoLibrary::ExecutableFolder()), comm::PortDevices{}, m_clock);
    }
}

CLink::~CLink() {
    StopAndJoin();
}

int CLink::SetSerialParams(std::string_view portName, std::uint32_t baud, std::int32_t parity,
                           std::int32_t dataBits, std::int32_t stopBits) {
    m_portName = std::string(portName);
    m_baud = baud;
    m_parity = parity;
    m_dataBits = dataBits;
    m_stopBits = stopBits;
    return 1;
}

int CLink::OpenSerial(std::optional<std::string_view> portName) {
    // A link is opened once; a new connection gets a new link.
    if (m_state.Get() != LinkState::Closed) {
        return 0;
    }
    if (portName) {
        m_portName = std::string(*portName);
    }
    const SerialParams params{m_baud, m_parity, static_cast<std::uint8_t>(m_dataBits & 0xFF),
                              static_cast<std::uint8_t>(m_stopBits & 0xFF)};
    if (m_portName.empty() || m_serialPort.Open(m_portName) != CSerialPort::kOpenOk ||
        m_serialPort.SetParams(params) != CSerialPort::kParamsOk) {
        m_portKind = PortKind::None;
        return 0;
    }
    m_portKind = PortKind::Serial;
    if (!m_state.Move(LinkState::Closed, LinkState::Idle) || Resume() != 1) {
        static_cast<void>(m_state.Move(LinkState::Idle, LinkState::Closed));
        m_portKind = PortKind::None;
        return 0;
    }
    return 1;
}

int CLink::OpenParallel(std::optional<std::string_view> portName) {
    if (m_state.Get() != LinkState::Closed) {
        return 0;
    }
    if (portName) {
        m_portName = std::string(*portName);
    }
    if (m_portName.empty() || m_parallelPort->Open(m_portName) != CParallelPort::kOpenOk) {
        m_portKind = PortKind::None;
        return 0;
    }
    m_portKind = PortKind::Parallel;
    if (!m_state.Move(LinkState::Closed, LinkState::Idle) || Resume() != 1) {
        static_cast<void>(m_state.Move(LinkState::Idle, LinkState::Closed));
        m_portKind = PortKind::None;
        return 0;
    }
    return 1;
}

void CLink::SetBusyControl(int code) {
    constexpr std::array kKinds{FlowKind::XonXoff, FlowKind::DtrDsr, FlowKind::RtsCts};
    if (code < 0 || code > 3) {
        return;
    }
    // The results are not checked: on a port that is not open nothing changes.
    for (const FlowKind kind : kKinds) {
        if (static_cast<int>(kind) != code && m_serialPort.IsFlowOn(kind)) {
            static_cast<void>(m_serialPort.DisableFlow(kind));
        }
    }
    if (code != 0) {
        const auto chosen = static_cast<FlowKind>(code);
        if (!m_serialPort.IsFlowOn(chosen)) {
            static_cast<void>(m_serialPort.EnableFlow(chosen));
        }
    }
}

template <typename Accepts>
int CLink::QueueAndPublish(const std::uint8_t* frame, std::size_t totalLength, LinkState next,
                           Accepts accepts) {
    SharedLinkState::Snapshot seen = m_state.Load();
    if (!accepts(seen.state)) {
        return kBusy;
    }
    // A full queue refuses the frame; reporting success would lose it.
    if (!m_sendQueue.Put(frame, totalLength)) {
        return kBusy;
    }
    Reach(HandOff::FramePut);
    // The frame is queued before the state that makes the worker send it is published. If the
    // worker changed the state meanwhile (Sending to Idle after its last frame, a firmware hold
    // to listening), publish again from the new state when that still accepts the frame.
    while (!m_state.Replace(seen, next)) {
        seen = m_state.Load();
        // The worker only takes frames while it sends. An empty queue now means it took this
        // frame too, sent it and reported the end (or the failure) of the whole batch:
        // publishing again would send nothing and report a failure after a success.
        if (!m_sendQueue.HasData()) {
            return kAccepted;
        }
        if (!accepts(seen.state)) {
            m_sendQueue.DropNewest();
            return kBusy;
        }
    }
    Notify();
    return kAccepted;
}

int CLink::QueueFrame(const std::uint8_t* frame, std::size_t totalLength) {
    if (!IsWellFormedFrame(frame, totalLength)) {
        return kFrameRefused;
    }
    return QueueAndPublish(frame, totalLength, LinkState::Sending, [](LinkState state) {
        return state == LinkState::Idle || state == LinkState::Sending;
    });
}

int CLink::StartReceive() {
    if (!m_state.Move(LinkState::Idle, LinkState::RequestSettings)) {
        return kBusy;
    }
    Notify();
    return kAccepted;
}

int CLink::StopReceive() {
    return m_state.Move(LinkState::ReceiveLines, LinkState::Idle) ? kAccepted : kBusy;
}

int CLink::StartFirmware(const std::uint8_t* frame, std::size_t totalLength) {
    if (!IsWellFormedFrame(frame, totalLength)) {
        return kFrameRefused;
    }
    if (m_state.Get() != LinkState::Idle) {
        return kBusy;
    }
    const bool oldPending = m_firstReplyPending.exchange(true);
    const bool oldStop = m_fwStopRequested.exchange(false);
    int result = kBusy;
    if (IsParallel()) {
        result = m_state.Move(LinkState::Idle, LinkState::FirmwareListen) ? kAccepted : kBusy;
        if (result == kAccepted) {
            Notify();
        }
    } else {
        result = QueueAndPublish(frame, totalLength, LinkState::FirmwareSend,
                                 [](LinkState state) { return state == LinkState::Idle; });
    }
    if (result != kAccepted) {
        m_firstReplyPending = oldPending;
        m_fwStopRequested = oldStop;
    }
    return result;
}

int CLink::SendFirmwareFrame(const std::uint8_t* frame, std::size_t totalLength) {
    if (!IsWellFormedFrame(frame, totalLength)) {
        return kFrameRefused;
    }
    // While the first reply is pending the worker returns to listening by itself after each
    // report, so the owner's answer may find it listening; it is accepted there too.
    const bool handover = m_firstReplyPending.load();
    const auto accepts = [handover](LinkState state) {
        return state == LinkState::FirmwareHold || (handover && state == LinkState::FirmwareListen);
    };
    if (!accepts(m_state.Get())) {
        return kBusy;
    }
    m_firstReplyPending = false;
    const int result = QueueAndPublish(frame, totalLength, LinkState::FirmwareSend, accepts);
    if (result != kAccepted) {
        m_firstReplyPending = handover;
    }
    return result;
}

int CLink::AwaitReply() {
    if (m_state.Get() != LinkState::FirmwareHold) {
        return kBusy;
    }
    const bool oldPending = m_firstReplyPending.exchange(false);
    if (m_state.Move(LinkState::FirmwareHold, LinkState::FirmwareListen)) {
        Notify();
        return kAccepted;
    }
    m_firstReplyPending = oldPending;
    return kBusy;
}

int CLink::AwaitFirstReply() {
    SharedLinkState::Snapshot seen = m_state.Load();
    for (;;) {
        if (seen.state == LinkState::FirmwareHold) {
            if (m_state.Replace(seen, LinkState::FirmwareListen)) {
                Notify();
                return kAccepted;
            }
            seen = m_state.Load();
            continue;
        }
        if (seen.state == LinkState::FirmwareListen && m_firstReplyPending.load()) {
            return kAccepted;
        }
        return kBusy;
    }
}

int CLink::AnswerNextReply(const std::uint8_t* frame, std::size_t totalLength, bool resendOnNak) {
    if (!IsWellFormedFrame(frame, totalLength)) {
        return kFrameRefused;
    }
    const SharedLinkState::Snapshot seen = m_state.Load();
    // While the first reply is pending every byte before the printer's NAK goes to the owner.
    if (seen.state != LinkState::FirmwareListen || m_firstReplyPending.load()) {
        return kBusy;
    }
    std::memcpy(m_answerFrame.data(), frame, totalLength);
    m_answerLength = totalLength;
    m_answerResendOnNak = resendOnNak;
    Reach(HandOff::AnswerStored);
    // Fails when the worker took the reply after the look above: it holds and reports the reply
    // plainly, and the owner answers that report itself.
    return m_state.Replace(seen, LinkState::FirmwareAnswerReady) ? kAccepted : kBusy;
}

int CLink::RequestFirmwareStop() {
    m_fwStopRequested = true;
    Notify();
    return kAccepted;
}

void CLink::Notify() {
    Wake();
    if (m_portKind.load() == PortKind::Serial) {
        m_serialPort.Wake();
    }
}

void CLink::OnStopRequested() {
    m_serialPort.CancelIo();
    m_parallelPort->CancelIo();
    std::lock_guard lock(m_deliveryLock);
    if (m_pendingDelivery) {
        m_pendingDelivery->Cancel();
    }
}

} // namespace zelmor::link
