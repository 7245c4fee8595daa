/*
 * Starts the simulated printer behind a pseudo-terminal through HostedPrinter, opens its device
 * raw, writes request lines and reads the replies with a five-second limit. Each test checks one
 * part of the host. A "0,0" request must get the full settings answer on every new connection. A
 * set hangup must cut the line after a byte count and end the host. The link path must be created
 * and removed, and a plain file there must be left alone. Bad lines and bad blocks must draw the
 * printer's usual answer.
 */
#include "sim/PtyHost.h"

#include "tests/sim/HostedPrinter.h"
#include "tests/sim/LineIo.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using test::HostedPrinter;
using test::OpenRawDevice;
using test::ReadEnd;
using test::ReadUntil;
using test::WriteAll;

// The whole reply to a "0,0" request, expected to be the answer lines of a fresh SettingsStore
// joined in order, so it carries the start values and ends with the end line.
std::string FullAnswer() {
    std::string text;
    for (const std::string& line : SettingsStore().AnswerLines()) {
        text += line;
    }
    return text;
}

TEST(SimPtyHost, AnswersOverThePseudoTerminalAcrossReconnections) {
    HostedPrinter printer;
    ASSERT_EQ(printer.OpenResult(), HostResult::Ready);
    EXPECT_TRUE(printer.Device().starts_with("/dev/pts/")) << printer.Device();
    // Three open-write-read-close rounds show that closing the device does not end the host: every
    // round must again get the full answer.
    for (int connection = 0; connection < 3; ++connection) {
        SCOPED_TRACE(connection);
        const int fd = OpenRawDevice(printer.Device());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(WriteAll(fd, "0,0\r\n"));
        // The end line "999,00000\r\n" is always the last answer line, so reading up to it takes
        // in the whole answer or fails at the deadline.
        const auto answer = ReadUntil(fd, "999,00000\r\n", 5s);
        EXPECT_EQ(answer.end, ReadEnd::Found);
        EXPECT_EQ(answer.text, FullAnswer());
        ::close(fd);
    }
    EXPECT_EQ(printer.Stop(), HostResult::Stopped);
}

TEST(SimPtyHost, HangupDeliversTheBytesThenClosesTheLine) {
    zelmor::test::TempDir dir;
    SimOptions options;
    // With hangupAfter set to 30, the expected text is the first 30 bytes of the full answer,
    // after which the host closes the line.
    options.hangupAfter = 30;
    HostedPrinter printer(options, dir.file("printer"));
    ASSERT_EQ(printer.OpenResult(), HostResult::Ready);
    const int fd = OpenRawDevice(dir.file("printer"));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, "0,0\r\n"));
    // An empty marker never matches, so reading only stops when the line closes (ReadEnd::Closed)
    // or the five seconds run out.
    const auto answer = ReadUntil(fd, "", 5s);
    EXPECT_EQ(answer.end, ReadEnd::Closed);
    EXPECT_EQ(answer.text, FullAnswer().substr(0, 30));
    EXPECT_EQ(printer.WaitForEnd(5s), HostResult::HungUp);
    // symlink_status looks at the link itself, so even a dangling link would count as existing;
    // after the hangup the link path must be gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("printer"))));
    ::close(fd);
}

TEST(SimPtyHost, MakesAndRemovesTheSymlink) {
    zelmor::test::TempDir dir;
    const std::string link = dir.file("printer");
    // A dangling link left at the path must be replaced by a link to the new device, not make the
    // open fail.
    std::filesystem::create_symlink("/nonexistent/old-device", link); // left from an earlier run
    {
        HostedPrinter printer({}, link);
        ASSERT_EQ(printer.OpenResult(), HostResult::Ready);
        EXPECT_EQ(std::filesystem::read_symlink(link), printer.Device());
        EXPECT_EQ(printer.Stop(), HostResult::Stopped);
    }
    // The printer object has gone out of scope here, so the link must have been removed by Stop or
    // by destruction.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimPtyHost, NeverReplacesAFileThatIsNoSymlink) {
    zelmor::test::TempDir dir;
    const std::string path = dir.file("precious");
    zelmor::test::WriteFile(path, "keep me");
    HostedPrinter printer({}, path);
    // A regular file at the link path makes the open report LinkFailed, and its content must stay
    // unchanged.
    EXPECT_EQ(printer.OpenResult(), HostResult::LinkFailed);
    EXPECT_EQ(zelmor::test::ReadFile(path), "keep me");
}

TEST(SimPtyHost, BadInputGetsThePrintersAnswerNeverACrash) {
    HostedPrinter printer;
    ASSERT_EQ(printer.OpenResult(), HostResult::Ready);
    const int fd = OpenRawDevice(printer.Device());
    ASSERT_GE(fd, 0);
    // A line with letters and an overlong line are ignored; the request after them is answered.
    ASSERT_TRUE(WriteAll(fd, "12a,5\r\n" + std::string(5000, '9') + "\r\n0,0\r\n"));
    EXPECT_EQ(ReadUntil(fd, "999,00000\r\n", 5s).text, FullAnswer());
    // A block with a wrong sum gets a NAK.
    ASSERT_TRUE(WriteAll(fd, "1\r\n"));
    EXPECT_EQ(ReadUntil(fd, "\x15", 5s).text, "\x15");
    // SOH, block number 1, its complement 0xfe, then 128 data bytes of 'A'.
    std::string block = std::string("\x01\x01\xfe", 3) + std::string(128, 'A');
    // 'A' is 65, and 128 * 65 = 8320, which is 128 modulo 256, so the right sum is 128; adding 1
    // makes it 129, one off.
    block += static_cast<char>(128 * 'A' % 256 + 1);
    ASSERT_TRUE(WriteAll(fd, block));
    EXPECT_EQ(ReadUntil(fd, "\x15", 5s).text, "\x15");
    ::close(fd);
    EXPECT_EQ(printer.Stop(), HostResult::Stopped);
}

} // namespace
} // namespace zelmor::sim
