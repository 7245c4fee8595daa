/*
 * Tests a deadline timer that is armed in tenths of a second and read against a clock the test
 * moves by hand. Each test makes its own ManualClock and gives it to CTimeout, so time passes only
 * on Advance and every deadline can be hit to the nanosecond. The tests cover a timeout that was
 * never armed, expiry that is reported once and only strictly after the deadline, TimeLeft as the
 * wait that turns Expired true, re-arming from the current time, stopping by Disarm or Arm(0),
 * long deadlines, and the default clock.
 */
#include "link/Timeout.h"

#include "tests/link/ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zelmor::link::CTimeout;
using zelmor::test::ManualClock;

namespace {

// An unarmed timeout stays false however far the clock moves, here a whole day.
TEST(Timeout, NeverArmedNeverExpires) {
    auto clock = std::make_shared<ManualClock>();
    CTimeout timeout(clock);
    EXPECT_FALSE(timeout.Expired());
    clock->Advance(24h);
    EXPECT_FALSE(timeout.Expired());
}

TEST(Timeout, OneSecondExpiresOnceStrictlyAfterTheDeadline) {
    auto clock = std::make_shared<ManualClock>();
    CTimeout timeout(clock);
    // Arm(10) is ten tenths, one second: 999ms and then 1ms reach the deadline exactly, which is
    // still not expired, and one more nanosecond passes it.
    timeout.Arm(10);
    EXPECT_FALSE(timeout.Expired());
    clock->Advance(999ms);
    EXPECT_FALSE(timeout.Expired());
    clock->Advance(1ms);
    EXPECT_FALSE(timeout.Expired()) << "exactly at the deadline is not past it";
    clock->Advance(1ns);
    EXPECT_TRUE(timeout.Expired());
    // Expired reports true once and disarms the timeout, so a second call and a call an hour later
    // both give false.
    EXPECT_FALSE(timeout.Expired());
    clock->Advance(1h);
    EXPECT_FALSE(timeout.Expired());
}

TEST(Timeout, TimeLeftIsWhatAWaitNeedsForExpiredToTurnTrue) {
    auto clock = std::make_shared<ManualClock>();
    CTimeout timeout(clock);
    EXPECT_EQ(timeout.TimeLeft(), std::nullopt);
    timeout.Arm(10);
    // This is one second plus a nanosecond, because expiry needs the clock strictly past the
    // deadline, not on it.
    EXPECT_EQ(timeout.TimeLeft(), 1s + 1ns);
    clock->Advance(400ms);
    ASSERT_EQ(timeout.TimeLeft(), 600ms + 1ns);
    // At 400ms in, 600ms+1ns is left; advancing one nanosecond less lands exactly on the deadline.
    clock->Advance(*timeout.TimeLeft() - 1ns);
    EXPECT_FALSE(timeout.Expired()) << "a wait shorter by a nanosecond is too short";
    clock->Advance(1ns);
    // With 0ns left, Expired turns true, and that call disarms the timeout, so TimeLeft has no
    // value again.
    EXPECT_EQ(timeout.TimeLeft(), 0ns);
    EXPECT_TRUE(timeout.Expired());
    EXPECT_EQ(timeout.TimeLeft(), std::nullopt);
}

TEST(Timeout, ArmRestartsFromNow) {
    auto clock = std::make_shared<ManualClock>();
    CTimeout timeout(clock);
    timeout.Arm(10);
    clock->Advance(900ms);
    // Re-arming at 900ms moves the deadline to 1900ms. At 1800ms it has not expired and at 1901ms
    // it has, which would not hold if the first deadline at 1000ms had been kept.
    timeout.Arm(10);
    clock->Advance(900ms);
    EXPECT_FALSE(timeout.Expired());
    clock->Advance(101ms);
    EXPECT_TRUE(timeout.Expired());
}

TEST(Timeout, DisarmAndZeroStopTheDeadline) {
    auto clock = std::make_shared<ManualClock>();
    CTimeout timeout(clock);
    timeout.Arm(10);
    timeout.Disarm();
    clock->Advance(2s);
    EXPECT_FALSE(timeout.Expired());
    // Arm(0) acts like Disarm: nothing expires two seconds later.
    timeout.Arm(0);
    clock->Advance(2s);
    EXPECT_FALSE(timeout.Expired());
}

TEST(Timeout, DeadlinesBeyondFourThousandTenthsKeepTheirLength) {
    auto clock = std::make_shared<ManualClock>();
    CTimeout timeout(clock);
    timeout.Arm(100000); // 10,000 s, more than 32 bits of 100 ns units hold
    // 9999s is still short of the 10,000s deadline and two more seconds pass it, so the length was
    // not cut down to 32 bits.
    clock->Advance(9999s);
    EXPECT_FALSE(timeout.Expired());
    clock->Advance(2s);
    EXPECT_TRUE(timeout.Expired());
}

TEST(Timeout, DefaultClockIsMonotonic) {
    // With no clock given, the timeout uses its own; this only checks that arming takes and that a
    // ten-second deadline is not reached at once.
    CTimeout timeout;
    timeout.Arm(100);
    EXPECT_TRUE(timeout.IsArmed());
    EXPECT_FALSE(timeout.Expired());
}

} // namespace
