/*
 * Receives an XMODEM upload one byte at a time and answers through the reply callback, with no
 * clock or thread of its own. Start sends the first NAK. Feed collects a 132-byte frame after each
 * SOH and hands it to CheckFrame, which answers ACK, NAK or CAN CAN. Tick, called at or after
 * NextDeadline, repeats NAKs and applies the byte and silence time-outs. Once End has run, Feed
 * and Tick do nothing and NextDeadline is empty.
 */
#include "sim/XmodemReceiver.h"

#include "sim/Readable.h"

#include <array>
#include <numeric>
#include <string>

namespace zelmor::sim {

namespace {

// Bytes that mean nothing in XMODEM (no SOH, EOT, ACK, NAK, CAN, 'C'), as line noise would be.
constexpr std::array<std::uint8_t, 3> kStray{0x00, '?', 0xFF};

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

} // namespace

XmodemReceiver::XmodemReceiver(Faults faults, ReplySink reply, LogSink log)
    : m_faults(faults), m_reply(std::move(reply)), m_log(std::move(log)) {
    m_frame.reserve(kFrameSize);
}

std::span<const std::uint8_t> XmodemReceiver::StrayBytes() {
    return kStray;
}

void XmodemReceiver::Start(TimePoint now) {
    m_phase = Phase::AwaitFirstBlock;
    if (m_faults.stray) {
        Log("-> stray " + ReadableBytes(kStray));
        m_reply(kStray);
    }
    Log("-> NAK (ready for block 1)");
    Send(kNak);
    m_naksSent = 1;
    m_nextNak = now + kNakInterval;
    m_lastByte = now;
    m_lastBlock = now;
}

void XmodemReceiver::Feed(std::uint8_t byte, TimePoint now) {
    if (m_phase == Phase::Ended) {
        return;
    }
    m_lastByte = now;
    if (m_phase == Phase::InBlock) {
        m_frame.push_back(byte);
        if (m_frame.size() == kFrameSize) {
            CheckFrame();
        }
        return;
    }
    switch (byte) {
    case kSoh:
        FlushNoise();
        m_phase = Phase::InBlock;
        // The SOH stays as frame byte 0, so the offsets match the wire: number at 1, complement at
        // 2, data at 3 to 130, sum at 131.
        m_frame.assign(1, byte);
        break;
    case kEot:
        FlushNoise();
        Log("<- EOT -> ACK (" + std::to_string(m_blocksStored) + " blocks, " +
            std::to_string(m_image.size()) + " bytes)");
        Send(kAck);
        End(XmodemOutcome::Completed);
        break;
    case kCan:
        FlushNoise();
        Log("<- CAN: the sender cancelled");
        End(XmodemOutcome::Cancelled);
        break;
    default:
        m_noise.push_back(byte);
        // Noise is logged in chunks of at most 64 bytes. It is also flushed before any control
        // byte or time-out, so the log keeps the order of the line.
        if (m_noise.size() >= 64) {
            FlushNoise();
        }
        break;
    }
}

void XmodemReceiver::CheckFrame() {
    const std::uint8_t number = m_frame[1];
    const std::uint8_t complement = m_frame[2];
    // The 128 data bytes are added as unsigned and only the low 8 bits are kept. For example, 128
    // bytes of 0x1A add up to 3328, which is 0x00 after the cast.
    const std::uint8_t sum = static_cast<std::uint8_t>(
        std::accumulate(m_frame.begin() + 3, m_frame.begin() + 3 + kBlockSize, 0u));
    const std::uint8_t sentSum = m_frame[kFrameSize - 1];
    m_phase = Phase::AwaitBlock;

    // A valid pair adds up to 0xFF: block 0x01 comes with 0xFE, and block 0x80 comes with 0x7F.
    if (static_cast<std::uint8_t>(number + complement) != 0xFF) {
        RejectTry(("block number " + Hex(number) + " with complement " + Hex(complement)));
        return;
    }
    if (sum != sentSum) {
        RejectTry(("block " + Hex(number) + " sum " + Hex(sentSum) + ", computed " + Hex(sum)));
        return;
    }
    // A frame that passed both checks restarts the silence time-out, even if it is then refused as
    // out of sequence or by a fault switch.
    m_lastBlock = m_lastByte;
    // A repeat of the last stored block is acknowledged again without being stored. The uint8_t
    // subtraction wraps, so a repeat of block 0xFF is still recognised while 0x00 is expected.
    if (number == static_cast<std::uint8_t>(m_nextNumber - 1) && m_blocksStored > 0) {
        Log("<- block " + Hex(number) + " again (a repeat) -> ACK, not stored");
        m_badTries = 0;
        Send(kAck);
        return;
    }
    if (number != m_nextNumber) {
        RejectTry(("block " + Hex(number) + ", expected " + Hex(m_nextNumber)));
        return;
    }

    const std::uint32_t sequence = m_blocksStored + 1;
    const std::string name = "<- block " + std::to_string(sequence) + " (" + Hex(number) + ")";
    if (m_faults.cancelBlock && *m_faults.cancelBlock == sequence) {
        Log(name + " -> CAN CAN (cancel switch)");
        SendCancel();
        End(XmodemOutcome::Cancelled);
        return;
    }
    // m_badTries is left unchanged here, so these NAKs never add up to a cancel.
    if (m_faults.nakAll) {
        Log(name + " -> NAK (switch: every try refused)");
        Send(kNak);
        return;
    }
    // m_nakFaultDone lets this switch fire only once per receiver, so the sender's retry of that
    // block is stored.
    if (m_faults.nakBlock && *m_faults.nakBlock == sequence && !m_nakFaultDone) {
        m_nakFaultDone = true;
        Log(name + " -> NAK (switch: first try refused)");
        Send(kNak);
        return;
    }
    m_image.insert(m_image.end(), m_frame.begin() + 3, m_frame.begin() + 3 + kBlockSize);
    ++m_blocksStored;
    ++m_nextNumber;
    m_badTries = 0;
    if (m_faults.stray) {
        Log("-> stray " + ReadableBytes(kStray));
        m_reply(kStray);
    }
    Log(name + " sum ok -> ACK");
    Send(kAck);
}

// Counts refusals in a row; a stored block or an acknowledged repeat resets the count to 0. The
// tenth bad try in a row sends CAN CAN instead of NAK.
void XmodemReceiver::RejectTry(const std::string& why) {
    ++m_badTries;
    if (m_badTries >= kMaxBadTries) {
        Log("<- bad try (" + why + "), " + std::to_string(m_badTries) + " in a row -> CAN CAN");
        SendCancel();
        End(XmodemOutcome::Cancelled);
        return;
    }
    Log("<- bad try (" + why + ") -> NAK");
    Send(kNak);
}

void XmodemReceiver::Tick(TimePoint now) {
    switch (m_phase) {
    case Phase::AwaitFirstBlock:
        if (now < m_nextNak) {
            return;
        }
        FlushNoise();
        // Start's NAK counts as the first one. With timely Ticks, NAKs go out at 0, 3 and so on up
        // to 27 s, and the deadline at 30 s abandons the transfer.
        if (m_naksSent >= kFirstNakTries) {
            Log("no block after " + std::to_string(m_naksSent) + " NAKs: transfer abandoned");
            End(XmodemOutcome::Abandoned);
            return;
        }
        Log("-> NAK (still ready for block 1)");
        Send(kNak);
        ++m_naksSent;
        m_nextNak += kNakInterval;
        // Example: a NAK is due at 6 s but Tick only comes at 10 s. One NAK goes out and the next
        // is due at 13 s, not at 9 s.
        if (m_nextNak <= now) {
            m_nextNak = now + kNakInterval; // the caller was late; do not fire a burst
        }
        return;
    case Phase::InBlock:
        if (now - m_lastByte < kByteTimeout) {
            return;
        }
        m_phase = Phase::AwaitBlock;
        m_lastByte = now;
        RejectTry(("block cut short after " + std::to_string(m_frame.size()) + " bytes"));
        return;
    case Phase::AwaitBlock:
        // Only m_lastBlock counts here, so noise, broken frames or text lines never extend the
        // transfer.
        if (now - m_lastBlock < kSilenceTimeout) {
            return;
        }
        FlushNoise();
        Log("no valid block for " + std::to_string(kSilenceTimeout.count()) +
            " s: transfer abandoned after " + std::to_string(m_blocksStored) + " blocks");
        End(XmodemOutcome::Abandoned);
        return;
    case Phase::Ended:
        return;
    }
}

std::optional<XmodemReceiver::TimePoint> XmodemReceiver::NextDeadline() const {
    switch (m_phase) {
    case Phase::AwaitFirstBlock:
        return m_nextNak;
    case Phase::InBlock:
        return m_lastByte + kByteTimeout;
    case Phase::AwaitBlock:
        return m_lastBlock + kSilenceTimeout;
    case Phase::Ended:
        break;
    }
    return std::nullopt;
}

void XmodemReceiver::Send(std::uint8_t byte) {
    m_reply(std::span(&byte, 1));
}

void XmodemReceiver::SendCancel() {
    const std::array<std::uint8_t, 2> cancel{kCan, kCan};
    m_reply(cancel);
}

void XmodemReceiver::End(XmodemOutcome outcome) {
    m_phase = Phase::Ended;
    m_outcome = outcome;
}

void XmodemReceiver::FlushNoise() {
    if (m_noise.empty()) {
        return;
    }
    Log("<- ignored " + ReadableBytes(m_noise));
    m_noise.clear();
}

void XmodemReceiver::Log(std::string_view text) {
    if (m_log) {
        m_log(text);
    }
}

} // namespace zelmor::sim
