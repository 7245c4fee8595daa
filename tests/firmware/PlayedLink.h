#pragma once

// The link as the firmware tests play it: every step's call is carried out (or refused) and
// recorded, without a port.

#include "firmware/FirmwareTransfer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelmor::firmware::test {

// Plays the link: does what each step says and records it.
struct PlayedLink {
    explicit PlayedLink(FirmwareTransfer& transfer) : transfer(transfer) {}

    void Do(FirmwareStep step) {
        if (step.progress) {
            progress.push_back(*step.progress);
        }
        if (step.stopLink) {
            ++stopRequests;
        }
        if (step.call != LinkCall::None) {
            calls.push_back(step.call);
            if (refuseNext) {
                refuseNext = false;
                Do(transfer.Refused());
                return;
            }
            if (step.call == LinkCall::StartFirmware || step.call == LinkCall::SendFirmwareFrame) {
                const std::span<const std::uint8_t> frame = transfer.Frame();
                EXPECT_EQ(frame.size(), std::size_t{frame[0]} + 1) << "a LinkFrame";
                written.emplace_back(frame.begin() + 1, frame.end());
            }
        }
        if (step.started) {
            ++starts;
        }
        if (step.end) {
            ends.push_back(*step.end);
        }
    }

    [[nodiscard]] LinkCall LastCall() const {
        return calls.empty() ? LinkCall::None : calls.back();
    }

    FirmwareTransfer& transfer;
    std::vector<LinkCall> calls;
    std::vector<std::string> written;
    std::vector<std::uint32_t> progress;
    std::vector<FirmwareEnd> ends;
    int stopRequests = 0;
    int starts = 0;
    bool refuseNext = false;
};

} // namespace zelmor::firmware::test
