// The virtual printer's XMODEM receiver reads whatever a host sends, at any pace. It must answer
// only with the protocol's bytes, store only blocks that arrived whole and in sequence, stop
// answering once the transfer has ended, and settle due work within a few ticks.
//
// Input: a fault byte, then events: bytes to feed, time to let pass, or a whole valid block.
#include "fuzz/Require.h"
#include "fuzz/XmodemBlocks.h"
#include "sim/XmodemReceiver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace zelmor::fuzz;
using zelmor::sim::XmodemOutcome;
using zelmor::sim::XmodemReceiver;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    XmodemReceiver::Faults faults;
    if (data[0] & 0x01) {
        faults.nakBlock = (data[0] >> 3) % 4 + 1;
    }
    if (data[0] & 0x02) {
        faults.cancelBlock = (data[0] >> 5) % 4 + 1;
    }
    faults.stray = (data[0] & 0x04) != 0;

    std::vector<std::uint8_t> replies;
    XmodemReceiver receiver(
        faults,
        [&](std::span<const std::uint8_t> bytes) {
            replies.insert(replies.end(), bytes.begin(), bytes.end());
        },
        [](std::string_view) {});
    auto now = XmodemReceiver::TimePoint{} + std::chrono::hours(1);
    std::vector<std::uint8_t> sent; // every byte fed, in order
    std::size_t blocksStored = 0;
    bool eotSinceLastBlock = false;

    const auto feed = [&](std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) {
            sent.push_back(byte);
            eotSinceLastBlock = eotSinceLastBlock || byte == XmodemReceiver::kEot;
            receiver.Feed(byte, now);
        }
    };

    receiver.Start(now);
    for (std::size_t at = 1; at < size;) {
        const XmodemOutcome outcomeBefore = receiver.Outcome();
        const std::size_t repliesBefore = replies.size();
        const std::uint8_t op = data[at++];
        if (op < 0xC0) {
            const std::size_t count = std::min<std::size_t>((op & 0x3F) + 1, size - at);
            feed(std::span(data + at, count));
            at += count;
        } else if (op < 0xF0) {
            const auto steps = static_cast<long>((op & 0x3F) + 1);
            now += std::chrono::milliseconds(steps * steps * 10);
            // A host ticks again while a deadline is due: each tick must settle something, so
            // that such a host never spins.
            for (int ticks = 0;; ++ticks) {
                Require(ticks < 4, "ticks settle the work that is due");
                receiver.Tick(now);
                const auto next = receiver.NextDeadline();
                if (!next || *next > now) {
                    break;
                }
            }
        } else {
            // A whole block: the next one, the one just stored, or a wrong number.
            const std::uint8_t number = static_cast<std::uint8_t>(
                blocksStored + 1 - (op & 0x03) % 3 + ((op & 0x03) == 3 ? 7 : 0));
            std::uint8_t content[128];
            for (std::size_t i = 0; i < 128; ++i) {
                content[i] = static_cast<std::uint8_t>(i * (op | 1) + blocksStored);
            }
            const auto block = XmodemBlock(number, content);
            feed(block);
        }

        if (outcomeBefore != XmodemOutcome::Running) {
            Require(replies.size() == repliesBefore, "an ended transfer answers nothing");
            Require(receiver.Outcome() == outcomeBefore, "an ended transfer stays ended");
        }
        for (std::size_t i = repliesBefore; i < replies.size(); ++i) {
            const std::uint8_t byte = replies[i];
            const auto stray = XmodemReceiver::StrayBytes();
            Require(byte == XmodemReceiver::kAck || byte == XmodemReceiver::kNak ||
                        byte == XmodemReceiver::kCan ||
                        (faults.stray && std::ranges::find(stray, byte) != stray.end()),
                    "the receiver answers only with ACK, NAK or CAN");
        }
        const auto& image = receiver.Image();
        Require(image.size() % 128 == 0, "the image grows by whole blocks");
        Require(image.size() / 128 >= blocksStored, "a stored block stays stored");
        for (std::size_t block = blocksStored; block < image.size() / 128; ++block) {
            Require(BlockWasSent(sent, static_cast<std::uint8_t>(block + 1),
                                 std::span(image.data() + block * 128, 128)),
                    "a stored block arrived whole, with its number in sequence");
            eotSinceLastBlock = false;
        }
        blocksStored = image.size() / 128;
        if (receiver.Outcome() == XmodemOutcome::Completed) {
            Require(eotSinceLastBlock, "a transfer completes only after EOT");
        }
    }
    return 0;
}
