#pragma once

#include "link/Link.h"

#include <chrono>

namespace zelmor::test {

// A link whose passes the caller runs itself: its worker makes one pass after the open and then
// waits for nothing but the stop request, whatever work the owner gives it.
class SteppedLink final : public link::CLink {
public:
    using CLink::CLink;
    using CLink::Step;
    ~SteppedLink() override { StopAndJoin(); }

protected:
    void WaitForWork() override { static_cast<void>(SleepUnlessStopped(std::chrono::hours(1))); }
};

} // namespace zelmor::test
