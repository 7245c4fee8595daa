// `zelmor ports`: every port name with its device and whether it opens.

#include "tests/cli/CliFixture.h"
#include "tests/support/Pattern.h"

#include <sstream>

using namespace zelmor::test;

namespace {

using Ports = CliFixture;

TEST_F(Ports, EveryNameWithItsDeviceAndWhetherItOpens) {
    // The printer's pseudo-terminal opens, and is used both as COM1 and as LPT3.
    StartPrinter();
    const std::string settings = dir.file("ports.ini");
    // COM4 to COM8 and LPT1 are left unset so their default devices show.
    WriteFile(settings, "[PortDevices]\nCOM1=" + Device() +
                            "\nCOM2=/nonexistent/zelmor-tty\nCOM3=/dev/null\nLPT2=/nonexistent/lp\n"
                            "LPT3=" +
                            Device() + "\n[InitialConnect]\nLanguage=1\n");
    const ZelmorResult result = Run(settings, {"ports"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    // Matches one whole line: the pattern starts at the output's start or after a newline and ends
    // at a newline, while " +" accepts any column padding.
    const auto line = [&](const std::string& pattern) {
        return zelmor::test::MatchesPart(out, "(^|\n)" + pattern + "\n");
    };
    EXPECT_TRUE(line("COM1 +" + Device() + " +present")) << out;
    EXPECT_TRUE(line("COM2 +/nonexistent/zelmor-tty +no such device")) << out;
    EXPECT_TRUE(line("COM3 +/dev/null +not a serial device")) << out;
    // Unset names get /dev/ttyS7 and /dev/parport0. What those report depends on the machine, so
    // any lowercase word passes.
    EXPECT_TRUE(line("COM8 +/dev/ttyS7 +[a-z].*")) << out;
    EXPECT_TRUE(line("LPT1 +/dev/parport0 +[a-z].*")) << out;
    EXPECT_TRUE(line("LPT2 +/nonexistent/lp +no such device")) << out;
    // A terminal that opens is still no parallel port.
    EXPECT_TRUE(line("LPT3 +" + Device() + " +not a parallel port")) << out;
    // The names come in order, serial first, one line each.
    std::vector<std::string> names;
    std::istringstream lines(out);
    // Only the first 11 lines hold port names; what follows lists other devices.
    for (std::string text; std::getline(lines, text) && names.size() < 11;) {
        names.push_back(text.substr(0, text.find(' ')));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                               "COM7", "COM8", "LPT1", "LPT2", "LPT3"}));
    // Which closing part appears depends on the machine's devices.
    EXPECT_TRUE(out.find("Other devices (names for [PortDevices]):") != std::string::npos ||
                out.find("No other devices found") != std::string::npos);
    // Listing opens nothing for long: the printer's device is free afterwards.
    const ZelmorResult write = Run(settings, {"settings", "write", "-p", "COM1"});
    EXPECT_EQ(write.status, 0) << write.err;
}

TEST_F(Ports, JsonOnStandardOutput) {
    const std::string settings = dir.file("ports.ini");
    // No printer runs here, and the file names only COM2; the other names keep their defaults.
    WriteFile(settings, "[PortDevices]\nCOM2=/nonexistent/zelmor-tty\n");
    const ZelmorResult result = Run(settings, {"ports", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    // COM1 still comes first, although the file does not name it.
    EXPECT_TRUE(result.out.starts_with("{\n  \"ports\": [\n    {\"name\": \"COM1\"")) << result.out;
    EXPECT_NE(result.out.find("{\"name\": \"COM2\", \"device\": \"/nonexistent/zelmor-tty\", "
                              "\"node\": null, \"description\": null, \"opens\": false, "
                              "\"cause\": \"no-device\""),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(result.out.ends_with("]\n}\n")) << result.out;
}

// The tool starts without loading a window toolkit.
TEST(ZelmorProgram, LinksNoQt) {
    // Lists the shared libraries the program binary loads.
    const ZelmorResult ldd = RunZelmor("/usr/bin/ldd", {ZELMOR_PROGRAM});
    ASSERT_EQ(ldd.status, 0) << ldd.err;
    EXPECT_NE(ldd.out.find("libudev"), std::string::npos) << ldd.out;
    EXPECT_EQ(ldd.out.find("Qt"), std::string::npos) << ldd.out;
}

} // namespace
