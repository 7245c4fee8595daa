/*
 * Checks how port names map to device paths: built-in defaults follow the port number, a settings
 * file's port-devices section overrides some of them, relative entries resolve against the folder
 * of the file they were read from, and Set points a port anywhere. Names that fit no known pattern
 * give an empty path.
 */
#include "platform/comm/PortDevices.h"

#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using zelmor::comm::PortDevices;

namespace {

struct DefaultCase {
    const char* name;
    const char* device;
};

TEST(PortDevices, DefaultsFollowThePortNumber) {
    // COM n gives /dev/ttyS n-1 and LPT n gives /dev/parport n-1, so COM12 becomes /dev/ttyS11;
    // lower case, zero, no number, extra characters or other names give an empty path.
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
    // The section is found under the lower-case name "portdevices" and the key "com2" still
    // matches COM2; the PORT____ entry in another section changes nothing.
    const PortDevices devices = PortDevices::FromProfile(ini);
    EXPECT_EQ(devices.DeviceFor("COM2"), "/dev/ttyUSB0");
    EXPECT_EQ(devices.DeviceFor("LPT1"), "/dev/parport4");
    EXPECT_EQ(devices.DeviceFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(devices.DeviceFor("COM9"), "/dev/ttyS8") << "only COM1..COM8 are read";
}

// Relative to the folder of the file read, the preset's own while the user's file is missing.
TEST(PortDevices, ARelativeDeviceIsBesideTheFileItWasReadFrom) {
    zelmor::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "user");
    std::filesystem::create_directories(dir.path() / "preset");
    const std::string preset = dir.file("preset/ZelmorMaintenance.ini");
    zelmor::test::WriteFile(preset, "[PortDevices]\nCOM1=links/printer\nCOM2=/dev/ttyUSB0\n");
    const zelmor::profile::SettingsLocation location{dir.file("user/ZelmorMaintenance.ini"), preset,
                                                     false};
    const PortDevices fromPreset = PortDevices::FromProfile(zelmor::profile::ProfileFile(location));
    // The relative entry is joined to the preset's folder; the absolute one is kept as written.
    EXPECT_EQ(fromPreset.DeviceFor("COM1"), dir.file("preset/links/printer"));
    EXPECT_EQ(fromPreset.DeviceFor("COM2"), "/dev/ttyUSB0");
    zelmor::test::WriteFile(location.path, "[PortDevices]\nCOM1=../printer\n");
    // Once the user's file exists it is read instead, and "../printer" is joined to its folder
    // without normalizing; FromProfile with the plain path gives the same.
    EXPECT_EQ(PortDevices::FromProfile(zelmor::profile::ProfileFile(location)).DeviceFor("COM1"),
              dir.file("user/../printer"));
    EXPECT_EQ(PortDevices::FromProfile(location.path).DeviceFor("COM1"),
              dir.file("user/../printer"));
}

TEST(PortDevices, AMissingFileKeepsTheDefaults) {
    const PortDevices devices = PortDevices::FromProfile("/nonexistent/ZelmorMaintenance.ini");
    EXPECT_EQ(devices.DeviceFor("COM3"), "/dev/ttyS2");
}

TEST(PortDevices, SetPointsAPortAnywhere) {
    PortDevices devices;
    devices.Set("COM1", "/dev/pts/7");
    EXPECT_EQ(devices.DeviceFor("COM1"), "/dev/pts/7");
    // Set changes this object only; DefaultDevice still gives the built-in path.
    EXPECT_EQ(PortDevices::DefaultDevice("COM1"), "/dev/ttyS0");
}

} // namespace
