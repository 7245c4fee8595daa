// The link's transfer state machine, driven pass by pass over the fake driver with a hand-moved
// clock, fed random printer bytes and the owner's operations in random order. It must never
// write a frame that nobody queued (nor one twice, nor out of order), must deliver as lines only
// bytes the printer sent, and must refuse a malformed frame.
//
// Input: one operation per byte, some followed by their bytes.
#include "fuzz/Require.h"
#include "link/Link.h"
#include "link/LinkFrame.h"
#include "tests/link/FakeCommDriver.h"
#include "tests/link/ManualClock.h"
#include "tests/link/RecordingOwner.h"
#include "tests/link/SteppedLink.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zelmor;
using fuzz::Require;
using link::CLink;
using test::SteppedLink;

constexpr char kSettingsRequest[] = "0,0\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto driver = std::make_unique<test::FakeCommDriver>();
    test::FakeCommDriver* fake = driver.get();
    auto clock = std::make_shared<test::ManualClock>();
    test::RecordingOwner owner;
    SteppedLink link(std::move(driver), clock);
    link.SetOwner(&owner);
    link.SetPortKind(link::PortKind::Serial);
    Require(link.OpenSerial("COM1") == 1, "the fake port opens");
    Require(fake->WaitForReadPolls(1), "the worker's first pass ends");

    std::deque<std::string> queued; // payloads accepted and not yet seen written
    std::size_t writesSeen = 0;
    std::string lastWritten;
    bool resendAllowed = false; // an answer handed over may write the last frame again on a NAK
    std::string delivered;      // every byte the printer sent
    std::size_t linesSeen = 0;
    bool stopInHandler = false;
    owner.SetLineHandler([&](const std::string&) {
        if (stopInHandler) {
            static_cast<void>(link.StopReceive());
        }
    });

    const auto payload = [&](std::size_t& at) {
        if (at >= size) {
            return std::string();
        }
        const std::size_t wanted = data[at++];
        const std::size_t length = std::min(wanted, size - at);
        std::string bytes(reinterpret_cast<const char*>(data) + at, length);
        at += length;
        return bytes;
    };
    const auto accept = [&](int result, const std::string& bytes) {
        Require(result == CLink::kAccepted || result == CLink::kBusy,
                "a well-formed frame is accepted or found busy");
        if (result == CLink::kAccepted) {
            queued.push_back(bytes);
        }
    };

    for (std::size_t at = 0; at < size;) {
        const std::uint8_t op = data[at++];
        const unsigned arg = op >> 4;
        switch (op & 0x0F) {
        case 0: {
            const std::string bytes = payload(at);
            const auto frame = link::MakeLinkFrame(bytes);
            accept(link.QueueFrame(frame.data(), frame.size()), bytes);
            break;
        }
        case 1:
            if (link.StartReceive() == CLink::kAccepted) {
                queued.emplace_back(kSettingsRequest);
            }
            break;
        case 2:
            static_cast<void>(link.StopReceive());
            break;
        case 3: {
            const auto frame = link::MakeLinkFrame("1\r\n");
            accept(link.StartFirmware(frame.data(), frame.size()), "1\r\n");
            break;
        }
        case 4: {
            const std::string bytes = payload(at);
            const auto frame = link::MakeLinkFrame(bytes);
            accept(link.SendFirmwareFrame(frame.data(), frame.size()), bytes);
            break;
        }
        case 5:
            static_cast<void>(link.AwaitReply());
            break;
        case 6:
            static_cast<void>(link.AwaitFirstReply());
            break;
        case 7:
            Require(link.RequestFirmwareStop() == 0, "a stop request is always taken");
            break;
        case 8: {
            const std::size_t count = std::min<std::size_t>(arg + 1, size - at);
            const std::string bytes(reinterpret_cast<const char*>(data) + at, count);
            at += count;
            delivered += bytes;
            fake->Deliver(bytes);
            break;
        }
        case 9: {
            // A frame whose length byte promises more than it holds.
            std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(arg + 2)};
            frame.resize(arg + 1 < 2 ? 1 : arg, 'x');
            Require(link.QueueFrame(frame.data(), frame.size()) == CLink::kFrameRefused,
                    "a malformed frame is refused");
            break;
        }
        case 10:
            clock->Advance(std::chrono::milliseconds(100) * (arg + 1));
            link.Step();
            break;
        case 11:
            stopInHandler = !stopInHandler;
            break;
        case 12: {
            const std::string bytes = payload(at);
            const auto frame = link::MakeLinkFrame(bytes);
            const bool resendOnNak = (arg & 1) != 0;
            const int result = link.AnswerNextReply(frame.data(), frame.size(), resendOnNak);
            accept(result, bytes);
            if (result == CLink::kAccepted) {
                resendAllowed = resendOnNak;
            }
            break;
        }
        default:
            for (unsigned i = 0; i <= arg % 4; ++i) {
                link.Step();
            }
            break;
        }

        const std::vector<std::string> writes = fake->Writes();
        for (; writesSeen < writes.size(); ++writesSeen) {
            // A NAK answered by the link writes the last frame again, when the answer allowed it.
            // One resend per answer; any other write takes the permission away.
            const bool resend = resendAllowed && writes[writesSeen] == lastWritten;
            resendAllowed = false;
            if (resend) {
                continue;
            }
            lastWritten = writes[writesSeen];
            // Frames dropped by a stop or a failure are skipped; a write must be the next
            // queued frame that is still owed.
            while (!queued.empty() && queued.front() != writes[writesSeen]) {
                queued.pop_front();
            }
            Require(!queued.empty(), "the link writes only frames that were queued, in order");
            queued.pop_front();
        }
        const std::vector<std::string> lines = owner.Lines();
        for (; linesSeen < lines.size(); ++linesSeen) {
            Require(lines[linesSeen].size() <= CLink::kLineCapacity,
                    "a delivered line fits the line buffer");
            Require(delivered.find(lines[linesSeen]) != std::string::npos,
                    "a delivered line is made of bytes the printer sent");
        }
    }
    link.Stop();
    return 0;
}
