// Ctrl-C to the program while it loads three printers: every load ends and is reported, and
// every printer takes the next load.

#include "tests/cli/PrinterBank.h"
#include "tests/cli/ZelmorProcess.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace zelmor::test;

namespace {

TEST(PortsInterrupt, CtrlCEndsEveryLoadAndLeavesEachPrinterUsable) {
    PrinterBank bank;
    // Three simulated printers, each started with the same --line-rate switch.
    bank.Start({{"--line-rate", "9600"}, {"--line-rate", "9600"}, {"--line-rate", "9600"}});
    const std::string settings = bank.WriteSettings();
    const std::string image = bank.dir.file("image.bin");
    // 16384 bytes make 128 blocks of 128 bytes, so a printer that has logged block 2 still has
    // most of the image to come.
    WriteFile(image, PatternImage(16384));
    const std::string report = bank.dir.file("report.json");
    ZelmorProcess zelmor(ZELMOR_PROGRAM, {"--ini", settings, "firmware", "load", "--ports",
                                          "COM1,COM2,COM3", image, "--report", report});
    // The signal goes only after every printer has logged block 2, so all three loads are under
    // way when it lands.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(bank.Logged(i, "<- block 2 (")) << ReadFile(bank.Log(i));
    }
    zelmor.Signal(SIGINT);
    const ZelmorResult stopped = zelmor.Wait(std::chrono::seconds(30));
    // 130 is 128 plus SIGINT's number 2, the usual status of a command stopped by that signal.
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    const std::string json = ReadFile(report);
    for (const std::string port : {"COM1", "COM2", "COM3"}) {
        SCOPED_TRACE(port);
        EXPECT_NE(stopped.err.find("zelmor: " + port + ": Stop Send Data: interrupted\n"),
                  std::string::npos)
            << stopped.err;
        EXPECT_NE(ReportLine(json, port).find("\"exit_cause\": \"interrupted\""), std::string::npos)
            << json;
        EXPECT_NE(ReportLine(json, port).find("\"exit_status\": 130"), std::string::npos) << json;
    }

    // A printer whose load was cut off takes text lines again once it has given up the load.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(bank.Logged(i, "back to reading lines", 1, std::chrono::seconds(30)))
            << ReadFile(bank.Log(i));
    }
    // A different size and seed: the stored file can match only if this second load ran through.
    // 700 bytes are five whole blocks and 60 bytes, so the printer pads them with 68 bytes of
    // 0xAA.
    WriteFile(image, PatternImage(700, 11));
    const ZelmorResult again = RunZelmor(ZELMOR_PROGRAM, {"--ini", settings, "firmware", "load",
                                                          "--ports", "COM1,COM2,COM3", image});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    for (std::size_t i = 0; i < 3; ++i) {
        // Stored(i) is a separate file per printer, so each printer must have stored its own copy.
        ASSERT_TRUE(bank.Logged(i, "stored in " + bank.Stored(i)));
        EXPECT_EQ(ReadFile(bank.Stored(i)), Padded(PatternImage(700, 11)));
    }
}

} // namespace
