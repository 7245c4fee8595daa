// Several printers under a low limit of open files: at some limit or other each step that opens
// something (the settings file, the port's events, the device, the trace) finds no descriptor
// left. A port then fails and says so; none falls back to another device (the settings file's
// mapping read as missing) nor blames the line settings.

#include "tests/cli/PrinterBank.h"
#include "tests/cli/ZelmorProcess.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <sstream>

using namespace zelmor::test;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(FileLimit, EveryPortWithoutADescriptorLeftSaysSo) {
    PrinterBank bank;
    bank.Start({{}, {}, {}});
    const std::string settings = bank.WriteSettings();
    const std::string prlimit = FindOnPath("prlimit");
    ASSERT_FALSE(prlimit.empty());
    const std::vector<std::string> ports{"COM1", "COM2", "COM3"};
    int failed = 0;
    int limit = 4;
    // From a limit under which the program barely starts up to one under which every port
    // does its work.
    for (bool allDone = false; !allDone && limit <= 64; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::string trace = bank.dir.file("trace-" + std::to_string(limit) + "-{port}.txt");
        const ZelmorResult result = RunZelmor(
            prlimit, {"--nofile=" + std::to_string(limit), ZELMOR_PROGRAM, "--ini", settings,
                      "settings", "write", "--ports", "COM1,COM2,COM3", "--trace", trace});
        ASSERT_TRUE(result.ended);
        // Below some limit (that depends on what the test's runner leaves open) the loader
        // cannot even map the program's libraries: the tool has not run yet.
        if (result.err.find("error while loading shared libraries") != std::string::npos) {
            EXPECT_EQ(failed, 0) << "the program did not load above a limit it ran under";
            continue;
        }
        const std::string err = Lower(result.err);
        EXPECT_EQ(err.find("line settings"), std::string::npos) << result.err;
        EXPECT_EQ(err.find("/dev/ttys"), std::string::npos) << result.err;
        EXPECT_EQ(err.find("the port did not open"), std::string::npos) << result.err;
        if (result.status == 0) {
            allDone = true;
            continue;
        }
        ++failed;
        EXPECT_TRUE(result.status == 1 || result.status == 2) << result.err;
        // Every message but a port's success names the cause.
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("zelmor: ") && !line.ends_with("Finish Send Data")) {
                EXPECT_NE(Lower(line).find("too many open files"), std::string::npos) << line;
            }
        }
    }
    EXPECT_GT(failed, 0) << "no limit was low enough for a port to fail";
    EXPECT_LE(limit, 64) << "no limit let every port work";
}

} // namespace
