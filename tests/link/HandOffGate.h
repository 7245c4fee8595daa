#pragma once

#include "link/HandOffHook.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace zelmor::test {

// Holds a thread of the link at a hand-off point until the test lets it go, so that the test
// can run the other thread in between. A held thread is let go by Release, ReleaseAll, the
// gate's destruction, or at the latest after kHoldBound, so that no test can hang on it.
class HandOffGate final : public link::HandOffHook {
public:
    static constexpr std::chrono::seconds kHoldBound{20};

    ~HandOffGate() override { ReleaseAll(); }

    // The next thread that reaches `point` stops there (once).
    void Hold(link::HandOff point);
    // Waits until a thread stops at `point`.
    [[nodiscard]] bool WaitUntilHeld(link::HandOff point,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Lets the thread at `point` go on, and no longer stops the next one.
    void Release(link::HandOff point);
    void ReleaseAll();
    // Whether a thread was let go only because kHoldBound ran out.
    [[nodiscard]] bool Overran() const;

    void Reached(link::HandOff point) override;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<link::HandOff> m_armed;
    std::set<link::HandOff> m_held;
    bool m_overran = false;
};

} // namespace zelmor::test
