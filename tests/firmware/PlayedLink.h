#pragma once

// The link as the firmware tests play it: every step's call is carried out (or refused) and
// recorded, without a port.

#include "firmware/FirmwareTransfer.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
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
                ++ownerFrames;
                awaitingSent = true;
            }
        }
        if (step.answerAhead) {
            const std::span<const std::uint8_t> frame = transfer.NextFrame();
            EXPECT_EQ(frame.size(), std::size_t{frame[0]} + 1) << "a LinkFrame";
            offered.emplace(frame.begin() + 1, frame.end());
            offeredResend = step.resendAhead;
        }
        if (step.started) {
            ++starts;
        }
        if (step.end) {
            ends.push_back(*step.end);
        }
    }

    // The printer's `byte` as a link that writes the answer offered last plays it: the offered
    // frame on ACK, the last frame again on NAK when the offer allowed it; any other reply, or
    // one without an answer offered, is reported unanswered.
    void Answer(std::uint8_t byte) {
        const std::optional<std::string> answer = std::exchange(offered, std::nullopt);
        if (answer && byte == 0x06) {
            written.push_back(*answer);
            Do(transfer.Reply(byte, true));
        } else if (answer && byte == 0x15 && offeredResend) {
            written.push_back(written.back());
            Do(transfer.Reply(byte, true));
        } else {
            Do(transfer.Reply(byte));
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
    int ownerFrames = 0;       // frames written through the owner's calls
    bool awaitingSent = false; // a frame call was carried out; WM_FW_BLOCK_SENT is to be played
    std::optional<std::string> offered; // the answer offered last, until a reply takes it
    bool offeredResend = false;         // and whether it covers a NAK
};

} // namespace zelmor::firmware::test
