// The link's owner of the command-line tool: reports in order, lines that hold the worker, the
// interrupt ahead of everything, and a deadline.

#include "cli/ReportQueue.h"

#include "link/LineDelivery.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using zelmor::cli::LinkReport;
using zelmor::cli::ReportQueue;
using zelmor::link::LineDelivery;

namespace {

constexpr unsigned kSendComplete = 1065;
constexpr unsigned kFwReply = 1045;

std::chrono::steady_clock::time_point In(std::chrono::milliseconds delay) {
    return std::chrono::steady_clock::now() + delay;
}

TEST(ReportQueue, ReportsAndLinesComeInOrder) {
    ReportQueue queue;
    auto line = std::make_shared<LineDelivery>(std::vector<std::uint8_t>{'1', '\n'});
    queue.Post(kFwReply, 0x15, 0);
    queue.DeliverLine(line);
    queue.Post(kSendComplete, 0, 0);
    auto first = queue.WaitNext(In(std::chrono::seconds(5)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, LinkReport::Kind::Posted);
    EXPECT_EQ(first->message, kFwReply);
    EXPECT_EQ(first->wParam, 0x15u);
    auto second = queue.WaitNext(In(std::chrono::seconds(5)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, LinkReport::Kind::Line);
    EXPECT_EQ(second->line, line);
    auto third = queue.WaitNext(In(std::chrono::seconds(5)));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->message, kSendComplete);
    EXPECT_FALSE(queue.WaitNext(In(std::chrono::milliseconds(0))));
}

TEST(ReportQueue, AWorkerWaitingOnALineIsWokenFromTheOtherThread) {
    ReportQueue queue;
    auto line = std::make_shared<LineDelivery>(std::vector<std::uint8_t>{'\n'});
    bool handled = false;
    std::thread worker([&] {
        queue.DeliverLine(line);
        handled = line->Wait();
    });
    auto report = queue.WaitNext(In(std::chrono::seconds(5)));
    ASSERT_TRUE(report);
    report->line->Complete();
    worker.join();
    EXPECT_TRUE(handled);
}

TEST(ReportQueue, TheInterruptComesFirstAndStays) {
    ReportQueue queue;
    queue.Post(kSendComplete, 0, 0);
    std::thread user([&] { queue.Interrupt(SIGINT); });
    user.join();
    // The exit status names the signal that stopped the command, not a later one.
    queue.Interrupt(SIGTERM);
    EXPECT_EQ(queue.InterruptSignal(), SIGINT);
    for (int i = 0; i < 2; ++i) {
        auto report = queue.WaitNext(In(std::chrono::seconds(5)));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->kind, LinkReport::Kind::Interrupted);
    }
}

TEST(ReportQueue, AnInterruptWakesACommandWaitingOnAnEmptyQueue) {
    ReportQueue queue;
    std::thread user([&] { queue.Interrupt(SIGTERM); });
    // Whether the interrupt comes before the wait or during it, the wait ends with it, long
    // before its deadline (which would give no report at all).
    const auto report = queue.WaitNext(In(std::chrono::seconds(20)));
    user.join();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->kind, LinkReport::Kind::Interrupted);
}

TEST(ReportQueue, ALineLeftInTheQueueDoesNotHoldTheWorker) {
    auto line = std::make_shared<LineDelivery>(std::vector<std::uint8_t>{'\n'});
    {
        ReportQueue queue;
        queue.DeliverLine(line);
    }
    EXPECT_TRUE(line->IsCompleted());
}

} // namespace
