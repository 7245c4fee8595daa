// The command line itself: help on every command, and usage errors that end with status 2
// before anything is opened.

#include "tests/cli/CliFixture.h"

using namespace zelmor::test;

namespace {

using Usage = CliFixture;

TEST_F(Usage, EveryCommandHasHelp) {
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"ports", "--help"},
        {"settings", "--help"},
        {"settings", "write", "--help"},
        {"settings", "write", "-h"},
    };
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments.front());
        const ZelmorResult result = RunZelmor(ZELMOR_PROGRAM, arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("Usage: zelmor"), std::string::npos) << result.out;
    }
    const ZelmorResult write = RunZelmor(ZELMOR_PROGRAM, {"settings", "write", "--help"});
    for (const char* option : {"-p,--port", "--baud", "--data-bits 7|8", "--parity none|even|odd",
                               "--stop-bits 1|2", "--flow none|dtr-dsr|xon-xoff", "--trace FILE"}) {
        EXPECT_NE(write.out.find(option), std::string::npos) << option;
    }
}

TEST_F(Usage, AWrongCommandLineEndsWithStatusTwoAndSendsNothing) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"settings"},
        {"bogus"},
        {"settings", "write", "--no-such-option"},
        {"settings", "write", "extra"},
        {"settings", "write", "-p", "COM9"},
        {"settings", "write", "-p", "COM0"},
        {"settings", "write", "-p", "LPT4"},
        {"settings", "write", "-p", "PRN"},
        {"settings", "write", "-p"},
        {"settings", "write", "--baud", "1234"},
        {"settings", "write", "--baud", "fast"},
        {"settings", "write", "--data-bits", "6"},
        {"settings", "write", "--parity", "mark"},
        {"settings", "write", "--stop-bits", "3"},
        {"settings", "write", "--flow", "rts-cts"},
    };
    for (const auto& arguments : wrong) {
        SCOPED_TRACE(arguments.empty() ? std::string("(none)") : arguments.back());
        const ZelmorResult result = Run(settings, arguments);
        EXPECT_EQ(result.status, 2) << result.err;
        // Every message says whose it is, CLI11's own included.
        EXPECT_TRUE(result.err.starts_with("zelmor: ")) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const ZelmorResult missing =
        RunZelmor(ZELMOR_PROGRAM, {"--ini", dir.file("missing.ini"), "settings", "write"});
    EXPECT_EQ(missing.status, 2);
    // "--" before the command ends no options and leaves the command as it is.
    const ZelmorResult ended = Run(settings, {"--", "ports"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    // An empty name is no settings file, not the usual one.
    const ZelmorResult empty = RunZelmor(ZELMOR_PROGRAM, {"--ini", "", "settings", "write"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "zelmor: --ini: an empty name is no file\n");
    // Nothing reached the printer.
    printer->Stop();
    EXPECT_EQ(Log().find("<- "), std::string::npos) << Log();
}

} // namespace
