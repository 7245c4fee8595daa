#pragma once

#include <pty.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace zelmor::test {

// A raw pseudo-terminal pair: the program opens `device()`, the test plays the printer on
// `master()`.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        termios raw{};
        ::tcgetattr(m_master, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_master, TCSANOW, &raw);
        m_device = name;
    }
    ~PtyPair() {
        ::close(m_slave);
        ::close(m_master);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] int master() const { return m_master; }
    [[nodiscard]] const std::string& device() const { return m_device; }

private:
    int m_master = -1;
    int m_slave = -1; // kept open so that the device stays usable between opens
    std::string m_device;
};

} // namespace zelmor::test
