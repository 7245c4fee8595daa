#pragma once

#include "link/LinkOwner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelmor::test {

// A link owner that records every report and line, and lets tests wait for them with a
// deadline. Lines are handled at once by an optional handler (on the worker thread, like a
// synchronous send) or, when held, kept until the test completes them.
class RecordingOwner final : public link::LinkOwner {
public:
    struct Report {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    using LineHandler = std::function<void(const std::string& line)>;

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void DeliverLine(std::shared_ptr<link::LineDelivery> delivery) override;

    // Runs before each line is completed; not used while lines are held.
    void SetLineHandler(LineHandler handler);
    // Keeps lines uncompleted until the test takes them.
    void HoldLines(bool hold);
    [[nodiscard]] std::shared_ptr<link::LineDelivery> TakeHeldLine();

    // Waits until `count` reports of `message` (WM_SETTINGS_LINE counts lines) have arrived.
    bool WaitFor(unsigned message, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Waits until `count` reports of any kind have arrived.
    bool WaitForReports(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitForHeldLine(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    [[nodiscard]] std::vector<Report> Reports() const; // posted reports and lines, in order
    [[nodiscard]] std::vector<unsigned> Messages() const;
    [[nodiscard]] std::size_t Count(unsigned message) const;
    [[nodiscard]] std::vector<std::string> Lines() const;
    void Clear();

private:
    void Record(Report report);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Report> m_reports;
    std::vector<std::string> m_lines;
    LineHandler m_handler;
    bool m_hold = false;
    std::shared_ptr<link::LineDelivery> m_held;
};

} // namespace zelmor::test
