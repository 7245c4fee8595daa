// `zelmor firmware load` against the virtual printer, and against a test playing a printer that
// keeps refusing a block.

#include "tests/cli/CliFixture.h"
#include "tests/support/Pattern.h"
#include "tests/support/PtyPair.h"

#include <csignal>
#include <filesystem>

using namespace zelmor::test;

namespace {

using FirmwareLoad = CliFixture;

std::string Image(std::size_t size) {
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return image;
}

TEST_F(FirmwareLoad, TheImageArrivesWithItsProgressAndAClosingLine) {
    StartPrinter({"--firmware-out", dir.file("stored.bin"), "--nak-block", "2"});
    const std::string image = dir.file("image.bin");
    WriteFile(image, Image(1300));
    const ZelmorResult result = Run(WriteSettings(1), {"firmware", "load", image});
    ASSERT_EQ(result.status, 0) << result.err;
    // Progress and messages go to standard error; there is no data for standard output.
    EXPECT_EQ(result.out, "");
    ASSERT_TRUE(PrinterLogged("stored in " + dir.file("stored.bin")));
    // Eleven blocks: the last one padded with 0xAA.
    EXPECT_EQ(ReadFile(dir.file("stored.bin")), Image(1300) + std::string(108, '\xAA'));
    // Not a terminal: a line per tenth, the printer's NAK of block 2 counted, then the end.
    EXPECT_TRUE(zelmor::test::MatchesPart(result.err, "^128/1300 bytes 9% [0-9]+ B/s NAK 0\n") ||
                zelmor::test::MatchesPart(result.err, "^256/1300 bytes 19% [0-9]+ B/s NAK 1\n"))
        << result.err;
    EXPECT_NE(result.err.find("1300/1300 bytes 100% "), std::string::npos) << result.err;
    // The closing figures end the progress; the message stands on a line of its own.
    EXPECT_TRUE(zelmor::test::MatchesPart(
        result.err, "NAK 1\n1300 bytes in [0-9]+\\.[0-9]{2} s, [0-9]+ bytes/s\n"
                    "Finish Send Data: " +
                        image + "\n$"))
        << result.err;
}

struct EndCase {
    std::vector<std::string> printer;
    std::vector<std::string> options;
    std::string cause;
};

TEST_F(FirmwareLoad, AnUnattendedLoadEnds) {
    const std::string image = dir.file("image.bin");
    WriteFile(image, Image(1000));
    const EndCase cases[] = {
        {{"--cancel-block", "3"}, {}, "Stop Send Data: " + image + ": printer cancelled"},
        {{"--silent"}, {"--reply-timeout", "0.3"}, "Stop Send Data: printer silent"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.cause);
        StartPrinter(c.printer);
        std::vector<std::string> arguments{"firmware", "load", image};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ZelmorResult result = Run(WriteSettings(1), arguments);
        EXPECT_EQ(result.status, 1);
        // After the progress lines, the message on a line of its own.
        const std::string message = "zelmor: " + c.cause + "\n";
        ASSERT_GE(result.err.size(), message.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - message.size()), message);
        const std::size_t start = result.err.size() - message.size();
        EXPECT_TRUE(start == 0 || result.err[start - 1] == '\n') << result.err;
        printer.reset();
    }
}

TEST_F(FirmwareLoad, OneBlockRefusedTooOftenEndsTheLoad) {
    PtyPair pty;
    const std::string image = dir.file("image.bin");
    WriteFile(image, Image(200));
    ZelmorProcess zelmor(ZELMOR_PROGRAM, {"--ini", WriteSettings(1), "firmware", "load", "-p",
                                          pty.SlavePath(), image, "--retries", "2"});
    ASSERT_EQ(pty.ReadUntil("1\r\n"), "1\r\n");
    pty.Write("\x15"); // ready
    const std::string block = pty.Read(132);
    ASSERT_EQ(block.size(), 132u);
    for (int refusal = 1; refusal <= 2; ++refusal) {
        pty.Write("\x15");
        EXPECT_EQ(pty.Read(132), block) << "sent again, unchanged";
    }
    pty.Write("\x15"); // the third refusal of one block is one too many
    const ZelmorResult result = zelmor.Wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zelmor: Stop Send Data: the printer refused one block 3 times\n");
    EXPECT_EQ(pty.Read(1, std::chrono::milliseconds(200)), "") << "nothing after the stop";
}

TEST_F(FirmwareLoad, CtrlCStopsTheLoad) {
    StartPrinter({"--silent"});
    const std::string image = dir.file("image.bin");
    WriteFile(image, Image(1000));
    ZelmorProcess zelmor(ZELMOR_PROGRAM, {"--ini", WriteSettings(0), "firmware", "load", image});
    ASSERT_TRUE(PrinterLogged("firmware start"));
    zelmor.Signal(SIGINT);
    const ZelmorResult result = zelmor.Wait(std::chrono::seconds(20));
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err, "zelmor: 送信が中断しました: 中断しました\n");
}

// Refused before the port is opened: a file that cannot be opened, a folder, an empty image (no
// block of padding goes out in its place), a file whose size of 0 says nothing of its text.
TEST_F(FirmwareLoad, AnImageThatCannotBeLoadedLeavesThePrinterAlone) {
    StartPrinter();
    WriteFile(dir.file("empty.bin"), "");
    const struct {
        std::string image;
        int language;
        std::string err; // empty: any message
    } cases[] = {
        {dir.file("missing.bin"), 1,
         "zelmor: Can't Open File: " + dir.file("missing.bin") + ": No such file or directory\n"},
        {dir.path().string(), 1, ""},
        {dir.file("empty.bin"), 1, "zelmor: the image is empty: " + dir.file("empty.bin") + "\n"},
        {dir.file("empty.bin"), 0, "zelmor: イメージが空です: " + dir.file("empty.bin") + "\n"},
        {"/proc/cpuinfo", 1, "zelmor: Can't Open File: /proc/cpuinfo: not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string trace = dir.file("trace.txt");
        const ZelmorResult result =
            Run(WriteSettings(c.language), {"firmware", "load", c.image, "--trace", trace});
        EXPECT_EQ(result.status, 1);
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_FALSE(std::filesystem::exists(trace)) << "the port was opened: " << ReadFile(trace);
    }
    const ZelmorResult usage =
        Run(WriteSettings(1), {"firmware", "load", "x.bin", "--reply-timeout", "0"});
    EXPECT_EQ(usage.status, 2);
    printer->Stop();
    EXPECT_EQ(Log().find("<- "), std::string::npos) << Log();
}

} // namespace
