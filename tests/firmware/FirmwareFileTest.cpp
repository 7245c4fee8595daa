// The firmware transfer over real files: what cannot be loaded, the path its messages name, and
// files that change while they are loaded.

#include "firmware/FirmwareTransfer.h"
#include "tests/firmware/PlayedLink.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor::firmware {
namespace {

using test::PlayedLink;
using zelmor::test::TempDir;
using zelmor::test::WriteFile;

// The printer's replies, restated so that a change to a constant shows.
constexpr std::uint8_t NAK = 0x15, ACK = 0x06;

// Real files: what cannot be loaded, and a file that changes under a running load.
class FirmwareFiles : public ::testing::Test {
protected:
    FirmwareTransfer transfer;
    PlayedLink link{transfer};
    TempDir dir;

    void Start(const std::string& path) { link.Do(transfer.Start(path)); }
    void Sent() { link.Do(transfer.BlockSent()); }
    void Reply(std::uint8_t byte) { link.Do(transfer.Reply(byte)); }
};

TEST_F(FirmwareFiles, WhatCannotBeOpenedIsNamedAsPosted) {
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.file("huge.bin");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0) << "a sparse file of 4 GiB";
        ::close(fd);
    }
    const std::string paths[] = {"", dir.file("missing.bin"), dir.path().string(), fifo, huge};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        link.ends.clear();
        Start(path);
        ASSERT_EQ(link.ends.size(), 1u);
        EXPECT_EQ(link.ends[0].text, FirmwareText::CannotOpenFile);
        EXPECT_EQ(link.ends[0].path, path);
        EXPECT_EQ(link.ends[0].afterwards, Afterwards::PageToIdle);
        EXPECT_EQ(link.stopRequests, 0);
        EXPECT_TRUE(link.calls.empty());
        EXPECT_EQ(transfer.State(), FirmwareState::FW_IDLE);
    }
}

// An image without a byte would reach the printer as one block of padding; a file of /proc has
// size 0 but holds text, of which a load of its size would send nothing. Neither is started.
TEST_F(FirmwareFiles, AnEmptyImageAndAFileWhoseSizeSaysNothingAreRefusedBeforeTheStart) {
    WriteFile(dir.file("empty.bin"), "");
    const struct {
        std::string path;
        FirmwareText text;
    } cases[] = {
        {dir.file("empty.bin"), FirmwareText::EmptyImage},
        {"/proc/cpuinfo", FirmwareText::CannotOpenFile},
        {"/proc/self/status", FirmwareText::CannotOpenFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        link.ends.clear();
        Start(c.path);
        ASSERT_EQ(link.ends.size(), 1u);
        EXPECT_EQ(link.ends[0].text, c.text);
        EXPECT_EQ(link.ends[0].path, c.path);
        EXPECT_EQ(link.ends[0].afterwards, Afterwards::PageToIdle);
        EXPECT_TRUE(link.calls.empty());
        EXPECT_TRUE(link.written.empty());
        EXPECT_EQ(transfer.State(), FirmwareState::FW_IDLE);
    }
    // One byte is an image.
    WriteFile(dir.file("one.bin"), "x");
    Start(dir.file("one.bin"));
    EXPECT_EQ(transfer.Length(), 1u);
    EXPECT_FALSE(link.calls.empty());
}

TEST_F(FirmwareFiles, TheLargestFileBelowFourGibibytesOpens) {
    const std::string big = dir.file("big.bin");
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 32) - 1), 0);
    ::close(fd);
    Start(big);
    EXPECT_TRUE(link.ends.empty());
    EXPECT_EQ(transfer.Length(), 0xFFFFFFFFu);
}

TEST_F(FirmwareFiles, TheEndingNamesTheFullPath) {
    WriteFile(dir.file("image.bin"), "abc");
    const std::string relative =
        "./" + dir.path().lexically_relative(std::filesystem::current_path()).string() +
        "/./image.bin";
    Start(relative);
    Sent();
    Reply(NAK);
    Sent();
    Reply(ACK);
    Sent();
    Reply(ACK);
    ASSERT_EQ(link.ends.size(), 1u);
    EXPECT_EQ(link.ends[0].text, FirmwareText::SendFinished);
    EXPECT_EQ(link.ends[0].path, dir.file("image.bin"));
}

TEST_F(FirmwareFiles, AFileThatShrinksDuringTheLoadEndsWithAReadError) {
    const std::string path = dir.file("shrinks.bin");
    WriteFile(path, std::string(3 * 128, 'a'));
    Start(path);
    Sent();
    Reply(NAK);
    ASSERT_EQ(::truncate(path.c_str(), 200), 0);
    Sent();     // block 2 is read while the printer checks block 1: 72 of its 128 bytes
    Reply(ACK); // and the end instead of block 2
    ASSERT_EQ(link.ends.size(), 1u);
    EXPECT_EQ(link.ends[0].text, FirmwareText::CannotOpenFile);
    EXPECT_EQ(link.ends[0].path, path);
    EXPECT_EQ(link.written.size(), 2u) << "no block of the shortened file is sent";
}

// Block 2 is read, and found short, while the printer checks block 1. The file is whole again
// by the time the ACK comes, but what was read of it no longer fits the block: nothing of it
// is sent.
TEST_F(FirmwareFiles, AFileFoundShortWhileTheBlockBeforeIsCheckedEndsEvenIfItGrowsBack) {
    const std::string path = dir.file("flickers.bin");
    WriteFile(path, std::string(3 * 128, 'a'));
    Start(path);
    Sent();
    Reply(NAK);
    ASSERT_EQ(::truncate(path.c_str(), 200), 0);
    Sent();
    WriteFile(path, std::string(3 * 128, 'a'));
    Reply(ACK);
    ASSERT_EQ(link.ends.size(), 1u);
    EXPECT_EQ(link.ends[0].text, FirmwareText::CannotOpenFile);
    EXPECT_EQ(link.written.size(), 2u);
}

TEST_F(FirmwareFiles, AFileThatGrowsDuringTheLoadIsSentAsItWasAtTheStart) {
    const std::string path = dir.file("grows.bin");
    WriteFile(path, std::string(130, 'g'));
    Start(path);
    Sent();
    Reply(NAK);
    {
        std::ofstream more(path, std::ios::binary | std::ios::app);
        more << std::string(1000, 'h');
    }
    while (link.ends.empty() && link.written.size() < 10) {
        Sent();
        Reply(ACK);
    }
    ASSERT_EQ(link.ends.size(), 1u);
    EXPECT_EQ(link.ends[0].text, FirmwareText::SendFinished);
    ASSERT_EQ(link.written.size(), 4u) << "start command, two blocks, EOT";
    EXPECT_EQ(link.written[2].substr(3, 128), "gg" + std::string(126, '\xAA'));
    EXPECT_EQ(link.progress.back(), 130u);
}

} // namespace
} // namespace zelmor::firmware
