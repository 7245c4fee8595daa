#pragma once

// Several virtual printers at once, each on its own pseudo-terminal with its own log, state file
// and image file, and a settings file that maps COM1, COM2, ... to them in order.

#include "tests/cli/FileWatch.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zelmor::test {

class PrinterBank {
public:
    // One printer per entry, started with that entry's fault switches.
    void Start(const std::vector<std::vector<std::string>>& switches) {
        for (std::size_t i = 0; i < switches.size(); ++i) {
            std::vector<std::string> options = switches[i];
            options.insert(options.end(), {"--state", State(i), "--firmware-out", Stored(i)});
            m_printers.push_back(std::make_unique<SimProcess>(ZELMOR_PRINTER_SIM, options, Log(i)));
        }
    }

    [[nodiscard]] std::string Device(std::size_t i) const { return m_printers[i]->DevicePath(); }
    [[nodiscard]] std::string Log(std::size_t i) const {
        return dir.file("printer" + std::to_string(i) + ".log");
    }
    [[nodiscard]] std::string State(std::size_t i) const {
        return dir.file("printer" + std::to_string(i) + ".state");
    }
    [[nodiscard]] std::string Stored(std::size_t i) const {
        return dir.file("printer" + std::to_string(i) + ".bin");
    }
    [[nodiscard]] bool Logged(std::size_t i, const std::string& text, std::size_t times = 1,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        return WaitForText(Log(i), text, limit, times);
    }
    void Stop(std::size_t i) { m_printers[i]->Stop(); }

    // COMn is printer n-1; 19200 bit/s, 8N1, no flow control, English texts.
    [[nodiscard]] std::string WriteSettings() const {
        std::string devices;
        for (std::size_t i = 0; i < m_printers.size(); ++i) {
            devices += "COM" + std::to_string(i + 1) + "=" + Device(i) + "\n";
        }
        const std::string path = dir.file("ZelmorMaintenance.ini");
        WriteFile(path, "[PortDevices]\n" + devices +
                            "[InitialConnect]\nLanguage=1\nPORT____=COM1\nBAUDRATE=19200\n"
                            "PARITYBT=3\nSTOP_BIT=1\nDATALENG=8\nBUSYCTRL=0\nCOM_____=COM1\n");
        return path;
    }

    TempDir dir;

private:
    std::vector<std::unique_ptr<SimProcess>> m_printers;
};

// A firmware image whose bytes show where they came from.
inline std::string PatternImage(std::size_t size, unsigned seed = 3) {
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        image[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return image;
}

// `image` as the printer stores it: whole 128-byte blocks, the last padded with 0xAA.
inline std::string Padded(const std::string& image) {
    const std::size_t rest = image.size() % 128;
    return rest == 0 ? image : image + std::string(128 - rest, '\xAA');
}

// The line of the report that holds `port`'s object.
inline std::string ReportLine(const std::string& report, const std::string& port) {
    const std::string key = "{\"port\": \"" + port + "\"";
    const std::size_t at = report.find(key);
    if (at == std::string::npos) {
        return {};
    }
    return report.substr(at, report.find('\n', at) - at);
}

} // namespace zelmor::test
