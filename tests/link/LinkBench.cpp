// link_bench: how fast the link moves the printer's traffic, measured against the virtual printer
// on its pseudo-terminal. Each figure is printed next to its anchor; the exit status is 1 when a
// figure misses its anchor. Run by scripts/bench.
//
//   link_bench <zelmor-printer-sim>

#include "link/Link.h"
#include "link/LinkFrame.h"
#include "link/LinkMessages.h"
#include "platform/comm/PortDevices.h"
#include "platform/comm/TermiosDriver.h"
#include "tests/link/ObservedDriver.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The virtual printer as a child process; its log is read (and dropped) so that it never blocks.
class Printer {
public:
    Printer(const std::string& program, const std::vector<std::string>& options) {
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        m_child.emplace(program, options, -1, out[1], err[1]);
        ::close(out[1]);
        ::close(err[1]);
        m_device = ReadLine(out[0]);
        ::close(out[0]);
        m_logFd = err[0];
        m_reader = std::thread([this] { ReadLog(); });
    }
    ~Printer() {
        if (m_child) {
            m_child->Signal(SIGTERM);
            static_cast<void>(m_child->WaitFor(10s));
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        if (m_logFd >= 0) {
            ::close(m_logFd);
        }
    }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    [[nodiscard]] const std::string& Device() const { return m_device; }

private:
    static std::string ReadLine(int fd) {
        std::string line;
        char c = 0;
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    void ReadLog() const {
        char buffer[4096];
        while (::read(m_logFd, buffer, sizeof buffer) > 0) {
        }
    }

    std::optional<zelmor::test::ChildProcess> m_child;
    std::string m_device;
    int m_logFd = -1;
    std::thread m_reader;
};

// Handles every line at once, ends reception at 999, and lets the bench wait for a report.
class BenchOwner final : public zelmor::link::LinkOwner {
public:
    void Post(unsigned message, std::uintptr_t, std::intptr_t) override {
        std::lock_guard lock(m_lock);
        m_messages.push_back(message);
        m_changed.notify_all();
    }
    void DeliverLine(std::shared_ptr<zelmor::link::LineDelivery> delivery) override {
        const auto& line = delivery->Line();
        if (line.size() >= 4 && std::string(line.begin(), line.begin() + 4) == "999,") {
            static_cast<void>(link->StopReceive());
            std::lock_guard lock(m_lock);
            m_lastLineAt = Clock::now();
            m_changed.notify_all();
        }
        delivery->Complete();
    }
    bool WaitFor(unsigned message, std::chrono::seconds timeout) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] {
            return std::find(m_messages.begin(), m_messages.end(), message) != m_messages.end();
        });
    }
    std::optional<Clock::time_point> WaitForLastLine(std::chrono::seconds timeout) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, timeout, [&] { return m_lastLineAt.has_value(); });
        return m_lastLineAt;
    }

    zelmor::link::CLink* link = nullptr;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<unsigned> m_messages;
    std::optional<Clock::time_point> m_lastLineAt;
};

// A link to the printer at `bitsPerSecond`, eight data bits, no parity, one stop bit: ten bits
// a character, as the virtual printer paces them.
struct OpenLink {
    OpenLink(const Printer& printer, std::uint32_t bitsPerSecond) {
        zelmor::comm::PortDevices devices;
        devices.Set("COM1", printer.Device());
        link = std::make_unique<zelmor::link::CLink>(
            std::make_unique<zelmor::comm::TermiosDriver>(devices));
        owner.link = link.get();
        link->SetOwner(&owner);
        link->SetPortKind(zelmor::link::PortKind::Serial);
        link->SetSerialParams("COM1", bitsPerSecond, 3, 8, 1);
        opened = link->OpenSerial() == 1;
    }
    ~OpenLink() { link->Stop(); }

    BenchOwner owner;
    std::unique_ptr<zelmor::link::CLink> link;
    bool opened = false;
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double LineSeconds(std::size_t bytes, std::uint32_t bitsPerSecond) {
    return static_cast<double>(bytes) * 10.0 / bitsPerSecond;
}

bool Verdict(bool ok) {
    std::printf("  %s\n", ok ? "ok" : "MISSED");
    return ok;
}

// The printer's whole answer to "0,0\r\n": 215 lines of 11 bytes.
bool BenchReceive(const std::string& sim, std::uint32_t bitsPerSecond) {
    constexpr std::size_t kAnswerBytes = 215 * 11;
    Printer printer(sim, {"--line-rate", std::to_string(bitsPerSecond)});
    OpenLink l(printer, bitsPerSecond);
    if (printer.Device().empty() || !l.opened) {
        std::printf("settings receive: no printer\n");
        return false;
    }
    const auto begin = Clock::now();
    if (l.link->StartReceive() != 0) {
        return false;
    }
    const auto end = l.owner.WaitForLastLine(30s);
    if (!end) {
        std::printf("settings receive: did not end\n");
        return false;
    }
    const double took = Seconds(*end - begin);
    const double line = LineSeconds(kAnswerBytes + 5, bitsPerSecond);
    std::printf("settings receive, %zu bytes at %u bit/s: %.3f s; line time %.3f s; %.2f x "
                "(anchor: at most 1.10 x)",
                kAnswerBytes, bitsPerSecond, took, line, took / line);
    return Verdict(took <= 1.1 * line);
}

// The printer's end of a pseudo-terminal: the bench reads it and notes when each byte came.
class LineEnd {
public:
    LineEnd() {
        char name[128] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0) {
            m_path = name;
            termios raw{};
            ::tcgetattr(m_slave, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(m_slave, TCSANOW, &raw);
        }
    }
    ~LineEnd() {
        for (const int fd : {m_master, m_slave}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }

    // When the first and the last byte of each of `count` lines came.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> ReadLines(std::size_t count) {
        std::vector<std::pair<Clock::time_point, Clock::time_point>> lines;
        // A reader that wakes late shifts the times it notes; where the system allows, it runs
        // before ordinary work while it reads (it sleeps in poll otherwise).
        int oldPolicy = 0;
        sched_param oldParam{};
        ::pthread_getschedparam(::pthread_self(), &oldPolicy, &oldParam);
        sched_param urgent{};
        urgent.sched_priority = 10;
        const bool raised = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &urgent) == 0;
        bool inLine = false;
        const auto deadline = Clock::now() + 30s;
        while (lines.size() < count && Clock::now() < deadline) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            const auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i) {
                if (!inLine) {
                    lines.emplace_back(now, now);
                    inLine = true;
                }
                if (buffer[i] == '\n') {
                    lines.back().second = now;
                    inLine = false;
                }
            }
        }
        if (raised) {
            ::pthread_setschedparam(::pthread_self(), oldPolicy, &oldParam);
        }
        return lines;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// 38 settings lines queued at once. Two figures: at the port, from where a line has surely left
// (the end of its write and its time at `bitsPerSecond`) to the start of the next write, which
// is what the line carries from a serial port; and at the printer's end of the pseudo-terminal,
// which carries a line at once, so each line's own time is taken out of the gap after it. The
// kernel hands a pseudo-terminal's bytes to the other end in a worker of its own; a line that it
// hands over late shortens the gap after it there, and the port cannot see that (its output
// queue reads empty at once). Such gaps, after a line that came more than 1 ms after its write,
// are counted apart.
bool BenchSend(std::uint32_t bitsPerSecond) {
    constexpr std::size_t kLines = 38;
    constexpr std::size_t kLineBytes = 11;
    LineEnd line;
    zelmor::comm::PortDevices devices;
    devices.Set("COM1", line.Path());
    BenchOwner owner;
    auto observed = std::make_unique<zelmor::test::ObservedDriver>(
        std::make_unique<zelmor::comm::TermiosDriver>(devices));
    zelmor::test::ObservedDriver* port = observed.get();
    zelmor::link::CLink link(std::move(observed));
    link.SetOwner(&owner);
    link.SetPortKind(zelmor::link::PortKind::Serial);
    link.SetSerialParams("COM1", bitsPerSecond, 3, 8, 1);
    if (line.Path().empty() || link.OpenSerial() != 1) {
        std::printf("settings send: no line\n");
        return false;
    }
    const auto begin = Clock::now();
    for (std::size_t i = 0; i < kLines; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%03zu,%05zu\r\n", i + 1, i % 2);
        const auto frame = zelmor::link::MakeLinkFrame(text);
        if (link.QueueFrame(frame.data(), frame.size()) != 0) {
            return false;
        }
    }
    const auto lines = line.ReadLines(kLines);
    const bool complete = owner.WaitFor(zelmor::link::WM_SEND_COMPLETE, 30s);
    link.Stop();
    if (!complete || lines.size() < kLines) {
        std::printf("settings send: %zu lines came\n", lines.size());
        return false;
    }
    const double lineTime = LineSeconds(kLineBytes, bitsPerSecond);
    const auto writes = port->WriteTimes();
    if (writes.size() != kLines) {
        std::printf("settings send: %zu writes\n", writes.size());
        return false;
    }
    std::vector<double> portGaps;
    double latestHandOver = 0;
    for (std::size_t i = 1; i < kLines; ++i) {
        portGaps.push_back(Seconds(writes[i].begin - writes[i - 1].end) - lineTime);
    }
    std::sort(portGaps.begin(), portGaps.end());
    // Two lines read in one piece mean that the reader woke late (a busy machine): their gap
    // cannot be seen and is counted apart, not as zero.
    std::vector<double> gaps;
    std::size_t unseen = 0;
    std::size_t handedLate = 0;
    double allSeenMin = 1;
    for (std::size_t i = 1; i < kLines; ++i) {
        const double handOver = Seconds(lines[i - 1].first - writes[i - 1].end);
        latestHandOver = std::max(latestHandOver, handOver);
        if (lines[i].first == lines[i - 1].second) {
            ++unseen;
            continue;
        }
        // From the first byte of one line to the first of the next, less the line's own time:
        // a line that reached the reader in pieces does not shorten it.
        const double gap = Seconds(lines[i].first - lines[i - 1].first) - lineTime;
        allSeenMin = std::min(allSeenMin, gap);
        if (handOver > 0.001) {
            ++handedLate;
            continue;
        }
        gaps.push_back(gap);
    }
    if (gaps.empty()) {
        std::printf("settings send: no gap could be seen\n");
        return false;
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf("settings send, %zu lines at %u bit/s: %.3f s\n", kLines, bitsPerSecond,
                Seconds(lines.back().second - begin) + lineTime);
    std::printf("  gaps on the line from the port: min %.2f ms, median %.2f ms, max %.2f ms "
                "(anchor: min at least 10 ms)",
                portGaps.front() * 1e3, portGaps[portGaps.size() / 2] * 1e3, portGaps.back() * 1e3);
    const bool portOk = Verdict(portGaps.front() >= 0.010);
    std::printf("  gaps at the printer's end: min %.2f ms, median %.2f ms, max %.2f ms; %zu of "
                "%zu apart: %zu after a line the kernel handed over late (latest %.2f ms after "
                "its write; min %.2f ms with them), %zu hidden by a late reader (anchor: min at "
                "least 10 ms)",
                gaps.front() * 1e3, gaps[gaps.size() / 2] * 1e3, gaps.back() * 1e3,
                handedLate + unseen, kLines - 1, handedLate, latestHandOver * 1e3, allSeenMin * 1e3,
                unseen);
    return Verdict(gaps.front() >= 0.010) && portOk;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_bench <zelmor-printer-sim>\n");
        return 2;
    }
    const std::string sim = argv[1];
    bool ok = true;
    ok = BenchReceive(sim, 38400) && ok;
    ok = BenchSend(38400) && ok;
    ok = BenchSend(9600) && ok;
    return ok ? 0 : 1;
}
