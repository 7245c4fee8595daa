// The tool's printer commands on LPT1: the parallel port's library comes from the program's
// folder (here the simulated one), and the port reaches the device that [PortDevices] names.

#include "cli/CommandLine.h"
#include "tests/link/SimWinIo.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace zelmor::cli {
namespace {

using test::TempDir;
using test::WriteFile;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class ParallelPrinter : public ::testing::Test {
protected:
    ParallelPrinter() {
        std::filesystem::create_symlink(ZELMOR_WINIO_SIM, dir.path() / "libWinIo.so");
        WriteFile(dir.file("ZelmorMaintenance.ini"),
                  "[PortDevices]\nLPT1=/dev/parport-line-3\n[InitialConnect]\nLanguage=1\n"
                  "PORT____=LPT1\n");
    }

    // `zelmor settings write` as the program in the test's folder runs it.
    ToolRun WriteSettings() {
        ReportQueue reports;
        std::ostringstream out;
        std::ostringstream err;
        std::vector<std::string> words = {"zelmor", "settings", "write"};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        const int status = RunCommandLine(
            static_cast<int>(argv.size()), argv.data(), dir.path().string(), reports,
            [] { return comm::DeviceCatalogue(); }, out, err);
        return {status, out.str(), err.str()};
    }

    TempDir dir;
    test::SimWinIo library; // the same library the planted link leads to
};

TEST_F(ParallelPrinter, AStaysBusyPrinterFailsTheCommandAndAReadyOneTakesTheNext) {
    library.Printer().Reset({}, {.staysBusy = true});
    const ToolRun busy = WriteSettings();
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.err, "zelmor: Send Error: the line failed\n");
    EXPECT_TRUE(library.Printer().Received().empty());
    EXPECT_EQ(library.Printer().SelectedDevice(), "/dev/parport-line-3");

    library.Printer().Reset({}, {});
    const ToolRun ready = WriteSettings();
    EXPECT_EQ(ready.status, 0) << ready.err;
    const std::vector<std::uint8_t> received = library.Printer().Received();
    EXPECT_EQ(std::string(received.begin(), received.end()), "999,00000\r\n");
    EXPECT_EQ(library.Printer().SelectedDevice(), "/dev/parport-line-3");
}

} // namespace
} // namespace zelmor::cli
