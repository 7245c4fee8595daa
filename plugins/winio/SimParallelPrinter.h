#pragma once

#include "plugins/winio/SimPrinterControl.h"
#include "sim/PrinterEngine.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zelmor::winio {

// The virtual printer behind a parallel port, seen through its three registers. Bytes the PC
// strobes in go to the printer's engine; the engine's answers are offered one at a time by
// pulling the ACK line low until the PC acknowledges with the auto-feed line. The data lines
// carry the printer's byte only while the PC has switched them to input.
//
// Not thread-safe: the library serialises every call.
class SimParallelPrinter {
public:
    using TimePoint = sim::PrinterEngine::TimePoint;

    static constexpr std::uint8_t kStatusNotBusy = 0x80;
    static constexpr std::uint8_t kStatusAckHigh = 0x40;
    // Select and no error: a printer that is on line.
    static constexpr std::uint8_t kStatusOnLine = 0x18;
    // Input the engine has not taken in yet beyond which the printer shows BUSY.
    static constexpr std::size_t kMaxInputBacklog = 64;

    SimParallelPrinter(const sim::SimOptions& options, const SimFaults& faults, TimePoint now);

    // The register at `offset` (0 data, 1 status, 2 control) at `now`.
    [[nodiscard]] std::uint8_t Read(std::uint16_t offset, TimePoint now);
    void Write(std::uint16_t offset, std::uint8_t value, TimePoint now);

    [[nodiscard]] const sim::PrinterEngine& Engine() const { return m_engine; }
    [[nodiscard]] const std::vector<std::uint8_t>& Received() const { return m_received; }
    [[nodiscard]] const std::vector<std::uint8_t>& Delivered() const { return m_delivered; }
    [[nodiscard]] std::uint64_t StatusReads() const { return m_statusReads; }
    [[nodiscard]] const std::string& Log() const { return m_log; }

private:
    enum class Offer { None, Offering, Acknowledged };

    [[nodiscard]] bool IsBusy() const;
    // Lets the engine's time pass and offers its next byte when the line is free.
    void Pump(TimePoint now);

    SimFaults m_faults;
    std::string m_log;
    sim::PrinterEngine m_engine;
    std::deque<std::uint8_t> m_pending;
    Offer m_offer = Offer::None;
    std::uint8_t m_data = 0;    // the PC's data latch
    std::uint8_t m_control = 0; // as the PC last wrote it
    std::uint32_t m_busyLeft = 0;
    std::uint64_t m_statusReads = 0;
    std::vector<std::uint8_t> m_received;
    std::vector<std::uint8_t> m_delivered;
};

} // namespace zelmor::winio
