#pragma once

#include "link/LinkOwner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace zelmor::cli {

// One thing that happened while a command waits: a report of the link's worker, a received
// settings line (the worker waits until it is completed), or the user's interrupt.
struct LinkReport {
    enum class Kind { Posted, Line, Interrupted };
    Kind kind = Kind::Posted;
    unsigned message = 0;      // Posted: the user-message number
    std::uintptr_t wParam = 0; // Posted: its parameters
    std::intptr_t lParam = 0;
    std::shared_ptr<link::LineDelivery> line; // Line: complete it once handled
};

// The link's owner for a program without an event loop: the worker's reports and lines queue
// up here, in order, and the command's thread takes them one by one with a deadline. A line is
// handled on the command's thread, as the window handles it on its own.
class ReportQueue final : public link::LinkOwner {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    ~ReportQueue() override;

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void DeliverLine(std::shared_ptr<link::LineDelivery> delivery) override;

    // The user asked to stop, by `signal` (0: not by a signal); callable from any thread. Taken
    // before any report still queued.
    void Interrupt(int signal = 0);

    // Raised by Interrupt, for work that does not wait on this queue (reading and writing
    // files); stays raised.
    [[nodiscard]] const std::atomic<bool>& Stopped() const { return m_stopped; }

    // The signal of the first Interrupt; 0 when none came or it came without a signal.
    [[nodiscard]] int InterruptSignal() const { return m_signal.load(); }

    // The next report, or nothing when `deadline` passed first.
    [[nodiscard]] std::optional<LinkReport> WaitNext(TimePoint deadline);

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<LinkReport> m_reports; // guarded by m_lock
    bool m_interrupted = false;       // guarded by m_lock
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_signal{0};
};

} // namespace zelmor::cli
