// The firmware transfer without a link or a window: the test plays the link and the printer and
// does what each step says.

#include "firmware/FirmwareTransfer.h"

#include "tests/firmware/MemoryLoad.h"
#include "tests/firmware/PlayedLink.h"

#include <gtest/gtest.h>
#include <random>

namespace zelmor::firmware {
namespace {

using test::Load;
using test::PaddedToBlocks;
using test::PlayedLink;
using test::RandomBytes;

// The printer's replies, restated so that a change to a constant shows.
constexpr std::uint8_t NAK = 0x15, ACK = 0x06, CAN = 0x18;
// The link's written frames lack the count byte that FirmwareFrame carries, so the start command
// is these three bytes, EOT is one byte, and a data block is 132 bytes with SOH first.
const std::string kStart = "1\r\n";
const std::string kEnd = "\x04";

// Plays an obliging printer until the transfer ends; the payloads of the blocks in order.
std::string AcceptEverything(Load& load) {
    // The first NAK releases block 1. After that, each turn takes the newest frame and keeps its
    // 128 payload bytes if it is a 132-byte data block, skipping the one-byte EOT. Each turn then
    // acknowledges it. The guard bounds a transfer that never ends.
    load.Start();
    load.Sent();
    load.Reply(NAK);
    std::string data;
    for (int guard = 0; guard < 100000 && load.link.ends.empty(); ++guard) {
        const std::string& frame = load.link.written.back();
        if (frame.size() == 132) {
            data += frame.substr(3, 128);
        }
        load.Sent();
        load.Reply(ACK);
    }
    return data;
}

// An image without a byte is no load of one block of padding: it ends before the start command.
TEST(FirmwareTransfer, AnEmptyImageEndsBeforeTheStart) {
    Load load("");
    load.Start();
    ASSERT_EQ(load.link.ends.size(), 1u);
    EXPECT_EQ(load.link.ends[0].text, FirmwareText::EmptyImage);
    EXPECT_EQ(load.link.ends[0].afterwards, Afterwards::PageToIdle);
    EXPECT_TRUE(load.link.written.empty());
    EXPECT_EQ(load.link.starts, 0);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_IDLE);
}

TEST(FirmwareTransfer, ImagesArriveWholeWithPadBytesAndWrappingNumbers) {
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {
        {"one byte", 1},
        {"one full block", 128},
        {"a second block with 127 pad bytes", 129},
        {"257 blocks: numbers wrap", 256 * 128 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeds with size + 1 so that each case gets different bytes.
        const std::string image = RandomBytes(c.size, static_cast<unsigned>(c.size) + 1);
        Load load(image);
        const std::string data = AcceptEverything(load);
        EXPECT_TRUE(data == PaddedToBlocks(image));

        const std::vector<std::string>& written = load.link.written;
        // The image rounds up to whole blocks: 129 bytes become 256, which is two blocks, so
        // written holds four frames: the start command, two blocks and EOT.
        const std::size_t blocks = PaddedToBlocks(image).size() / 128;
        ASSERT_EQ(written.size(), blocks + 2);
        EXPECT_EQ(written.front(), kStart);
        EXPECT_EQ(written.back(), kEnd);
        for (std::size_t i = 1; i <= blocks; ++i) {
            // The number is the block index mod 256: block 256 carries 0 and block 257 carries 1.
            const auto number = static_cast<std::uint8_t>(i);
            ASSERT_EQ(static_cast<std::uint8_t>(written[i][1]), number) << "block " << i;
            // Number and complement always add to 0xFF; block 2, for example, carries 0xFD.
            ASSERT_EQ(static_cast<std::uint8_t>(written[i][2]), 0xFF - number);
        }

        ASSERT_EQ(load.link.ends.size(), 1u);
        EXPECT_EQ(load.link.ends[0].text, FirmwareText::SendFinished);
        EXPECT_EQ(load.link.ends[0].path, "/images/memory.bin");
        EXPECT_EQ(load.link.ends[0].afterwards, Afterwards::EndTransfer);
        EXPECT_EQ(load.link.stopRequests, 1) << "the link leaves the transfer at the end";
        EXPECT_EQ(load.link.starts, 1);
        EXPECT_EQ(load.transfer.State(), FirmwareState::FW_IDLE);

        // Progress after the first NAK, after each block's ACK and after the ACK of EOT.
        ASSERT_EQ(load.link.progress.size(), blocks + 2);
        EXPECT_EQ(load.link.progress.front(), 0u);
        // For 129 bytes the progress runs 0, 128, 129, 129. It is zero at the first NAK and counts
        // whole blocks until the last. The last block's ACK shows the true size, not the padded
        // 256, and the ACK of EOT repeats it.
        for (std::size_t k = 1; k < blocks; ++k) {
            ASSERT_EQ(load.link.progress[k], 128 * k);
        }
        EXPECT_EQ(load.link.progress[blocks], c.size);
        EXPECT_EQ(load.link.progress.back(), c.size);
    }
}

TEST(FirmwareTransfer, BlockNumbersZeroAndOneFollow255) {
    // 300 blocks go past 255, so the numbers wrap within one load.
    Load load(std::string(300 * 128, 'x'));
    AcceptEverything(load);
    ASSERT_GT(load.link.written.size(), 258u);
    // written[0] is the start command, so written[256] is block 256, whose number wraps to 0 and
    // whose complement wraps to 0xFF.
    EXPECT_EQ(static_cast<std::uint8_t>(load.link.written[256][1]), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(load.link.written[256][2]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(load.link.written[257][1]), 1);
}

TEST(FirmwareTransfer, StatesFollowTheProtocol) {
    // 200 bytes make two blocks, so block 2 is the last one.
    Load load(std::string(200, 'x'));
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_IDLE);
    load.Start();
    EXPECT_EQ(load.link.LastCall(), LinkCall::StartFirmware);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_NAK);
    EXPECT_EQ(load.transfer.Length(), 200u);
    load.Sent();
    EXPECT_EQ(load.link.LastCall(), LinkCall::AwaitFirstReply);
    load.Reply(NAK);
    EXPECT_EQ(load.link.LastCall(), LinkCall::SendFirmwareFrame);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_SENDING_BLOCK);
    load.Sent();
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_ACK);
    EXPECT_EQ(load.link.LastCall(), LinkCall::AwaitReply);
    load.Reply(ACK);
    // The ACK of block 1 sends block 2; since that is the last block, the state goes straight to
    // awaiting its ACK rather than back to sending.
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_LAST_ACK)
        << "the block reached the end";
    load.Sent();
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_LAST_ACK);
    EXPECT_EQ(load.link.LastCall(), LinkCall::AwaitReply);
    load.Reply(ACK);
    // The ACK of the last block brings EOT, and the load waits for EOT's own ACK before it ends.
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_EOT_ACK);
    EXPECT_EQ(load.link.written.back(), kEnd);
    load.Sent();
    EXPECT_EQ(load.link.LastCall(), LinkCall::AwaitReply);
    load.Reply(ACK);
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_IDLE);
    ASSERT_EQ(load.link.ends.size(), 1u);
}

TEST(FirmwareTransfer, ANakResendsTheSameFrameWithoutMovingTheProgress) {
    Load load(RandomBytes(10 * 128, 5));
    load.ToFirstBlock();
    // Four rounds of ACK and send after ToFirstBlock leave block 5 last on the wire, as the next
    // check confirms.
    for (int block = 1; block < 5; ++block) {
        load.Reply(ACK);
        load.Sent();
    }
    const std::string block5 = load.link.written.back();
    ASSERT_EQ(static_cast<std::uint8_t>(block5[1]), 5);
    const std::size_t progressShown = load.link.progress.size();
    // A NAK repeats block 5 byte for byte and counts one resend for this block.
    load.Reply(NAK);
    EXPECT_TRUE(load.link.written.back() == block5);
    EXPECT_EQ(load.transfer.Resends(), 1u);
    load.Sent();
    load.Reply(NAK);
    EXPECT_TRUE(load.link.written.back() == block5);
    EXPECT_EQ(load.transfer.Resends(), 2u);
    EXPECT_EQ(load.link.progress.size(), progressShown) << "a NAK does not move the progress";
    load.Sent();
    load.Reply(ACK);
    EXPECT_EQ(static_cast<std::uint8_t>(load.link.written.back()[1]), 6);
    // The block's own count clears on the ACK that moves on, while the progress now covers the
    // five acknowledged blocks, 640 bytes.
    EXPECT_EQ(load.transfer.Resends(), 0u);
    EXPECT_EQ(load.link.progress.back(), 5u * 128);
    // The load's own count keeps every refusal, for its ending.
    load.Sent();
    load.Reply(NAK);
    // Two NAKs of block 5 and one of block 6 make 3, even though the per-block count was cleared
    // in between.
    EXPECT_EQ(load.transfer.TotalResends(), 3u);
    load.link.Do(load.transfer.Stop());
    ASSERT_EQ(load.link.ends.size(), 1u);
    // The ending of a stopped load carries this running total.
    EXPECT_EQ(load.link.ends[0].refusals, 3u);
}

TEST(FirmwareTransfer, ANakAfterEotSendsEotAgain) {
    // Five bytes fit in one block, so the first ACK already brings EOT.
    Load load("short");
    load.ToFirstBlock();
    load.Reply(ACK);
    ASSERT_EQ(load.link.written.back(), kEnd);
    const std::size_t frames = load.link.written.size();
    load.Sent();
    load.Reply(NAK);
    // The NAK of EOT writes EOT again, adding exactly one frame.
    EXPECT_EQ(load.link.written.size(), frames + 1);
    EXPECT_EQ(load.link.written.back(), kEnd);
    load.Sent();
    load.Reply(ACK);
    ASSERT_EQ(load.link.ends.size(), 1u);
    EXPECT_EQ(load.link.ends[0].text, FirmwareText::SendFinished);
    EXPECT_EQ(load.link.ends[0].path, "/images/memory.bin");
}

TEST(FirmwareTransfer, BytesBeforeTheFirstNakAreSkipped) {
    Load load("image");
    load.Start();
    load.Sent();
    const std::size_t calls = load.link.calls.size();
    // None of these is a NAK, ACK included; each reaches the transfer while it waits for the first
    // NAK.
    for (const std::uint8_t stray :
         {std::uint8_t{0x00}, ACK, std::uint8_t{'?'}, std::uint8_t{0xFF}}) {
        load.Reply(stray);
    }
    EXPECT_EQ(load.link.calls.size(), calls) << "the link listens by itself until the first NAK";
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_NAK);
    EXPECT_TRUE(load.link.progress.empty());
    load.Reply(NAK);
    // The first NAK alone writes block 1 after the start command.
    ASSERT_EQ(load.link.written.size(), 2u);
    EXPECT_EQ(static_cast<std::uint8_t>(load.link.written.back()[1]), 1);
}

// A stray byte while an ACK is awaited asks the link to listen again; the load goes on.
TEST(FirmwareTransfer, AStrayByteAfterABlockListensAgain) {
    struct Case {
        const char* name;
        int acksBefore; // ACKs after block 1 before the stray byte
        FirmwareState state;
    };
    // 200 bytes are two blocks, so zero, one or two ACKs after block 1 leave the load waiting for
    // block 1, block 2 or EOT.
    const Case cases[] = {
        {"after a block", 0, FirmwareState::FW_AWAIT_ACK},
        {"after the last block", 1, FirmwareState::FW_AWAIT_LAST_ACK},
        {"after EOT", 2, FirmwareState::FW_AWAIT_EOT_ACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load load(std::string(200, 'y'));
        load.ToFirstBlock();
        for (int i = 0; i < c.acksBefore; ++i) {
            load.Reply(ACK);
            load.Sent();
        }
        ASSERT_EQ(load.transfer.State(), c.state);
        const std::size_t frames = load.link.written.size();
        const std::size_t calls = load.link.calls.size();
        // '?' is neither ACK, NAK nor CAN.
        load.Reply('?');
        ASSERT_EQ(load.link.calls.size(), calls + 1) << "the link is asked to listen again";
        EXPECT_EQ(load.link.LastCall(), LinkCall::AwaitReply);
        EXPECT_EQ(load.link.written.size(), frames);
        EXPECT_EQ(load.transfer.State(), c.state);
        EXPECT_TRUE(load.link.ends.empty());
        // Acknowledging whatever is outstanding and sending on finishes the load from any of the
        // three states.
        while (load.link.ends.empty()) {
            load.Reply(ACK);
            load.Sent();
        }
        EXPECT_EQ(load.link.ends[0].text, FirmwareText::SendFinished);
    }
}

TEST(FirmwareTransfer, CanEndsTheLoadInEveryWaitingState) {
    struct Case {
        const char* name;
        int acks; // after the first block was written; -1: before the first NAK
    };
    const Case cases[] = {{"before the first NAK", -1},
                          {"after a block", 0},
                          {"after the last block", 1},
                          {"after EOT", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load load(std::string(200, 'z'));
        // With -1 the load stops after the first listen, before any block exists.
        if (c.acks < 0) {
            load.Start();
            load.Sent();
        } else {
            load.ToFirstBlock();
            for (int i = 0; i < c.acks; ++i) {
                load.Reply(ACK);
                load.Sent();
            }
        }
        const std::size_t frames = load.link.written.size();
        load.Reply(CAN);
        ASSERT_EQ(load.link.ends.size(), 1u);
        EXPECT_EQ(load.link.ends[0].text, FirmwareText::SendStopped);
        EXPECT_EQ(load.link.ends[0].cause, FirmwareCause::PrinterCancelled) << "not the user's";
        EXPECT_EQ(load.link.ends[0].path, "/images/memory.bin");
        EXPECT_EQ(load.link.ends[0].afterwards, Afterwards::EndTransfer);
        EXPECT_EQ(load.link.stopRequests, 1);
        EXPECT_EQ(load.link.written.size(), frames) << "the PC never answers CAN";
        EXPECT_EQ(load.transfer.State(), FirmwareState::FW_IDLE);
        // The transfer is now idle, so this ACK and this send report belong to no load.
        load.Reply(ACK);
        load.Sent();
        EXPECT_EQ(load.link.ends.size(), 1u) << "late reports are dropped";
    }
}

TEST(FirmwareTransfer, RepliesWhileABlockIsWrittenAreIgnored) {
    // 300 bytes: three blocks.
    Load load(std::string(300, 'w'));
    load.Start();
    load.Sent();
    load.Reply(NAK);
    // Between the NAK and the report that block 1 went out, the transfer is writing.
    ASSERT_EQ(load.transfer.State(), FirmwareState::FW_SENDING_BLOCK);
    const std::size_t calls = load.link.calls.size();
    for (const std::uint8_t byte : {NAK, ACK, CAN}) {
        load.Reply(byte);
    }
    // Not even CAN makes a link call or ends the load here.
    EXPECT_EQ(load.link.calls.size(), calls);
    EXPECT_TRUE(load.link.ends.empty());
}

TEST(FirmwareTransfer, RefusalsEndWithTheirTexts) {
    struct Case {
        const char* name;
        int refuseAtCall; // index of the link call to refuse
        FirmwareText text;
        bool withPath;
        Afterwards afterwards;
        int stopRequests;
    };
    // Every refusal of the link is a failed line, whatever the text.
    const Case cases[] = {
        {"the start", 0, FirmwareText::CannotSendRequest, false, Afterwards::PageToIdle, 0},
        {"the first listen", 1, FirmwareText::CannotReceiveRequest, false, Afterwards::EndTransfer,
         1},
        {"block 1", 2, FirmwareText::SendStopped, true, Afterwards::EndTransfer, 1},
        {"the listen after block 1", 3, FirmwareText::CannotReceiveRequest, false,
         Afterwards::EndTransfer, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load load(std::string(300, 'v'));
        // Sets refuseNext only when the link's next call will be the one at `index`. The calls run
        // StartFirmware (0), AwaitFirstReply (1), SendFirmwareFrame (2), AwaitReply (3).
        const auto refuseAt = [&](int index) {
            load.link.refuseNext = static_cast<int>(load.link.calls.size()) == index;
        };
        refuseAt(c.refuseAtCall);
        load.Start();
        // The events run send, NAK, send, and each calls the link once, so together with Start
        // they reach calls 0 to 3. refuseAt runs before each one, so only the chosen call is
        // refused.
        for (int event = 0; load.link.ends.empty() && event < 3; ++event) {
            refuseAt(c.refuseAtCall);
            if (event == 1) {
                load.Reply(NAK);
            } else {
                load.Sent();
            }
        }
        ASSERT_EQ(load.link.ends.size(), 1u);
        EXPECT_EQ(load.link.ends[0].text, c.text);
        EXPECT_EQ(load.link.ends[0].cause, FirmwareCause::LineFailed);
        // Only a refused block 1 names the file; the other refusals leave the path empty.
        EXPECT_EQ(load.link.ends[0].path, c.withPath ? "/images/memory.bin" : "");
        EXPECT_EQ(load.link.ends[0].afterwards, c.afterwards);
        // A refused start requests no stop and only returns the page to idle; every later refusal
        // ends the transfer with one stop request.
        EXPECT_EQ(load.link.stopRequests, c.stopRequests);
        EXPECT_EQ(load.transfer.State(), FirmwareState::FW_IDLE);
        EXPECT_EQ(load.transfer.Refused().end, std::nullopt) << "one refusal, one ending";
    }
}

TEST(FirmwareTransfer, AStartWhileLoadingIsRefusedAndTheLoadGoesOn) {
    Load load(std::string(300, 'u'));
    load.ToFirstBlock();
    load.link.Do(load.transfer.Start("other.bin"));
    ASSERT_EQ(load.link.ends.size(), 1u);
    // The new start is refused as Busy and changes nothing on the page.
    EXPECT_EQ(load.link.ends[0].text, FirmwareText::Busy);
    EXPECT_EQ(load.link.ends[0].afterwards, Afterwards::Nothing);
    EXPECT_EQ(load.link.stopRequests, 0);
    // The running load keeps its state, and the next ACK sends block 2.
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_ACK);
    load.Reply(ACK);
    EXPECT_EQ(static_cast<std::uint8_t>(load.link.written.back()[1]), 2);
}

TEST(FirmwareTransfer, LinkFailureEndsOnceAndLateFailuresAreDropped) {
    Load load(std::string(300, 't'));
    load.Start();
    // The failure comes right after the start, before the first listen; it ends the load without
    // the path and with one stop request.
    load.link.Do(load.transfer.LinkError());
    ASSERT_EQ(load.link.ends.size(), 1u);
    EXPECT_EQ(load.link.ends[0].text, FirmwareText::CannotReceiveRequest);
    EXPECT_EQ(load.link.ends[0].cause, FirmwareCause::LineFailed);
    EXPECT_EQ(load.link.ends[0].path, "");
    EXPECT_EQ(load.link.ends[0].afterwards, Afterwards::EndTransfer);
    EXPECT_EQ(load.link.stopRequests, 1);
    // A link that lost its port reports again at every pass until it has taken the stop.
    for (int i = 0; i < 10; ++i) {
        // Each repeated error finds the transfer idle and adds neither an ending nor a stop
        // request.
        load.link.Do(load.transfer.LinkError());
    }
    EXPECT_EQ(load.link.ends.size(), 1u);
    EXPECT_EQ(load.link.stopRequests, 1);

    load.link.Do(load.transfer.Start("again.bin"));
    // A new start is accepted after the failure.
    EXPECT_EQ(load.link.LastCall(), LinkCall::StartFirmware) << "a new load starts";
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_AWAIT_NAK);
}

TEST(FirmwareTransfer, StopEndsTheLoadWithoutThePath) {
    Load load(std::string(300, 's'));
    load.ToFirstBlock();
    const std::size_t frames = load.link.written.size();
    // The stop arrives while block 1 awaits its ACK.
    load.link.Do(load.transfer.Stop());
    ASSERT_EQ(load.link.ends.size(), 1u);
    EXPECT_EQ(load.link.ends[0].text, FirmwareText::SendStopped);
    EXPECT_EQ(load.link.ends[0].cause, FirmwareCause::UserStop);
    EXPECT_EQ(load.link.ends[0].path, "");
    EXPECT_EQ(load.link.ends[0].afterwards, Afterwards::EndTransfer);
    EXPECT_EQ(load.link.stopRequests, 1);
    EXPECT_EQ(load.link.written.size(), frames) << "nothing goes to the printer";

    // Without a load the stop says the same and only returns the page to idle.
    load.link.Do(load.transfer.Stop());
    // A second stop finds no load: it ends again with SendStopped, but only the page returns to
    // idle.
    ASSERT_EQ(load.link.ends.size(), 2u);
    EXPECT_EQ(load.link.ends[1].text, FirmwareText::SendStopped);
    EXPECT_EQ(load.link.ends[1].afterwards, Afterwards::PageToIdle);
}

TEST(FirmwareTransfer, AReadErrorEndsWithTheCannotOpenText) {
    // The second block cannot be read: the first is sent, the second never.
    Load load(std::string(300, 'r'), 200);
    // 200 bytes end inside block 2, which spans bytes 128 to 255, so the ACK of block 1 finds
    // block 2 short instead of sending it.
    load.ToFirstBlock();
    load.Reply(ACK);
    ASSERT_EQ(load.link.ends.size(), 1u);
    EXPECT_EQ(load.link.ends[0].text, FirmwareText::CannotOpenFile);
    EXPECT_EQ(load.link.ends[0].path, "/images/memory.bin");
    EXPECT_EQ(load.link.ends[0].afterwards, Afterwards::EndTransfer);
    EXPECT_EQ(load.link.stopRequests, 1);
    EXPECT_EQ(load.link.written.size(), 2u) << "start command and block 1 only";
    EXPECT_EQ(load.transfer.State(), FirmwareState::FW_IDLE);
}

} // namespace
} // namespace zelmor::firmware
