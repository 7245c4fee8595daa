#pragma once

#include "link/Link.h"
#include "platform/trace/Trace.h"
#include "tests/link/FakeCommDriver.h"
#include "tests/link/ManualClock.h"
#include "tests/link/RecordingOwner.h"
#include "tests/link/SteppedLink.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>

namespace zelmor::test {

// Captures the trace output while it lives.
class TraceCapture {
public:
    TraceCapture() {
        SetTraceSink([this](std::string_view text) {
            std::lock_guard lock(m_lock);
            m_text += text;
        });
    }
    ~TraceCapture() { SetTraceSink({}); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    [[nodiscard]] std::string Text() const {
        std::lock_guard lock(m_lock);
        return m_text;
    }
    void Clear() {
        std::lock_guard lock(m_lock);
        m_text.clear();
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// An open serial link over the fake driver on COM1, driven pass by pass.
class SteppedLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto driver = std::make_unique<FakeCommDriver>();
        fake = driver.get();
        clock = std::make_shared<ManualClock>();
        link = std::make_unique<SteppedLink>(std::move(driver), clock);
        link->SetOwner(&owner);
        link->SetPortKind(link::PortKind::Serial);
        ASSERT_EQ(link->OpenSerial("COM1"), 1);
        // The worker's own first pass (Idle: one read poll) is over before the test steps.
        ASSERT_TRUE(fake->WaitForReadPolls(1));
    }
    void TearDown() override { link->Stop(); }

    // Runs a pass once the quiet time after any line written before is surely over (a line of
    // up to 30 characters at 19200 bit/s and the 10 ms gap).
    void StepAfterGap() {
        clock->Advance(std::chrono::milliseconds(30));
        link->Step();
    }

    // Queues `payload` as one frame; the result of QueueFrame.
    int Queue(const std::string& payload) {
        const auto frame = link::MakeLinkFrame(payload);
        return link->QueueFrame(frame.data(), frame.size());
    }

    FakeCommDriver* fake = nullptr;
    std::shared_ptr<ManualClock> clock;
    RecordingOwner owner;
    std::unique_ptr<SteppedLink> link;
};

} // namespace zelmor::test
