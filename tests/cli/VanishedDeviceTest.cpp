// The printer's device goes away while the tool is talking to it: the tool ends with the failure
// and status 1, keeps what it had, and the next printer on the same name works.

#include "tests/cli/CliFixture.h"

#include <filesystem>

using namespace zelmor::test;

namespace {

using VanishedDevice = CliFixture;

struct VanishCase {
    const char* name;
    std::vector<std::string> command; // the file argument, if any, is appended
    const char* printerSaw;           // what the printer logs once the tool is under way
    const char* message;
};

TEST_F(VanishedDevice, TheToolEndsWithTheFailureKeepsItsFileAndTheNextPrinterWorks) {
    const VanishCase cases[] = {
        {"settings receive",
         {"settings", "receive", "-o"},
         "-> \"001,",
         "Receive Error: the line failed\n"},
        {"firmware load",
         {"firmware", "load"},
         "<- block 2 ",
         "Can't Receive Request: the line failed\n"},
    };
    for (const VanishCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Slow enough that the printer goes while the answer or the image is still under way.
        StartPrinter({"--line-rate", "2400", "--firmware-out", dir.file("stored.bin")});
        const std::string settings = WriteSettings(1);
        const std::string file = dir.file("file.bin");
        const std::string kept(64 * 1024, 'k');
        WriteFile(file, kept);
        std::vector<std::string> arguments = {"--ini", settings};
        arguments.insert(arguments.end(), c.command.begin(), c.command.end());
        arguments.push_back(file);
        ZelmorProcess tool(ZELMOR_PROGRAM, arguments);
        ASSERT_TRUE(tool.Started());
        ASSERT_TRUE(PrinterLogged(c.printerSaw)) << Log();
        printer->Stop(); // closes the pseudo-terminal and removes nothing else

        const ZelmorResult result = tool.Wait();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string("zelmor: ") + c.message);
        EXPECT_EQ(ReadFile(file), kept); // the receive's output and the load's image alike
        EXPECT_FALSE(std::filesystem::exists(dir.file("stored.bin")));

        // A printer on the same name again: the next operation goes through.
        StartPrinter();
        const ZelmorResult next = Run(WriteSettings(1), {"settings", "write"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(PrinterLogged("commit"));
        printer.reset();
        std::filesystem::remove(LogPath());
    }
}

} // namespace
