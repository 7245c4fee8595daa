/*
 * Simulates the printer side of a parallel port at register level, with the engine doing the
 * printer's work behind it. On a write to the control register, a rising strobe hands the PC's
 * data latch to the engine. A rising auto-feed while a byte is offered acknowledges that byte.
 * Pump advances the engine and queues its output in m_pending, and it puts the front byte on offer
 * only when no offer is in progress. While that byte is offered, a status read shows ACK low, and
 * a data read returns it when the PC has set the input bit. Each Read and Write pumps first, so
 * the engine's time moves with every register access.
 */
#include "plugins/winio/SimParallelPrinter.h"

#include <span>

namespace zelmor::winio {
namespace {

// Register offsets from the port base, and the control bits this printer reacts to; kInput turns
// the data lines around so the printer drives them.
constexpr std::uint16_t kData = 0;
constexpr std::uint16_t kStatus = 1;
constexpr std::uint16_t kControl = 2;
constexpr std::uint8_t kStrobe = 0x01;
constexpr std::uint8_t kAutoFeed = 0x02;
constexpr std::uint8_t kInput = 0x20;
// A log that nobody reads stays bounded.
constexpr std::size_t kMaxLog = 1 << 20;

} // namespace

SimParallelPrinter::SimParallelPrinter(const sim::SimOptions& options, const SimFaults& faults,
                                       TimePoint now)
    : m_faults(faults), m_engine(options, [this](std::string_view text) {
          // The cap applies per line: one append may start just below kMaxLog and end past it, and
          // after that every further engine line is dropped.
          if (m_log.size() < kMaxLog) {
              m_log.append(text).append("\n");
          }
      }) {
    m_control = faults.controlAtStart;
    // The result of LoadState is discarded, so construction goes on whatever it returns.
    static_cast<void>(m_engine.LoadState());
    if (m_faults.loaderMode) {
        // Feeds the engine the bytes the program would otherwise have had to send, so the printer
        // is already waiting for firmware.
        constexpr std::uint8_t kFirmwareStart[] = {'1', '\r', '\n'};
        m_engine.Feed(kFirmwareStart, now);
    }
    // Output the engine produces at start is already on offer before the first register access.
    Pump(now);
}

bool SimParallelPrinter::IsBusy() const {
    // Any of the three causes shows BUSY; a backlog above 64 bytes holds BUSY up until the engine
    // has taken input in, whatever m_busyLeft says.
    return m_faults.staysBusy || m_busyLeft > 0 || m_engine.InputBacklog() > kMaxInputBacklog;
}

void SimParallelPrinter::Pump(TimePoint now) {
    m_engine.Tick(now);
    const std::vector<std::uint8_t> output = m_engine.TakeOutput();
    m_pending.insert(m_pending.end(), output.begin(), output.end());
    // While the state is Acknowledged, new output only queues, and the next byte is offered after
    // the PC drops auto-feed.
    if (m_offer == Offer::None && !m_pending.empty()) {
        m_offer = Offer::Offering;
    }
}

std::uint8_t SimParallelPrinter::Read(std::uint16_t offset, TimePoint now) {
    Pump(now);
    switch (offset) {
    case kData:
        // Lines driven by the printer only while the PC listens; else the PC's own latch.
        if ((m_control & kInput) == 0) {
            return m_data;
        }
        // Offering is set only with m_pending non-empty, and the byte is popped only when leaving
        // Offering, so front() always has a byte here.
        return m_offer == Offer::Offering ? m_pending.front() : 0xFF;
    case kStatus: {
        ++m_statusReads;
        std::uint8_t status = kStatusOnLine;
        if (!IsBusy()) {
            status |= kStatusNotBusy;
        }
        // BUSY is judged before the decrement, so with busyPolls 2 the status reads after a strobe
        // show BUSY, BUSY, then not busy.
        if (m_busyLeft > 0) {
            --m_busyLeft;
        }
        // ACK stays high except while a byte waits for its acknowledge.
        if (m_offer != Offer::Offering) {
            status |= kStatusAckHigh;
        }
        return status;
    }
    case kControl:
        return m_control;
    default:
        return 0xFF;
    }
}

void SimParallelPrinter::Write(std::uint16_t offset, std::uint8_t value, TimePoint now) {
    Pump(now);
    if (offset == kData) {
        m_data = value;
        return;
    }
    if (offset != kControl) {
        return;
    }
    const std::uint8_t before = m_control;
    m_control = value;
    // Only a 0 to 1 edge of strobe takes a byte; rewriting the control register with strobe still
    // set takes nothing.
    if ((value & kStrobe) != 0 && (before & kStrobe) == 0) {
        if (IsBusy()) {
            m_log += "strobe while busy: byte lost\n";
        } else {
            m_received.push_back(m_data);
            m_engine.Feed(std::span(&m_data, 1), now);
            // Starts the count of status reads that show BUSY after this byte.
            m_busyLeft = m_faults.busyPolls;
        }
    }
    const bool feedOn = (value & kAutoFeed) != 0;
    // The rising edge is required, so holding auto-feed high never acknowledges a second byte.
    // Under neverAcknowledges the byte stays offered and ACK stays low.
    if (feedOn && (before & kAutoFeed) == 0 && m_offer == Offer::Offering &&
        !m_faults.neverAcknowledges) {
        m_delivered.push_back(m_pending.front());
        m_pending.pop_front();
        m_offer = Offer::Acknowledged;
    } else if (!feedOn && m_offer == Offer::Acknowledged) {
        // The next byte waits until the PC has released its acknowledge.
        m_offer = Offer::None;
    }
    // Pumping again lets the engine react to the byte just fed, and after a release it lets the
    // next queued byte go on offer within the same write.
    Pump(now);
}

} // namespace zelmor::winio
