#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zelmor::link {

// One received settings line on its way from the worker to the owner, shared by both.
//
// The worker creates it, hands it to LinkOwner::DeliverLine and waits until the owner calls
// Complete, or until the link is stopped (Cancel). The object lives as long as either side
// holds it, so an owner that handles the line late, even after the link was deleted, only
// touches this object.
class LineDelivery {
public:
    explicit LineDelivery(std::vector<std::uint8_t> line) : m_line(std::move(line)) {}

    // The line's bytes, LF included (a CR before it stays). Never changes.
    [[nodiscard]] const std::vector<std::uint8_t>& Line() const { return m_line; }

    // Owner side: the line has been handled. Any thread, any number of times.
    void Complete();

    // Link side: the link is stopping; the worker's wait ends without the owner.
    void Cancel();

    // Worker side: waits for Complete or Cancel; true when the owner completed the line.
    [[nodiscard]] bool Wait();

    [[nodiscard]] bool IsCompleted() const;
    [[nodiscard]] bool IsCancelled() const;

private:
    const std::vector<std::uint8_t> m_line;
    mutable std::mutex m_lock;
    std::condition_variable m_done;
    bool m_completed = false;
    bool m_cancelled = false;
};

} // namespace zelmor::link
