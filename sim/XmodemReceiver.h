#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor::sim {

// How a transfer stands.
enum class XmodemOutcome {
    Running,   // still receiving
    Completed, // EOT was acknowledged; Image() holds every block
    Cancelled, // CAN went out (a fault switch, or too many bad tries) or came in from the sender
    Abandoned, // the sender stayed silent too long; the image is incomplete
};

// The receiving end of an XMODEM transfer with 128-byte blocks and the 8-bit arithmetic sum.
// A pure state machine: bytes and the time come in as parameters, replies leave through a
// callback, so every time-out can be tested without waiting for it.
class XmodemReceiver {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using ReplySink = std::function<void(std::span<const std::uint8_t>)>;
    using LogSink = std::function<void(std::string_view)>;

    static constexpr std::uint8_t kSoh = 0x01;
    static constexpr std::uint8_t kEot = 0x04;
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kNak = 0x15;
    static constexpr std::uint8_t kCan = 0x18;
    static constexpr std::size_t kBlockSize = 128;
    static constexpr std::size_t kFrameSize = 132;

    // A NAK goes out this often until the first block starts, at most kFirstNakTries times.
    static constexpr std::chrono::seconds kNakInterval{3};
    static constexpr int kFirstNakTries = 10;
    // A block whose next byte is this late is taken as broken.
    static constexpr std::chrono::seconds kByteTimeout{1};
    // This long without a valid block means the sender has gone; other bytes (noise, a host
    // that went back to sending text lines) do not keep the transfer alive.
    static constexpr std::chrono::seconds kSilenceTimeout{10};
    // This many bad tries of one block in a row cancel the transfer.
    static constexpr int kMaxBadTries = 10;

    struct Faults {
        std::optional<std::uint32_t> nakBlock;    // NAK the first good try of this block
        std::optional<std::uint32_t> cancelBlock; // CAN CAN instead of answering this block
        bool nakAll = false; // NAK every good try of every block, never counted towards a cancel
        bool stray = false;  // noise before the first NAK and each answer
    };

    XmodemReceiver(Faults faults, ReplySink reply, LogSink log);

    // Sends the first NAK and starts waiting for block 1.
    void Start(TimePoint now);

    // Takes one byte from the line.
    void Feed(std::uint8_t byte, TimePoint now);

    // Acts on the time-outs that have passed by now.
    void Tick(TimePoint now);

    // When Tick next has work; empty once the transfer has ended.
    [[nodiscard]] std::optional<TimePoint> NextDeadline() const;

    [[nodiscard]] XmodemOutcome Outcome() const { return m_outcome; }

    // The data of the accepted blocks in order, the sender's padding included.
    [[nodiscard]] const std::vector<std::uint8_t>& Image() const { return m_image; }

    // The bytes that precede a NAK or an answer when the stray switch is on.
    [[nodiscard]] static std::span<const std::uint8_t> StrayBytes();

private:
    enum class Phase { AwaitFirstBlock, AwaitBlock, InBlock, Ended };

    void CheckFrame();
    void RejectTry(const std::string& why);
    void Send(std::uint8_t byte);
    void SendCancel();
    void End(XmodemOutcome outcome);
    void FlushNoise();
    void Log(std::string_view text);

    Faults m_faults;
    ReplySink m_reply;
    LogSink m_log;

    Phase m_phase = Phase::AwaitFirstBlock;
    XmodemOutcome m_outcome = XmodemOutcome::Running;
    std::vector<std::uint8_t> m_frame;
    std::vector<std::uint8_t> m_image;
    std::vector<std::uint8_t> m_noise; // ignored bytes, logged together
    std::uint32_t m_blocksStored = 0;
    std::uint8_t m_nextNumber = 1;
    bool m_nakFaultDone = false;
    int m_naksSent = 0;
    int m_badTries = 0;
    TimePoint m_nextNak{};
    TimePoint m_lastByte{};
    TimePoint m_lastBlock{}; // the start, or the last block that passed its checks
};

} // namespace zelmor::sim
