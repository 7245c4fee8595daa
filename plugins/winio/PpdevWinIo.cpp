// The WinIo library for real hardware: the registers of the three parallel ports (0x378,
// 0x278, 0x3BC) served through Linux ppdev, each port by its own device (/dev/parport0..2 unless
// the program names another with SelectWinIoPort). The port is claimed exclusively while the
// library is initialised, so no printer driver touches its lines meanwhile.

#include "link/WinIoEntryPoints.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <type_traits>
#include <unistd.h>

#define WINIO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace winio = zelmor::link::winio;

constexpr std::uint16_t kRegisters = 3;
constexpr std::uint8_t kControlInput = 0x20; // control bit 5: data lines as input

struct Port {
    std::uint16_t base;
    const char* defaultDevice;
    std::string device; // empty: the default
    bool wanted = true;
    int fd = -1;
    bool input = false;
};

struct Library {
    std::mutex lock;
    std::array<Port, 3> ports{
        {{0x378, "/dev/parport0", {}}, {0x278, "/dev/parport1", {}}, {0x3BC, "/dev/parport2", {}}}};
    std::string error = "not initialised";
};

Library& State() {
    static Library library;
    return library;
}

// The claimed port that holds the register at `address`, and the register's offset.
Port* Claimed(Library& library, std::uint16_t address, std::uint16_t& offset) {
    for (Port& port : library.ports) {
        if (port.fd >= 0 && address >= port.base && address < port.base + kRegisters) {
            offset = static_cast<std::uint16_t>(address - port.base);
            return &port;
        }
    }
    return nullptr;
}

// `error`: the errno of the call that failed, taken at once, before anything else can change it.
std::string SystemError(const std::string& device, const char* what, int error) {
    std::string text = device + ": " + what + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM) {
        text += " (join group lp)";
    }
    return text;
}

bool Claim(Port& port, std::string& cause) {
    const std::string device = port.device.empty() ? port.defaultDevice : port.device;
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        cause = SystemError(device, "cannot open", error);
        return false;
    }
    // Exclusive where the kernel allows it; a shared claim still keeps others off the lines
    // while it is held.
    static_cast<void>(::ioctl(fd, PPEXCL));
    if (::ioctl(fd, PPCLAIM) != 0) {
        const int error = errno;
        cause = SystemError(device, "not a parallel port that can be claimed", error);
        ::close(fd);
        return false;
    }
    int forward = 0;
    static_cast<void>(::ioctl(fd, PPDATADIR, &forward));
    port.fd = fd;
    port.input = false;
    return true;
}

void Release(Port& port) {
    if (port.fd >= 0) {
        static_cast<void>(::ioctl(port.fd, PPRELEASE));
        ::close(port.fd);
        port.fd = -1;
    }
}

} // namespace

WINIO_EXPORT std::uint32_t InitializeWinIo() {
    Library& library = State();
    std::lock_guard guard(library.lock);
    std::string causes;
    bool claimed = false;
    for (Port& port : library.ports) {
        Release(port);
        if (!port.wanted) {
            continue;
        }
        std::string cause;
        if (Claim(port, cause)) {
            claimed = true;
        } else {
            causes += causes.empty() ? cause : "; " + cause;
        }
    }
    library.error = claimed ? "" : (causes.empty() ? "no port selected" : causes);
    return claimed ? 1 : 0;
}

WINIO_EXPORT void ShutdownWinIo() {
    Library& library = State();
    std::lock_guard guard(library.lock);
    for (Port& port : library.ports) {
        Release(port);
    }
}

WINIO_EXPORT std::uint32_t GetPortVal(std::uint16_t address, std::uint32_t* value,
                                      std::uint8_t size) {
    Library& library = State();
    std::lock_guard guard(library.lock);
    std::uint16_t offset = 0;
    Port* port = Claimed(library, address, offset);
    if (port == nullptr || value == nullptr || size != 1) {
        return 0;
    }
    unsigned char byte = 0;
    const unsigned long request = offset == 0 ? PPRDATA : offset == 1 ? PPRSTATUS : PPRCONTROL;
    if (::ioctl(port->fd, request, &byte) != 0) {
        return 0;
    }
    if (offset == 2 && port->input) {
        byte |= kControlInput; // ppdev keeps the direction apart from the control lines
    }
    *value = byte;
    return 1;
}

WINIO_EXPORT std::uint32_t SetPortVal(std::uint16_t address, std::uint32_t value,
                                      std::uint8_t size) {
    Library& library = State();
    std::lock_guard guard(library.lock);
    std::uint16_t offset = 0;
    Port* port = Claimed(library, address, offset);
    if (port == nullptr || size != 1 || offset == 1) {
        return 0; // the status register is read-only
    }
    auto byte = static_cast<unsigned char>(value & 0xFF);
    if (offset == 0) {
        return ::ioctl(port->fd, PPWDATA, &byte) == 0 ? 1 : 0;
    }
    const bool input = (byte & kControlInput) != 0;
    if (input != port->input) {
        int direction = input ? 1 : 0;
        if (::ioctl(port->fd, PPDATADIR, &direction) != 0) {
            return 0;
        }
        port->input = input;
    }
    byte &= 0x0F; // strobe, auto-feed, initialise, select-in
    return ::ioctl(port->fd, PPWCONTROL, &byte) == 0 ? 1 : 0;
}

WINIO_EXPORT std::uint32_t SelectWinIoPort(std::uint16_t base, const char* device) {
    Library& library = State();
    std::lock_guard guard(library.lock);
    bool known = false;
    for (const Port& port : library.ports) {
        known = known || port.base == base;
    }
    if (!known) {
        return 0;
    }
    for (Port& port : library.ports) {
        port.wanted = port.base == base;
        if (port.wanted) {
            port.device = device != nullptr ? device : "";
        }
    }
    return 1;
}

// The text stays valid until the next InitializeWinIo.
WINIO_EXPORT const char* GetWinIoError() {
    Library& library = State();
    std::lock_guard guard(library.lock);
    return library.error.c_str();
}

static_assert(std::is_same_v<decltype(&InitializeWinIo), winio::InitializeFn>);
static_assert(std::is_same_v<decltype(&ShutdownWinIo), winio::ShutdownFn>);
static_assert(std::is_same_v<decltype(&GetPortVal), winio::GetPortValFn>);
static_assert(std::is_same_v<decltype(&SetPortVal), winio::SetPortValFn>);
static_assert(std::is_same_v<decltype(&SelectWinIoPort), winio::SelectPortFn>);
static_assert(std::is_same_v<decltype(&GetWinIoError), winio::GetErrorFn>);
