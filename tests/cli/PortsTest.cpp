// `zelmor ports`: every port name with its device and whether it opens.

#include "tests/cli/CliFixture.h"

#include <regex>
#include <sstream>

using namespace zelmor::test;

namespace {

using Ports = CliFixture;

TEST_F(Ports, EveryNameWithItsDeviceAndWhetherItOpens) {
    StartPrinter();
    const std::string settings = dir.file("ports.ini");
    WriteFile(settings, "[PortDevices]\nCOM1=" + Device() +
                            "\nCOM2=/nonexistent/zelmor-tty\nCOM3=/dev/null\nLPT2=/nonexistent/lp\n"
                            "[InitialConnect]\nLanguage=1\n");
    const ZelmorResult result = Run(settings, {"ports"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    const auto line = [&](const std::string& pattern) {
        return std::regex_search(out, std::regex("(^|\n)" + pattern + "\n"));
    };
    EXPECT_TRUE(line("COM1 +" + Device() + " +present")) << out;
    EXPECT_TRUE(line("COM2 +/nonexistent/zelmor-tty +absent")) << out;
    EXPECT_TRUE(line("COM3 +/dev/null +not a serial device")) << out;
    EXPECT_TRUE(line("COM8 +/dev/ttyS7 +[a-z].*")) << out;
    EXPECT_TRUE(line("LPT1 +/dev/parport0 +[a-z].*")) << out;
    EXPECT_TRUE(line("LPT2 +/nonexistent/lp +absent")) << out;
    // The names come in order, serial first, one line each.
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text) && names.size() < 11;) {
        names.push_back(text.substr(0, text.find(' ')));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                               "COM7", "COM8", "LPT1", "LPT2", "LPT3"}));
    EXPECT_TRUE(out.find("Other serial devices:") != std::string::npos ||
                out.find("No other serial devices found") != std::string::npos);
    // Listing opens nothing for long: the printer's device is free afterwards.
    const ZelmorResult write = Run(settings, {"settings", "write", "-p", "COM1"});
    EXPECT_EQ(write.status, 0) << write.err;
}

} // namespace
