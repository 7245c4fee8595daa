#pragma once

// The command-line tool against the virtual printer: a printer on its own pseudo-terminal with
// a log and a state file, a settings file that maps COM1 to it, and runs of the tool.

#include "tests/cli/FileWatch.h"
#include "tests/cli/ZelmorProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace zelmor::test {

class CliFixture : public ::testing::Test {
protected:
    // Starts the printer with `options` besides its log and state file.
    void StartPrinter(std::vector<std::string> options = {}) {
        options.insert(options.end(), {"--state", dir.file("printer.state")});
        printer = std::make_unique<SimProcess>(ZELMOR_PRINTER_SIM, options, LogPath());
        ASSERT_FALSE(printer->DevicePath().empty()) << "the virtual printer named no device";
    }

    [[nodiscard]] std::string Device() const { return printer->DevicePath(); }
    [[nodiscard]] std::string LogPath() const { return dir.file("printer.log"); }
    [[nodiscard]] std::string Log() const { return ReadFile(LogPath()); }

    // Waits until the printer has logged `text` (what it read is logged as it reads it).
    [[nodiscard]] bool PrinterLogged(const std::string& text, std::size_t times = 1) const {
        return WaitForText(LogPath(), text, std::chrono::seconds(10), times);
    }

    // A settings file: COM1 is the printer, 19200 bits per second, no parity, 8 data bits, one
    // stop bit, no flow control, in `language`; `devices` are further lines of [PortDevices].
    std::string WriteSettings(int language, const std::string& devices = {},
                              const std::string& name = "ZelmorMaintenance.ini") {
        const std::string path = dir.file(name);
        WriteFile(path, "[PortDevices]\nCOM1=" + (printer ? Device() : std::string()) + "\n" +
                            devices + "[InitialConnect]\nLanguage=" + std::to_string(language) +
                            "\nPORT____=COM1\nBAUDRATE=19200\nPARITYBT=3\nSTOP_BIT=1\n"
                            "DATALENG=8\nBUSYCTRL=0\nCOM_____=COM1\n");
        return path;
    }

    // Runs the tool with `--ini settings` in front of `arguments`.
    ZelmorResult Run(const std::string& settings, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--ini", settings});
        return RunZelmor(ZELMOR_PROGRAM, arguments);
    }

    TempDir dir;
    std::unique_ptr<SimProcess> printer;
};

} // namespace zelmor::test
