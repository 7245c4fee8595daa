// The connection a printer command opens: the options over section "InitialConnect".

#include "cli/ConnectionOptions.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using zelmor::cli::CheckPortOption;
using zelmor::cli::ConnectionOptions;
using zelmor::cli::ResolveConnection;
using zelmor::test::TempDir;
using zelmor::test::WriteFile;

namespace {

struct PortCase {
    const char* text;
    const char* normalized; // nullptr: refused
};

TEST(ConnectionOptions, PortNamesAndDevicePaths) {
    const PortCase cases[] = {
        {"COM1", "COM1"},   {"com8", "COM8"},  {"Lpt3", "LPT3"},  {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"./tty", "./tty"}, {"COM9", nullptr}, {"COM0", nullptr}, {"LPT4", nullptr},
        {"COM10", nullptr}, {"COM", nullptr},  {"", nullptr},     {"ttyS0", nullptr},
    };
    for (const PortCase& c : cases) {
        std::string normalized;
        const std::string error = CheckPortOption(c.text, normalized);
        if (c.normalized == nullptr) {
            EXPECT_FALSE(error.empty()) << c.text;
        } else {
            EXPECT_EQ(error, "") << c.text;
            EXPECT_EQ(normalized, c.normalized);
        }
    }
}

TEST(ConnectionOptions, TheFileGivesWhatTheOptionsLeaveOpen) {
    TempDir dir;
    const std::string ini = dir.file("ZelmorMaintenance.ini");
    WriteFile(ini, "[PortDevices]\nCOM3=/dev/ttyUSB7\n[InitialConnect]\nLanguage=1\n"
                   "PORT____=COM3\nBAUDRATE=9600\nPARITYBT=1\nSTOP_BIT=2\nDATALENG=7\n"
                   "BUSYCTRL=2\n");
    const auto fromFile = ResolveConnection(ConnectionOptions{}, ini);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->settings.portName, "COM3");
    EXPECT_EQ(fromFile->shownName, "COM3");
    EXPECT_EQ(fromFile->devicePath, "/dev/ttyUSB7");
    EXPECT_EQ(fromFile->settings.baudRate, 9600);
    EXPECT_EQ(fromFile->settings.parity, 1);
    EXPECT_EQ(fromFile->settings.stopBits, 2);
    EXPECT_EQ(fromFile->settings.dataBits, 7);
    EXPECT_EQ(fromFile->settings.busyControl, 2);
    EXPECT_EQ(fromFile->settings.language, 1);

    ConnectionOptions options;
    options.port = "COM2";
    options.baud = 38400;
    options.parity = 3;
    options.stopBits = 1;
    options.dataBits = 8;
    options.busyControl = 0;
    const auto overridden = ResolveConnection(options, ini);
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->settings.portName, "COM2");
    EXPECT_EQ(overridden->devicePath, "/dev/ttyS1");
    EXPECT_EQ(overridden->settings.baudRate, 38400);
    EXPECT_EQ(overridden->settings.parity, 3);
    EXPECT_EQ(overridden->settings.stopBits, 1);
    EXPECT_EQ(overridden->settings.dataBits, 8);
    EXPECT_EQ(overridden->settings.busyControl, 0);

    options = ConnectionOptions{};
    options.port = "/dev/pts/9";
    const auto path = ResolveConnection(options, ini);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->shownName, "/dev/pts/9");
    EXPECT_EQ(path->devicePath, "/dev/pts/9");
    EXPECT_EQ(path->devices.DeviceFor(path->settings.portName), "/dev/pts/9");
    EXPECT_EQ(path->settings.baudRate, 9600) << "the file's line values still apply";
}

TEST(ConnectionOptions, NoPortAnywhereIsNoConnection) {
    TempDir dir;
    const std::string ini = dir.file("ZelmorMaintenance.ini");
    EXPECT_FALSE(ResolveConnection(ConnectionOptions{}, ini)) << "no file";
    WriteFile(ini, "[InitialConnect]\nBAUDRATE=9600\n");
    EXPECT_FALSE(ResolveConnection(ConnectionOptions{}, ini));
    ConnectionOptions wrong;
    wrong.port = "COM9";
    EXPECT_FALSE(ResolveConnection(wrong, ini));
}

} // namespace
