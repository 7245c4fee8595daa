// The printer's XMODEM receiver against a foreign sender: lrzsz's sx writes a file into the
// printer over a pseudo-terminal, and the printer must store exactly that file.

#include "tests/sim/HostedPrinter.h"
#include "tests/sim/LineIo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using test::HostedPrinter;
using zelmor::test::ChildProcess;

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// The file as an XMODEM sender pads it: whole 128-byte blocks, the rest filled with SUB (0x1A).
std::string Padded(const std::string& file) {
    std::string padded = file;
    padded.resize((file.size() + 127) / 128 * 128, '\x1a');
    return padded;
}

TEST(SimLrzsz, SxSendsFilesIntoThePrinter) {
    const std::string sx = zelmor::test::FindOnPath("sx");
    ASSERT_FALSE(sx.empty()) << "lrzsz's sx is not installed (apt-get install lrzsz)";

    struct Case {
        const char* name;
        std::size_t size;
        std::optional<std::uint32_t> nakBlock;
    };
    const Case cases[] = {
        {"one full block", 128, std::nullopt},
        {"a short last block", 1000, std::nullopt},
        {"block numbers wrap past 255", 300 * 128 + 17, std::nullopt},
        {"a refused first try is sent again", 5000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelmor::test::TempDir dir;
        const std::string file = dir.file("firmware.bin");
        const std::string content = RandomBytes(c.size, static_cast<unsigned>(c.size));
        zelmor::test::WriteFile(file, content);

        SimOptions options;
        options.firmwareOut = dir.file("received.bin");
        options.nakBlock = c.nakBlock;
        HostedPrinter printer(options);
        ASSERT_EQ(printer.OpenResult(), HostResult::Ready);

        const int line = test::OpenRawDevice(printer.Device(), false);
        ASSERT_GE(line, 0);
        // The start command puts the printer into firmware mode; its NAK waits on the line for sx.
        ASSERT_TRUE(test::WriteAll(line, "1\r\n"));
        const int errors = ::open(dir.file("sx.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ChildProcess sender(sx, {"-X", "-q", file}, line, line, errors);
        ::close(errors);
        ASSERT_TRUE(sender.Started());

        const std::optional<int> status = sender.WaitFor(60s);
        ::close(line);
        EXPECT_EQ(printer.Stop(), HostResult::Stopped);
        ASSERT_TRUE(status.has_value()) << "sx did not finish\n" << printer.LogText();
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0)
            << zelmor::test::ReadFile(dir.file("sx.log")) << printer.LogText();
        const std::string received = zelmor::test::ReadFile(options.firmwareOut);
        EXPECT_EQ(received.size(), Padded(content).size());
        EXPECT_TRUE(received == Padded(content)) << "the stored image differs from the file";
        if (c.nakBlock) {
            EXPECT_NE(printer.LogText().find("first try refused"), std::string::npos);
        }
    }
}

} // namespace
} // namespace zelmor::sim
