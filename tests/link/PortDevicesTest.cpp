#include "platform/comm/PortDevices.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using zelmor::comm::PortDevices;

namespace {

struct DefaultCase {
    const char* name;
    const char* device;
};

TEST(PortDevices, DefaultsFollowThePortNumber) {
    const DefaultCase cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM8", "/dev/ttyS7"},
        {"COM12", "/dev/ttyS11"},
        {"LPT1", "/dev/parport0"},
        {"LPT3", "/dev/parport2"},
        {"COM0", ""},
        {"com1", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"", ""},
        {"PRN", ""},
    };
    const PortDevices devices;
    for (const DefaultCase& c : cases) {
        EXPECT_EQ(devices.DeviceFor(c.name), c.device) << c.name;
    }
}

TEST(PortDevices, TheSettingsFileOverridesSomePorts) {
    zelmor::test::TempDir dir;
    const std::string ini = dir.file("ZelmorMaintenance.ini");
    zelmor::test::WriteFile(ini, "[InitialConnect]\nPORT____=COM1\n"
                                 "[portdevices]\ncom2=/dev/ttyUSB0\nLPT1=/dev/parport4\n"
                                 "COM9=/dev/ignored\n");
    const PortDevices devices = PortDevices::FromProfile(ini);
    EXPECT_EQ(devices.DeviceFor("COM2"), "/dev/ttyUSB0");
    EXPECT_EQ(devices.DeviceFor("LPT1"), "/dev/parport4");
    EXPECT_EQ(devices.DeviceFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(devices.DeviceFor("COM9"), "/dev/ttyS8") << "only COM1..COM8 are read";
}

TEST(PortDevices, AMissingFileKeepsTheDefaults) {
    const PortDevices devices = PortDevices::FromProfile("/nonexistent/ZelmorMaintenance.ini");
    EXPECT_EQ(devices.DeviceFor("COM3"), "/dev/ttyS2");
}

TEST(PortDevices, SetPointsAPortAnywhere) {
    PortDevices devices;
    devices.Set("COM1", "/dev/pts/7");
    EXPECT_EQ(devices.DeviceFor("COM1"), "/dev/pts/7");
    EXPECT_EQ(PortDevices::DefaultDevice("COM1"), "/dev/ttyS0");
}

} // namespace
