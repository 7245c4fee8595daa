// The simulated build of the WinIo library: the same entry points as the real one, with the
// virtual printer on LPT1 (0x378) at register level. Tests load it in place of the real one and
// reach the printer through WinIoSimControl. Other ports read 0xFF and ignore writes.

#include "link/WinIoEntryPoints.h"
#include "plugins/winio/SimParallelPrinter.h"
#include "plugins/winio/SimPrinterControl.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>

// C linkage and default visibility keep the exported names unmangled and visible, so a loader can
// find each entry point by its plain name.
#define WINIO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace winio = zelmor::winio;

// The printer answers at 0x378, 0x379 and 0x37A only.
constexpr std::uint16_t kBase = 0x378;
constexpr std::uint16_t kRegisters = 3;

// A monotonic clock, so the engine's time never runs backwards.
std::chrono::steady_clock::time_point Now() {
    return std::chrono::steady_clock::now();
}

// Holds all the state behind the exported functions and the test interface. Every member takes
// m_lock, so calls from the program and from tests never overlap, and the printer sees them one at
// a time.
class Library final : public winio::SimPrinterControl {
public:
    // Starts with default options and no faults, so the library works before any test calls Reset.
    Library() { Reset({}, {}); }

    // Replaces the printer outright, so the engine state, the logs and the byte records all start
    // again; m_error is left as it was.
    void Reset(const zelmor::sim::SimOptions& options, const winio::SimFaults& faults) override {
        std::lock_guard guard(m_lock);
        m_faults = faults;
        m_printer = std::make_unique<winio::SimParallelPrinter>(options, faults, Now());
        m_writes.clear();
        m_initializeCalls = 0;
        m_shutdownCalls = 0;
        m_selectedBase = 0;
        m_selectedDevice.clear();
        // After a reset the program has to call InitializeWinIo again before any port access
        // succeeds.
        m_initialized = false;
    }
    std::vector<winio::RegisterWrite> Writes() const override {
        std::lock_guard guard(m_lock);
        return m_writes;
    }
    std::uint64_t StatusReads() const override {
        std::lock_guard guard(m_lock);
        // m_printer is never null, because the constructor runs Reset.
        return m_printer->StatusReads();
    }
    int InitializeCalls() const override {
        std::lock_guard guard(m_lock);
        return m_initializeCalls;
    }
    int ShutdownCalls() const override {
        std::lock_guard guard(m_lock);
        return m_shutdownCalls;
    }
    std::uint16_t SelectedBase() const override {
        std::lock_guard guard(m_lock);
        return m_selectedBase;
    }
    std::string SelectedDevice() const override {
        std::lock_guard guard(m_lock);
        return m_selectedDevice;
    }
    std::vector<std::uint8_t> Received() const override {
        std::lock_guard guard(m_lock);
        return m_printer->Received();
    }
    std::vector<std::uint8_t> Delivered() const override {
        std::lock_guard guard(m_lock);
        return m_printer->Delivered();
    }
    std::optional<std::uint16_t> Setting(int number) const override {
        std::lock_guard guard(m_lock);
        return m_printer->Engine().Settings().Get(number);
    }
    std::vector<std::uint8_t> LastImage() const override {
        std::lock_guard guard(m_lock);
        return m_printer->Engine().LastImage();
    }
    std::string Log() const override {
        std::lock_guard guard(m_lock);
        return m_printer->Log();
    }

    std::uint32_t Initialize() {
        std::lock_guard guard(m_lock);
        ++m_initializeCalls;
        // Selecting no base (0) is accepted. For example, SelectWinIoPort(0x278, ...) followed by
        // InitializeWinIo returns 0 and sets this message.
        if (m_faults.refuseInitialize || (m_selectedBase != 0 && m_selectedBase != kBase)) {
            m_error = "the simulated printer sits on LPT1 (378) only";
            m_initialized = false;
            return 0;
        }
        m_error.clear();
        m_initialized = true;
        return 1;
    }
    void Shutdown() {
        std::lock_guard guard(m_lock);
        ++m_shutdownCalls;
        m_initialized = false;
    }
    std::uint32_t Get(std::uint16_t address, std::uint32_t* value, std::uint8_t size) {
        std::lock_guard guard(m_lock);
        // Only one-byte reads are served; any other size, a null target or an uninitialised
        // library returns 0 and reads nothing.
        if (value == nullptr || size != 1 || !m_initialized) {
            return 0;
        }
        *value = IsPrinterRegister(address)
                     ? m_printer->Read(static_cast<std::uint16_t>(address - kBase), Now())
                     : 0xFF;
        // Ports other than the printer's three read as 0xFF but still report success.
        return 1;
    }
    std::uint32_t Set(std::uint16_t address, std::uint32_t value, std::uint8_t size) {
        std::lock_guard guard(m_lock);
        // Only accepted writes are recorded, and they are recorded for every port, not just the
        // printer's.
        if (size != 1 || !m_initialized) {
            return 0;
        }
        // Bits above the low byte are dropped: writing 0x1FF records and writes 0xFF.
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        m_writes.push_back({address, byte});
        if (IsPrinterRegister(address)) {
            // The address is at least kBase here, so the offset is 0, 1 or 2.
            m_printer->Write(static_cast<std::uint16_t>(address - kBase), byte, Now());
        }
        return 1;
    }
    std::uint32_t Select(std::uint16_t base, const char* device) {
        std::lock_guard guard(m_lock);
        // Any of the three usual parallel port bases is accepted here, but Initialize later fails
        // for any base other than 0x378.
        if (base != 0x378 && base != 0x278 && base != 0x3BC) {
            return 0;
        }
        m_selectedBase = base;
        // A null device name is stored as empty.
        m_selectedDevice = device != nullptr ? device : "";
        return 1;
    }
    const char* Error() {
        std::lock_guard guard(m_lock);
        // The pointer stays valid until m_error changes, which happens in Initialize.
        return m_error.c_str();
    }

private:
    // True for 0x378 up to 0x37A; kBase + kRegisters is 0x37B and is excluded.
    static bool IsPrinterRegister(std::uint16_t address) {
        return address >= kBase && address < kBase + kRegisters;
    }

    mutable std::mutex m_lock;
    winio::SimFaults m_faults;
    std::unique_ptr<winio::SimParallelPrinter> m_printer;
    std::vector<winio::RegisterWrite> m_writes;
    int m_initializeCalls = 0;
    int m_shutdownCalls = 0;
    std::uint16_t m_selectedBase = 0;
    std::string m_selectedDevice;
    bool m_initialized = false;
    std::string m_error;
};

// A function-local static is built on first use, and the language makes that construction happen
// once even with concurrent first calls.
Library& State() {
    static Library library;
    return library;
}

} // namespace

WINIO_EXPORT std::uint32_t InitializeWinIo() {
    return State().Initialize();
}

WINIO_EXPORT void ShutdownWinIo() {
    State().Shutdown();
}

WINIO_EXPORT std::uint32_t GetPortVal(std::uint16_t address, std::uint32_t* value,
                                      std::uint8_t size) {
    return State().Get(address, value, size);
}

WINIO_EXPORT std::uint32_t SetPortVal(std::uint16_t address, std::uint32_t value,
                                      std::uint8_t size) {
    return State().Set(address, value, size);
}

WINIO_EXPORT std::uint32_t SelectWinIoPort(std::uint16_t base, const char* device) {
    return State().Select(base, device);
}

WINIO_EXPORT const char* GetWinIoError() {
    return State().Error();
}

// Tests get the same object the exported functions use, so what they read is the state the
// program's calls produced.
WINIO_EXPORT winio::SimPrinterControl* WinIoSimControl() {
    return &State();
}

// Each exported function must have exactly the pointer type the link layer expects, otherwise the
// build fails.
static_assert(std::is_same_v<decltype(&InitializeWinIo), zelmor::link::winio::InitializeFn>);
static_assert(std::is_same_v<decltype(&ShutdownWinIo), zelmor::link::winio::ShutdownFn>);
static_assert(std::is_same_v<decltype(&GetPortVal), zelmor::link::winio::GetPortValFn>);
static_assert(std::is_same_v<decltype(&SetPortVal), zelmor::link::winio::SetPortValFn>);
static_assert(std::is_same_v<decltype(&SelectWinIoPort), zelmor::link::winio::SelectPortFn>);
static_assert(std::is_same_v<decltype(&GetWinIoError), zelmor::link::winio::GetErrorFn>);
static_assert(std::is_same_v<decltype(&WinIoSimControl), winio::ControlFn>);
