#pragma once

#include "sim/SimOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The simulated build of the WinIo library plays a printer on LPT1 (0x378) at register level.
// Tests reach that printer through this interface, which the library hands out from its extra
// entry point WinIoSimControl; the program never looks for it.
namespace zelmor::winio {

// Register-level faults and start conditions of the simulated printer; all off by default.
struct SimFaults {
    bool staysBusy = false;         // BUSY never drops
    std::uint32_t busyPolls = 0;    // after each strobe, BUSY shows for this many status reads
    bool neverAcknowledges = false; // a byte is offered, but the ACK line never comes back up
    bool refuseInitialize = false;  // InitializeWinIo returns 0
    // The printer waits for firmware from the start, as a printer in its loader mode does: on a
    // parallel link the program sends no start command.
    bool loaderMode = false;
    // The control register before the program's first write.
    std::uint8_t controlAtStart = 0;
};

// One register write of the program: the port address and the byte written.
struct RegisterWrite {
    std::uint16_t port;
    std::uint8_t value;
    friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

class SimPrinterControl {
public:
    // A fresh printer with `options` (the virtual printer's own switches) and `faults`; every
    // count and record starts again.
    virtual void Reset(const sim::SimOptions& options, const SimFaults& faults) = 0;
    // Register writes since the reset, in order.
    [[nodiscard]] virtual std::vector<RegisterWrite> Writes() const = 0;
    [[nodiscard]] virtual std::uint64_t StatusReads() const = 0;
    [[nodiscard]] virtual int InitializeCalls() const = 0;
    [[nodiscard]] virtual int ShutdownCalls() const = 0;
    // The base address the program selected last, and the device it named; 0 and empty when
    // it selected none.
    [[nodiscard]] virtual std::uint16_t SelectedBase() const = 0;
    [[nodiscard]] virtual std::string SelectedDevice() const = 0;
    // Bytes the printer took in from strobes, and those the program acknowledged.
    [[nodiscard]] virtual std::vector<std::uint8_t> Received() const = 0;
    [[nodiscard]] virtual std::vector<std::uint8_t> Delivered() const = 0;
    [[nodiscard]] virtual std::optional<std::uint16_t> Setting(int number) const = 0;
    [[nodiscard]] virtual std::vector<std::uint8_t> LastImage() const = 0;
    [[nodiscard]] virtual std::string Log() const = 0;

protected:
    ~SimPrinterControl() = default;
};

using ControlFn = SimPrinterControl* (*)();
inline constexpr const char* kControlName = "WinIoSimControl";

} // namespace zelmor::winio
