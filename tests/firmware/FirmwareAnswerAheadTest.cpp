// The frame that the printer's ACK calls for, built while the printer checks the current one and
// offered to the link: whoever writes the answer, the link or the owner, the line carries the
// same frames and the load ends the same way.

#include "firmware/FirmwareTransfer.h"
#include "tests/firmware/MemoryLoad.h"
#include "tests/firmware/PlayedLink.h"

#include <gtest/gtest.h>
#include <set>

namespace zelmor::firmware {
namespace {

using test::Load;
using test::RandomBytes;

// Restated on purpose, so that a change to a constant shows.
constexpr std::uint8_t NAK = 0x15, ACK = 0x06;

struct Outcome {
    std::vector<std::string> written;
    std::vector<std::uint32_t> progress;
    std::vector<FirmwareText> ends;
    std::uint32_t resends = 0;
    int ownerFrames = 0;
};

// Plays a printer that NAKs each frame of `nakOnce` (by its index on the line) once and ACKs
// everything else, with a link that writes the offered answers (`answering`) or not.
Outcome Play(const std::string& image, const std::set<std::size_t>& nakOnce, bool answering,
             std::optional<std::size_t> failAt = std::nullopt) {
    Load load(image, failAt);
    load.Start();
    std::set<std::size_t> naked;
    Outcome outcome;
    for (int guard = 0; guard < 100000 && load.link.ends.empty(); ++guard) {
        if (load.link.awaitingSent) {
            load.link.awaitingSent = false;
            load.Sent();
            continue;
        }
        const std::size_t frame = load.link.written.size() - 1;
        const bool nak = frame == 0 || (nakOnce.count(frame) != 0 && naked.insert(frame).second);
        if (nak && frame != 0) {
            ++outcome.resends;
        }
        if (answering) {
            load.link.Answer(nak ? NAK : ACK);
        } else {
            load.Reply(nak ? NAK : ACK);
        }
    }
    outcome.written = load.link.written;
    outcome.progress = load.link.progress;
    for (const FirmwareEnd& end : load.link.ends) {
        outcome.ends.push_back(end.text);
    }
    outcome.ownerFrames = load.link.ownerFrames;
    return outcome;
}

TEST(FirmwareAnswerAhead, TheLineCarriesTheSameFramesWhetherTheLinkOrTheOwnerAnswers) {
    struct Case {
        const char* name;
        std::size_t size;
        std::set<std::size_t> nakOnce;
        std::optional<std::size_t> failAt;
    };
    const Case cases[] = {
        {"one byte", 1, {}, {}},
        {"one block", 128, {}, {}},
        {"a second block with pad bytes", 129, {}, {}},
        {"NAKs of the first, a middle and the last block, and of EOT", 5 * 128, {1, 3, 5, 6}, {}},
        {"257 blocks", 256 * 128 + 5, {2, 256}, {}},
        {"an image that cannot be read past 300 bytes", 1000, {}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = RandomBytes(c.size, static_cast<unsigned>(c.size) + 7);
        const Outcome owner = Play(image, c.nakOnce, false, c.failAt);
        const Outcome link = Play(image, c.nakOnce, true, c.failAt);
        EXPECT_TRUE(link.written == owner.written) << "frames on the line";
        EXPECT_EQ(link.progress, owner.progress);
        EXPECT_EQ(link.ends, owner.ends);
        ASSERT_EQ(link.ends.size(), 1u);
        EXPECT_EQ(link.ends[0],
                  c.failAt ? FirmwareText::CannotOpenFile : FirmwareText::SendFinished);
        // The owner writes the start command and block 1; the link answers every ACK after a
        // block, and EOT's NAK is the owner's to answer.
        const int eotResends = c.nakOnce.count(owner.written.size() - 2) != 0 ? 1 : 0;
        if (!c.failAt) {
            EXPECT_EQ(link.ownerFrames, 2 + eotResends);
            EXPECT_EQ(owner.ownerFrames, static_cast<int>(owner.written.size()));
        }
    }
}

TEST(FirmwareAnswerAhead, TheNextBlockIsOfferedOnceTheCurrentOneIsWritten) {
    Load load(std::string(3 * 128, 'a') + std::string(128, 'b'));
    load.ToFirstBlock();
    ASSERT_TRUE(load.link.offered.has_value());
    EXPECT_EQ(load.link.offered->size(), 132u);
    EXPECT_EQ(static_cast<std::uint8_t>((*load.link.offered)[1]), 2) << "block 2";
    EXPECT_EQ(static_cast<std::uint8_t>(load.transfer.Frame()[2]), 1) << "block 1 stays current";
    EXPECT_EQ(load.transfer.BytesRead(), 128u);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_ACK);

    const auto calls = load.link.calls.size();
    load.link.Answer(ACK);
    EXPECT_EQ(load.link.calls.size(), calls) << "no link call: the link wrote block 2";
    EXPECT_EQ(load.link.progress.back(), 128u);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_ACK);
    EXPECT_EQ(static_cast<std::uint8_t>((*load.link.offered)[1]), 3);

    load.link.Answer(NAK);
    EXPECT_EQ(load.transfer.Resends(), 1u);
    EXPECT_EQ(load.link.progress.back(), 128u) << "a NAK moves no progress";
    EXPECT_EQ(static_cast<std::uint8_t>((*load.link.offered)[1]), 3) << "offered again";

    load.link.Answer(ACK);
    load.link.Answer(ACK);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_LAST_ACK);
    EXPECT_EQ(*load.link.offered, "\x04") << "EOT after the last block";
    load.link.Answer(ACK);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_EOT_ACK);
    EXPECT_FALSE(load.link.offered.has_value()) << "nothing follows EOT";
    load.link.Answer(ACK);
    ASSERT_EQ(load.link.ends.size(), 1u);
    EXPECT_EQ(load.link.ends[0].text, FirmwareText::SendFinished);
    EXPECT_EQ(load.link.progress.back(), 4 * 128u);
}

// A caller that stops after `retries` resends of one frame gets the NAK beyond them unanswered,
// before anything more goes out.
TEST(FirmwareAnswerAhead, ANakBeyondTheResendLimitIsLeftToTheCaller) {
    Load load(std::string(2 * 128, 'd'));
    load.transfer.LimitResends(2);
    load.ToFirstBlock();
    const std::size_t written = load.link.written.size();
    EXPECT_TRUE(load.link.offeredResend);
    load.link.Answer(NAK);
    EXPECT_TRUE(load.link.offeredResend);
    load.link.Answer(NAK);
    EXPECT_EQ(load.link.written.size(), written + 2);
    EXPECT_EQ(load.transfer.Resends(), 2u);
    EXPECT_FALSE(load.link.offeredResend) << "a third resend is the caller's to refuse";
    load.link.Answer(NAK);
    EXPECT_EQ(load.transfer.Resends(), 3u);
    EXPECT_EQ(load.link.LastCall(), LinkCall::SendFirmwareFrame) << "offered to the caller";
    // An ACK starts the count again.
    load.Sent();
    load.link.Answer(ACK);
    EXPECT_EQ(load.transfer.Resends(), 0u);
    EXPECT_TRUE(load.link.offeredResend);
}

TEST(FirmwareAnswerAhead, AReplyThatCameBeforeTheOfferIsAnsweredByTheOwnerWithTheSameBlock) {
    Load load(std::string(3 * 128, 'c'));
    load.ToFirstBlock();
    const std::string offered = *load.link.offered;
    load.Reply(ACK); // the link took the reply before the answer reached it
    EXPECT_EQ(load.link.LastCall(), LinkCall::SendFirmwareFrame);
    EXPECT_EQ(load.link.written.back(), offered);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_SENDING_BLOCK);
    load.Sent();
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_ACK);
    EXPECT_EQ(static_cast<std::uint8_t>((*load.link.offered)[1]), 3);
}

} // namespace
} // namespace zelmor::firmware
