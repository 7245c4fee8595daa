/*
 * Gives the program one monotonic clock backed by the system steady clock.
 */
#include "link/Clock.h"

namespace zelmor::link {
namespace {

class SteadyClock final : public Clock {
public:
    [[nodiscard]] std::chrono::nanoseconds Now() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

} // namespace

std::shared_ptr<const Clock> MonotonicClock() {
    // Built once on first call, even from several threads; every caller shares this instance.
    static const auto clock = std::make_shared<const SteadyClock>();
    return clock;
}

} // namespace zelmor::link
