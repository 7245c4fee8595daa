#pragma once

#include "sim/PacedQueue.h"
#include "sim/SettingsStore.h"
#include "sim/SimOptions.h"
#include "sim/XmodemReceiver.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor::sim {

// What the printer is doing with the bytes it reads.
enum class EngineMode {
    Command,  // reading text lines: settings request, settings lines, commit, firmware start
    Firmware, // an XMODEM transfer runs
};

// The printer side of the settings protocol and the firmware transfer, without any device:
// bytes come in through Feed, answers leave through TakeOutput, and the time is a parameter, so
// tests drive it with a hand-moved clock. The fault switches of SimOptions act here, pacing and
// the hang-up count included; the host only moves bytes and closes the line when asked to.
class PrinterEngine {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using LogSink = std::function<void(std::string_view)>;

    // Input lines longer than this (without their LF, or CR LF) are read to their end and
    // ignored.
    static constexpr std::size_t kMaxLineLength = 256;
    // With the fragment switch, answer lines leave in pieces of this many bytes, this far apart.
    static constexpr std::size_t kFragmentBytes = 5;
    static constexpr std::chrono::milliseconds kFragmentGap{10};
    // Length of the overlong answer of the long-line switch.
    static constexpr std::size_t kLongLineBytes = 300;
    // The garbage-line switch's line and the setting whose line it follows: setting 281 again,
    // with an escape byte inside its value.
    static constexpr int kGarbageAfter = 281;
    static constexpr std::string_view kGarbageLine{"281,0\x1b"
                                                   "0099\r\n"};
    // The printer's send buffer: while this many answer bytes wait for the (paced) line, the
    // printer takes no more input, so a host that floods it meets a full line instead of
    // growing the queue without end.
    static constexpr std::size_t kSendBufferBytes = 4096;

    PrinterEngine(SimOptions options, LogSink log);

    // Reads the state file, if one was given; call before the first Feed. Without a state file
    // the result is Missing.
    [[nodiscard]] StateLoadResult LoadState();

    // Bytes that arrived from the line at now.
    void Feed(std::span<const std::uint8_t> bytes, TimePoint now);

    // Lets the time pass to now: paced bytes move on, NAKs repeat, time-outs fire.
    void Tick(TimePoint now);

    // The bytes that are due on the line, in order; each call returns only what became due
    // since the previous one, so pieces that were meant to leave apart stay apart.
    [[nodiscard]] std::vector<std::uint8_t> TakeOutput();

    // When Tick next has work; empty when nothing waits for the time.
    [[nodiscard]] std::optional<TimePoint> NextDeadline() const;

    // True once the hang-up switch's byte count has been sent in full: the line should close.
    [[nodiscard]] bool HangupDue() const;

    // The line settings the host has set on its end of the line now; empty when they cannot be
    // read. Matters only when the printer has line settings of its own.
    void SetHostLine(std::optional<comm::LineFormat> host);

    // True while the host's line settings are the printer's own (or the printer has none).
    [[nodiscard]] bool LineMatches() const;

    // Bytes read from the line that the (paced) printer has not taken in yet.
    [[nodiscard]] std::size_t InputBacklog() const { return m_inbound.Size(); }

    [[nodiscard]] EngineMode Mode() const {
        return m_receiver ? EngineMode::Firmware : EngineMode::Command;
    }
    [[nodiscard]] const SettingsStore& Settings() const { return m_settings; }

    // The image of the last transfer that ended with an acknowledged EOT.
    [[nodiscard]] const std::vector<std::uint8_t>& LastImage() const { return m_lastImage; }

    // Bytes handed to the line so far (after the silent switch and the hang-up cut).
    [[nodiscard]] std::uint64_t BytesSent() const { return m_bytesSent; }

private:
    void TakeIn(std::uint8_t byte, TimePoint now);
    void TakeLineByte(std::uint8_t byte, TimePoint now);
    void HandleLine(TimePoint now);
    void AnswerSettings(TimePoint now);
    void Commit();
    void StartFirmware(TimePoint now);
    void EndFirmwareIfDone();
    // Moves the answer bytes that the line has carried by `now` to the output.
    void MoveDueOutput(TimePoint now);
    void SendLine(std::string_view line, TimePoint now);
    void SendBytes(std::span<const std::uint8_t> bytes, TimePoint now,
                   std::chrono::nanoseconds gap = std::chrono::nanoseconds{0});
    void Log(std::string_view text) const;

    SimOptions m_options;
    LogSink m_log;
    SettingsStore m_settings;
    PacedQueue m_inbound;
    PacedQueue m_outbound;
    std::vector<std::uint8_t> m_output;

    std::string m_line; // the line being read, its CR LF included
    std::size_t m_overlongBytes = 0;

    std::optional<XmodemReceiver> m_receiver;
    TimePoint m_replyTime{}; // when the receiver's current reply goes out
    std::vector<std::uint8_t> m_lastImage;

    std::optional<comm::LineFormat> m_hostLine;
    std::size_t m_noiseAt = 0; // where the noise of the mismatch switch goes on

    std::uint64_t m_bytesScheduled = 0;
    std::uint64_t m_bytesSent = 0;
    bool m_hangupLogged = false;
};

} // namespace zelmor::sim
