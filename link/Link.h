#pragma once

#include "link/Clock.h"
#include "link/HandOffHook.h"
#include "link/LinkOwner.h"
#include "link/LinkState.h"
#include "link/ParallelPort.h"
#include "link/RingBuffer.h"
#include "link/SerialPort.h"
#include "link/SharedLinkState.h"
#include "link/Timeout.h"
#include "link/WorkerThread.h"
#include "platform/comm/CommDriver.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zelmor::link {

// The one object through which the program talks to the printer: a port, a send queue and a
// worker thread that runs the transfer state machine and reports to the owner.
//
// Every operation below is called on the owner's thread (one thread). The worker starts
// suspended and runs after a successful open; Stop (also run by the destructor) ends it.
//
// The worker does not poll. After a pass it runs the next one at once when the pass moved the
// state on, and otherwise waits for what its state waits for: the printer's input (Idle,
// ReceiveLines until the receive timer's second is over, FirmwareListen), the end of the gap
// before the next settings line (Sending, RequestSettings), or the owner (FirmwareHold). Every
// owner operation that gives it work ends that wait, and so does Stop. Pacing toward the printer:
// one line per pass and at least kLineGap between two lines on the line, one firmware frame per
// write, and no firmware frame before the reply to the one before it.
//
// Usage:
//   CLink link(std::make_unique<comm::TermiosDriver>(comm::PortDevices::FromProfile(ini)));
//   link.SetOwner(&owner);
//   link.SetPortKind(PortKind::Serial);
//   link.SetSerialParams("COM1", 19200, 2, 8, 1);
//   if (link.OpenSerial() == 1) link.SetBusyControl(busyControl);
//
// A parallel link is opened with OpenParallel("LPT1") over the parallel port handed in (by
// default the WinIo library beside the executable with the default devices).
class CLink : public CWorkerThread {
public:
    // Results of the transfer operations.
    static constexpr int kAccepted = 0;     // the transfer was started or the call accepted
    static constexpr int kBusy = 1;         // wrong state, or the send queue is full; no change
    static constexpr int kFrameRefused = 2; // longer than 256 bytes in all, or malformed

    static constexpr std::size_t kQueueSlots = 256;
    static constexpr std::size_t kSlotSize = 256;
    static constexpr std::size_t kLineCapacity = 256;
    // The printer's quiet time between two lines the link writes (settings lines, the settings
    // request), from the moment the last character of one has left the line.
    static constexpr std::chrono::milliseconds kLineGap{10};
    // How often the port is asked whether a line held by flow control has left.
    static constexpr std::chrono::milliseconds kLineLeftPoll{1};

    // A closed link over `serialDriver`; deadlines and the line gap use `clock` (the steady
    // clock when null).
    explicit CLink(std::unique_ptr<comm::CommDriver> serialDriver,
                   std::shared_ptr<const Clock> clock = nullptr);
    // The same with `parallelPort` for OpenParallel (when null, the WinIo library beside the
    // executable with the default devices); the port keeps its own clock.
    CLink(std::unique_ptr<comm::CommDriver> serialDriver,
          std::unique_ptr<CParallelPort> parallelPort,
          std::shared_ptr<const Clock> clock = nullptr);
    ~CLink() override;

    // Where the worker's reports go; set before the link is opened. Null drops them.
    void SetOwner(LinkOwner* owner) { m_owner = owner; }

    // Told when either thread reaches a hand-off point; set before the link is opened. Null (the
    // default) tells nobody.
    void SetHandOffHook(HandOffHook* hook) { m_hook = hook; }

    void SetPortKind(PortKind kind) { m_portKind = kind; }
    [[nodiscard]] PortKind GetPortKind() const { return m_portKind.load(); }

    // Stores the name and serial values for the next OpenSerial; always 1.
    int SetSerialParams(std::string_view portName, std::uint32_t baud, std::int32_t parity,
                        std::int32_t dataBits, std::int32_t stopBits);

    // Opens the serial port (`portName` replaces the stored name) with the stored values and
    // starts the worker: 1 opened, 0 failed (port kind then None, the link stays Closed).
    [[nodiscard]] int OpenSerial(std::optional<std::string_view> portName = std::nullopt);

    // Opens the parallel port (`portName` replaces the stored name) and starts the worker:
    // 1 opened, 0 failed (port kind then None, the link stays Closed).
    [[nodiscard]] int OpenParallel(std::optional<std::string_view> portName = std::nullopt);

    // Flow control of the serial port: 0 none, 1 XON/XOFF, 2 DTR/DSR, 3 RTS/CTS; other codes
    // change nothing. Failures of the port are not reported.
    void SetBusyControl(int code);

    // Queues a frame for sending: kAccepted, kBusy (not Idle or Sending, or queue full),
    // kFrameRefused. The worker reports WM_SEND_COMPLETE once the queue is empty.
    [[nodiscard]] int QueueFrame(const std::uint8_t* frame, std::size_t totalLength);

    // Idle to RequestSettings: kAccepted or kBusy.
    [[nodiscard]] int StartReceive();

    // ReceiveLines to Idle: kAccepted, or kBusy when not receiving.
    [[nodiscard]] int StopReceive();

    // The 256-byte buffer holding the line just delivered, valid while the owner handles it.
    [[nodiscard]] const std::uint8_t* LineBuffer() const { return m_lineBuffer.data(); }

    // Starts a firmware transfer from Idle with the start command: kAccepted, kBusy,
    // kFrameRefused. A serial link writes the frame; a parallel one listens at once.
    [[nodiscard]] int StartFirmware(const std::uint8_t* frame, std::size_t totalLength);

    // Sends the next firmware frame. Accepted in FirmwareHold, and in FirmwareListen while the
    // first reply is pending (the worker may have gone back to listening on its own).
    [[nodiscard]] int SendFirmwareFrame(const std::uint8_t* frame, std::size_t totalLength);

    // FirmwareHold to FirmwareListen, ending the wait for the first reply.
    [[nodiscard]] int AwaitReply();

    // FirmwareHold to FirmwareListen, keeping the first reply pending; also accepted while the
    // worker already listens for the first reply.
    [[nodiscard]] int AwaitFirstReply();

    // Hands the worker, while it listens for the reply to the frame it wrote last, the answer
    // to that reply, so that the answer leaves without waiting for the owner: on ACK it writes
    // `frame` (the next one), on NAK the frame written last again when `resendOnNak`; then it
    // listens for the reply to what it wrote. The reply is reported as WM_FW_REPLY with lParam
    // kFwReplyAnswered as the answer is written, WM_FW_LINK_ERROR after it when the write fails.
    // Any other reply, or a reply once a firmware stop was requested, is reported as from a plain
    // listen and nothing is written. kAccepted; kBusy when the worker does not listen for a frame's
    // reply (it holds: the reply came first, and is reported plainly), still waits for the first
    // reply, or holds an answer already; kFrameRefused. Every written frame is the same as without
    // the call: the call only saves the owner's turn.
    [[nodiscard]] int AnswerNextReply(const std::uint8_t* frame, std::size_t totalLength,
                                      bool resendOnNak);

    // Asks the worker to drop the firmware transfer at its next hold or silent listen; always 0.
    int RequestFirmwareStop();

    [[nodiscard]] LinkState GetState() const { return m_state.Get(); }
    [[nodiscard]] bool IsFirstReplyPending() const { return m_firstReplyPending.load(); }
    [[nodiscard]] bool IsFwStopRequested() const { return m_fwStopRequested.load(); }
    [[nodiscard]] CSerialPort& SerialPort() { return m_serialPort; }
    [[nodiscard]] CParallelPort& ParallelPort() { return *m_parallelPort; }

protected:
    void Step() override;
    void WaitForWork() override;
    void OnStopRequested() override;

private:
    // Waits for the owner's wake at most the poll interval (and at most `timeout`), where no wait
    // on the port is possible.
    void WaitPollInterval(std::optional<std::chrono::nanoseconds> timeout);
    // Ends the worker's wait: the owner has given it work.
    void Notify();
    void Reach(HandOff point) {
        if (HandOffHook* hook = m_hook.load()) {
            hook->Reached(point);
        }
    }
    // Zero when the gap after the last line written is over; the time left (or until the next
    // look at the port) otherwise.
    [[nodiscard]] std::chrono::nanoseconds LineGapLeft();
    // Writes one line (settings line or request) and notes when it has left the line.
    [[nodiscard]] bool WriteLine(const std::uint8_t* data, std::size_t count, std::size_t& written);
    [[nodiscard]] bool IsParallel() const { return m_portKind.load() == PortKind::Parallel; }
    // One byte from the open port: false on a port error, `got` false when none waited.
    [[nodiscard]] bool ReadByte(std::uint8_t& byte, bool& got);
    [[nodiscard]] bool WritePort(const std::uint8_t* data, std::size_t count, std::size_t& written);
    void PostToOwner(unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // Hands the line buffer to the owner and waits; false when the link is stopping.
    bool DeliverLine();
    // Takes the oldest frame and writes its payload as a line; false when none was taken or the
    // write failed.
    [[nodiscard]] bool WriteNextLine(std::size_t& written);
    // Writes the firmware frame in the frame buffer again, with its trace output.
    [[nodiscard]] bool WriteFirmwareFrame();
    // Acts on a reply byte read while listening: writes the answer handed over, or holds and
    // reports the byte to the owner.
    void TakeReply(std::uint8_t byte);
    // From either listening state to `next`; false when the worker no longer listens.
    bool LeaveListen(LinkState next);
    // Puts a frame and publishes `next` from any state that `accepts` allows; kBusy otherwise.
    template <typename Accepts>
    [[nodiscard]] int QueueAndPublish(const std::uint8_t* frame, std::size_t totalLength,
                                      LinkState next, Accepts accepts);

    // Throws away what waits unread on a serial port, at most kLineCapacity bytes.
    void DiscardWaitingInput();

    void StepIdle();
    void StepSending();
    void StepRequestSettings();
    void StepReceiveLines();
    void StepDrainInput();
    void StepFirmwareHold();
    void StepFirmwareListen();
    void StepFirmwareSend();
    // Moves from `from` to DrainInput and reports a failed reception, unless the owner ended
    // the reception meanwhile.
    void FailReception(std::uintptr_t cause);
    // Acts on a pending firmware stop request from `seen`; true when the link went Idle.
    bool TakeFirmwareStop(SharedLinkState::Snapshot seen);

    CSerialPort m_serialPort;
    std::unique_ptr<CParallelPort> m_parallelPort;
    CRingBuffer m_sendQueue{kSlotSize, kQueueSlots};
    std::string m_portName = "COM1";
    std::uint32_t m_baud = 19200;
    std::int32_t m_parity = 2;
    std::int32_t m_dataBits = 8;
    std::int32_t m_stopBits = 1;
    std::atomic<LinkOwner*> m_owner{nullptr};
    SharedLinkState m_state{LinkState::Closed};
    std::atomic<PortKind> m_portKind{PortKind::None};
    std::atomic<bool> m_firstReplyPending{false};
    std::atomic<bool> m_fwStopRequested{false};
    std::atomic<HandOffHook*> m_hook{nullptr};
    std::shared_ptr<const Clock> m_clock;
    CTimeout m_receiveTimer;
    // Worker only: when the next line may be written (clock time); the state word as the
    // current pass found it.
    std::chrono::nanoseconds m_nextLineAt{std::chrono::nanoseconds::min()};
    // The last line's own time on the line is to be checked against the port: whether all of it
    // has left; and whether the port was found still holding some of it.
    bool m_lineLeaving = false;
    bool m_lineHeld = false;
    SharedLinkState::Snapshot m_passStart{LinkState::Closed, 0};
    std::array<std::uint8_t, kSlotSize> m_frameBuffer{};
    // Payload bytes of the frame in m_frameBuffer, the frame written last.
    std::size_t m_framePayload = 0;
    // The answer of AnswerNextReply. Written by the owner only while the state is
    // FirmwareListen, read by the worker only while it is FirmwareAnswerReady: the state word's
    // swap between the two hands them over.
    std::array<std::uint8_t, kSlotSize> m_answerFrame{};
    std::size_t m_answerLength = 0;
    bool m_answerResendOnNak = false;
    std::array<std::uint8_t, kLineCapacity> m_lineBuffer{};
    std::size_t m_lineLength = 0;

    std::mutex m_deliveryLock;
    std::shared_ptr<LineDelivery> m_pendingDelivery; // guarded by m_deliveryLock
};

} // namespace zelmor::link
