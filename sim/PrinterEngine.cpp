#include "sim/PrinterEngine.h"

#include "platform/files/AtomicWriter.h"
#include "sim/Readable.h"

#include <algorithm>

namespace zelmor::sim {

namespace {

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What a host reads from a printer at other line settings, byte for byte in place of what the
// printer sent: framing garbage with the high bit set, and pieces that look like the protocol
// (a request, a number with a comma, an end number without one) but never a whole settings
// line of three digits, a comma and five digits.
using namespace std::string_view_literals;
constexpr std::string_view kMismatchNoise = "\xF8\x80"
                                            "0,0\r\n"
                                            "\xFE"
                                            "12,345\r\n"
                                            "999\r\n"
                                            "\x00"
                                            "016,0003\r\n"
                                            "\xE0"
                                            "1,2,3\r\n"sv;

} // namespace

PrinterEngine::PrinterEngine(SimOptions options, LogSink log)
    : m_options(std::move(options)), m_log(std::move(log)), m_inbound(m_options.lineRateBps),
      m_outbound(m_options.lineRateBps) {
    if (m_options.silent) {
        Log("silent switch: answers are logged but never sent");
    }
}

StateLoadResult PrinterEngine::LoadState() {
    if (m_options.stateFile.empty()) {
        return StateLoadResult::Missing;
    }
    const StateLoadResult result = m_settings.Load(m_options.stateFile);
    switch (result) {
    case StateLoadResult::Loaded:
        Log("settings read from " + m_options.stateFile);
        break;
    case StateLoadResult::LoadedWithBadLines:
        Log("settings read from " + m_options.stateFile + "; lines that are no setting skipped");
        break;
    case StateLoadResult::Missing:
        Log("no state file " + m_options.stateFile + " yet: start values");
        break;
    case StateLoadResult::Unreadable:
        Log("state file " + m_options.stateFile + " unreadable: start values");
        break;
    }
    return result;
}

void PrinterEngine::Feed(std::span<const std::uint8_t> bytes, TimePoint now) {
    if (!LineMatches()) {
        // The printer's UART sees framing errors and drops the line it was reading; the host
        // gets garbage back only with the noise switch.
        Log("<- " + std::to_string(bytes.size()) + " bytes at the wrong line settings " +
            (m_hostLine ? comm::ToText(*m_hostLine) : std::string("(unknown)")) +
            ": not understood");
        m_line.clear();
        m_overlongBytes = 0;
        if (m_options.mismatchAnswer == MismatchAnswer::Noise) {
            // As much garbage as a few lines of answer: the host must sort it from the real one.
            const std::vector<std::uint8_t> garbage(bytes.size() * kMismatchNoise.size() / 4, 0);
            SendBytes(garbage, now);
        }
        Tick(now);
        return;
    }
    m_inbound.Push(bytes, now);
    Tick(now);
}

void PrinterEngine::SetHostLine(std::optional<comm::LineFormat> host) {
    if (host == m_hostLine) {
        return;
    }
    m_hostLine = host;
    if (m_options.serial) {
        Log("host line " + (host ? comm::ToText(*host) : std::string("unknown")) +
            (LineMatches() ? ": the printer's own"
                           : ": not the printer's " + comm::ToText(*m_options.serial)));
    }
}

bool PrinterEngine::LineMatches() const {
    return !m_options.serial || m_hostLine == m_options.serial;
}

void PrinterEngine::Tick(TimePoint now) {
    // Bytes are taken in at the moment the line has carried them and the send buffer has room
    // for what they may ask, and the receiver's clock runs up to each of those moments first,
    // so a paced run keeps its order of events.
    while (const auto due = m_inbound.NextDue()) {
        if (*due > now) {
            break;
        }
        TimePoint taken = *due;
        MoveDueOutput(taken);
        while (m_outbound.Size() >= kSendBufferBytes) {
            const auto room = m_outbound.NextDue();
            if (!room || *room > now) {
                break;
            }
            taken = std::max(taken, *room);
            MoveDueOutput(taken);
        }
        if (m_outbound.Size() >= kSendBufferBytes) {
            break;
        }
        const std::vector<std::uint8_t> byte = m_inbound.PopDue(*due);
        for (const std::uint8_t b : byte) {
            TakeIn(b, taken);
        }
    }
    if (m_receiver) {
        m_replyTime = now;
        m_receiver->Tick(now);
        EndFirmwareIfDone();
    }
    MoveDueOutput(now);
}

void PrinterEngine::MoveDueOutput(TimePoint now) {
    const std::vector<std::uint8_t> due = m_outbound.PopDue(now);
    m_output.insert(m_output.end(), due.begin(), due.end());
    m_bytesSent += due.size();
}

std::vector<std::uint8_t> PrinterEngine::TakeOutput() {
    std::vector<std::uint8_t> output;
    output.swap(m_output);
    if (!LineMatches()) {
        // Whatever leaves while the host listens at other settings reaches it garbled.
        if (m_options.mismatchAnswer == MismatchAnswer::Nothing) {
            output.clear();
        }
        for (std::uint8_t& byte : output) {
            byte = static_cast<std::uint8_t>(kMismatchNoise[m_noiseAt]);
            m_noiseAt = (m_noiseAt + 1) % kMismatchNoise.size();
        }
    }
    return output;
}

std::optional<PrinterEngine::TimePoint> PrinterEngine::NextDeadline() const {
    std::optional<TimePoint> next;
    const auto earliest = [&next](std::optional<TimePoint> other) {
        if (other && (!next || *other < *next)) {
            next = other;
        }
    };
    // While the send buffer is full, input waits for the line to carry answers away.
    if (m_outbound.Size() < kSendBufferBytes) {
        earliest(m_inbound.NextDue());
    }
    earliest(m_outbound.NextDue());
    if (m_receiver) {
        earliest(m_receiver->NextDeadline());
    }
    return next;
}

bool PrinterEngine::HangupDue() const {
    return m_options.hangupAfter && m_bytesScheduled >= *m_options.hangupAfter &&
           m_outbound.Size() == 0 && m_output.empty();
}

void PrinterEngine::TakeIn(std::uint8_t byte, TimePoint now) {
    if (m_receiver) {
        m_replyTime = now;
        m_receiver->Tick(now);
        EndFirmwareIfDone();
    }
    if (m_receiver) {
        m_receiver->Feed(byte, now);
        EndFirmwareIfDone();
        return;
    }
    TakeLineByte(byte, now);
}

void PrinterEngine::TakeLineByte(std::uint8_t byte, TimePoint now) {
    if (byte == '\n') {
        // The line is its text: whether LF or CR LF ends it, the same length rule holds.
        const bool crlf = !m_line.empty() && m_line.back() == '\r';
        if (m_overlongBytes > 0 || m_line.size() - (crlf ? 1 : 0) > kMaxLineLength) {
            const std::size_t bytes = m_overlongBytes > 0 ? m_overlongBytes : m_line.size();
            Log("<- line of " + std::to_string(bytes + 1) + " bytes ignored (too long)");
            m_overlongBytes = 0;
            m_line.clear();
            return;
        }
        m_line.push_back('\n');
        HandleLine(now);
        m_line.clear();
        return;
    }
    if (m_overlongBytes > 0) {
        ++m_overlongBytes;
        return;
    }
    // Held: the longest text and a CR. Another byte that is no LF makes the text too long
    // whatever ends it; the rest of the line is only counted.
    if (m_line.size() == kMaxLineLength + 1) {
        m_overlongBytes = m_line.size() + 1;
        m_line.clear();
        return;
    }
    m_line.push_back(static_cast<char>(byte));
}

void PrinterEngine::HandleLine(TimePoint now) {
    const std::string readable = "<- " + ReadableBytes(m_line);
    std::string_view text = m_line;
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        Log(readable + ": empty line, ignored");
        return;
    }
    if (text == "1") {
        Log(readable + ": firmware start");
        StartFirmware(now);
        return;
    }
    const auto parsed = ParseSettingLine(text);
    if (!parsed) {
        Log(readable + ": not a command, ignored");
        return;
    }
    if (parsed->number == 0) {
        if (parsed->value != 0) {
            Log(readable + ": not a command, ignored");
            return;
        }
        Log(readable + ": settings request");
        AnswerSettings(now);
        return;
    }
    if (parsed->number == 999) {
        Log(readable + ": commit");
        Commit();
        return;
    }
    if (!m_settings.Set(parsed->number, parsed->value)) {
        Log(readable + ": " + std::to_string(parsed->number) + " is no setting, ignored");
        return;
    }
    Log(readable + ": setting " + std::to_string(parsed->number) + " = " +
        std::to_string(parsed->value));
}

void PrinterEngine::AnswerSettings(TimePoint now) {
    if (m_options.longLine) {
        std::string line;
        while (line.size() < kLongLineBytes) {
            line += static_cast<char>('0' + line.size() % 10);
        }
        SendLine(line, now);
        return;
    }
    const std::string garbageAfter = std::to_string(kGarbageAfter) + ",";
    for (const std::string& line : m_settings.AnswerLines()) {
        SendLine(line, now);
        if (m_options.garbageLine && line.starts_with(garbageAfter)) {
            SendLine(kGarbageLine, now);
        }
    }
    // Noise after the answer reaches a host that has stopped listening for lines.
    if (m_options.stray) {
        Log("-> stray " + ReadableBytes(XmodemReceiver::StrayBytes()));
        SendBytes(XmodemReceiver::StrayBytes(), now);
    }
}

void PrinterEngine::Commit() {
    if (m_options.stateFile.empty()) {
        Log("   values kept until the end of this run (no state file)");
        return;
    }
    if (m_settings.Save(m_options.stateFile) == StateSaveResult::Saved) {
        Log("   values stored in " + m_options.stateFile);
    } else {
        Log("   could not write " + m_options.stateFile + "; the values stay for this run only");
    }
}

void PrinterEngine::StartFirmware(TimePoint now) {
    XmodemReceiver::Faults faults;
    faults.nakBlock = m_options.nakBlock;
    faults.cancelBlock = m_options.cancelBlock;
    faults.nakAll = m_options.nakAll;
    faults.stray = m_options.stray;
    m_receiver.emplace(
        faults, [this](std::span<const std::uint8_t> reply) { SendBytes(reply, m_replyTime); },
        [this](std::string_view text) { Log(text); });
    m_replyTime = now;
    m_receiver->Start(now);
}

void PrinterEngine::EndFirmwareIfDone() {
    if (!m_receiver || m_receiver->Outcome() == XmodemOutcome::Running) {
        return;
    }
    if (m_receiver->Outcome() == XmodemOutcome::Completed) {
        m_lastImage = m_receiver->Image();
        if (!m_options.firmwareOut.empty()) {
            const std::string_view bytes(reinterpret_cast<const char*>(m_lastImage.data()),
                                         m_lastImage.size());
            if (const FileFailure failure = WriteFileAtomically(m_options.firmwareOut, bytes);
                !failure) {
                Log("   image of " + std::to_string(m_lastImage.size()) + " bytes stored in " +
                    m_options.firmwareOut);
            } else {
                Log("   could not write the image to " + failure.Text());
            }
        } else {
            Log("   image of " + std::to_string(m_lastImage.size()) + " bytes kept in memory");
        }
    } else {
        Log("   transfer ended without an image; back to reading lines");
    }
    m_receiver.reset();
}

void PrinterEngine::SendLine(std::string_view line, TimePoint now) {
    Log("-> " + ReadableBytes(line));
    if (!m_options.fragment) {
        SendBytes(AsBytes(line), now);
        return;
    }
    while (!line.empty()) {
        const std::string_view piece = line.substr(0, kFragmentBytes);
        SendBytes(AsBytes(piece), now, kFragmentGap);
        line.remove_prefix(piece.size());
    }
}

void PrinterEngine::SendBytes(std::span<const std::uint8_t> bytes, TimePoint now,
                              std::chrono::nanoseconds gap) {
    if (m_options.silent) {
        return;
    }
    if (m_options.hangupAfter) {
        const std::uint64_t room =
            *m_options.hangupAfter - std::min(m_bytesScheduled, *m_options.hangupAfter);
        if (room < bytes.size()) {
            if (!m_hangupLogged) {
                m_hangupLogged = true;
                Log("   hang-up switch: output ends after " +
                    std::to_string(*m_options.hangupAfter) + " bytes");
            }
            bytes = bytes.first(static_cast<std::size_t>(room));
        }
    }
    m_bytesScheduled += bytes.size();
    m_outbound.Push(bytes, now, gap);
    // What is due already (no pacing, no gap) leaves with this step.
    MoveDueOutput(now);
}

void PrinterEngine::Log(std::string_view text) const {
    if (m_log) {
        m_log(text);
    }
}

} // namespace zelmor::sim
