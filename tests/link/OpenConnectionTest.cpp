// Opening a link from the stored connection choice: the connection dialog's rows reach the line
// as the items the user chose.

#include "link/OpenConnection.h"

#include "tests/link/FakeCommDriver.h"

#include <gtest/gtest.h>

using zelmor::ConnectionSettings;
using zelmor::comm::DtrControl;
using zelmor::comm::Parity;
using zelmor::link::CLink;
using zelmor::link::OpenConnection;
using zelmor::link::PortKind;
using zelmor::test::FakeCommDriver;

namespace {

zelmor::comm::PortDevices Devices() {
    zelmor::comm::PortDevices devices;
    devices.Set("COM2", "/dev/printer-two");
    return devices;
}

struct Opened {
    FakeCommDriver* fake = nullptr;
    std::unique_ptr<CLink> link;
};

Opened Open(const ConnectionSettings& settings, bool& result) {
    Opened opened;
    auto driver = std::make_unique<FakeCommDriver>();
    opened.fake = driver.get();
    opened.link = std::make_unique<CLink>(std::move(driver));
    result = !OpenConnection(*opened.link, settings, Devices());
    return opened;
}

ConnectionSettings Serial(int parity, int busyControl) {
    ConnectionSettings settings;
    settings.portName = "COM2";
    settings.baudRate = 9600;
    settings.parity = parity;
    settings.stopBits = 1;
    settings.dataBits = 8;
    settings.busyControl = busyControl;
    return settings;
}

struct RowCase {
    int parityRow;
    Parity parity;
    int busyRow;
    bool xonXoff;
    bool dtrDsr;
};

TEST(OpenConnection, TheLineFollowsTheRowsChosen) {
    const RowCase cases[] = {
        {3, Parity::None, 0, false, false}, // "None", "None"
        {1, Parity::Even, 1, false, true},  // "Even", "DTR/DSR"
        {2, Parity::Odd, 2, true, false},   // "Odd", "XON/XOFF"
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.parityRow);
        bool opened = false;
        const Opened o = Open(Serial(c.parityRow, c.busyRow), opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(o.fake->OpenedName(), "COM2");
        EXPECT_EQ(o.link->GetPortKind(), PortKind::Serial);
        const auto dcb = o.fake->DeviceControl();
        EXPECT_EQ(dcb.baudRate, 9600u);
        EXPECT_EQ(dcb.parity, c.parity);
        EXPECT_EQ(dcb.outX && dcb.inX, c.xonXoff);
        EXPECT_EQ(dcb.outxDsrFlow && dcb.dtrControl == DtrControl::Handshake, c.dtrDsr);
    }
}

TEST(OpenConnection, NoPortOrAnUnopenedOneLeavesTheLinkClosed) {
    ConnectionSettings none;
    bool opened = true;
    Opened o = Open(none, opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(o.fake->CallCount("Open"), 0);

    ConnectionSettings other = Serial(3, 0);
    other.portName = "PRN";
    o = Open(other, opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(o.fake->CallCount("Open"), 0);

    auto driver = std::make_unique<FakeCommDriver>();
    driver->FailCall("Open");
    CLink link(std::move(driver));
    EXPECT_TRUE(OpenConnection(link, Serial(3, 0), Devices()));
    EXPECT_EQ(link.GetPortKind(), PortKind::None);
}

// The failure comes back whole: its cause, the setting the device dropped, and the device the
// name maps to when the port named none.
TEST(OpenConnection, TheFailureNamesItsCauseAndDevice) {
    using zelmor::comm::OpenCause;
    ConnectionSettings none = Serial(3, 0);
    none.portName = "PRN";
    CLink noPort(std::make_unique<FakeCommDriver>());
    const std::optional<zelmor::comm::OpenFailure> unknown =
        OpenConnection(noPort, none, Devices());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->cause, OpenCause::NotAPortName);

    auto driver = std::make_unique<FakeCommDriver>();
    driver->DropOnSet("parity");
    CLink link(std::move(driver));
    const std::optional<zelmor::comm::OpenFailure> dropped =
        OpenConnection(link, Serial(1, 0), Devices());
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->cause, OpenCause::LineSettings);
    EXPECT_EQ(dropped->setting, "parity even");
    EXPECT_EQ(dropped->devicePath, "/dev/printer-two");
}

struct DroppedCase {
    const char* field;
    int parityRow;
    int busyRow;
    const char* refused;
};

TEST(OpenConnection, ASettingTheDeviceDroppedFailsTheOpenAndIsNamed) {
    const DroppedCase cases[] = {
        {"parity", 1, 0, "parity even"},                 // "Even", no flow control
        {"outX", 3, 2, "flow control XON/XOFF on"},      // "None", "XON/XOFF"
        {"dtrControl", 3, 1, "flow control DTR/DSR on"}, // "None", "DTR/DSR"
    };
    for (const DroppedCase& c : cases) {
        SCOPED_TRACE(c.refused);
        auto driver = std::make_unique<FakeCommDriver>();
        driver->DropOnSet(c.field);
        CLink link(std::move(driver));
        EXPECT_TRUE(OpenConnection(link, Serial(c.parityRow, c.busyRow), Devices()));
        EXPECT_EQ(link.GetPortKind(), PortKind::None);
        EXPECT_EQ(link.SerialPort().RefusedSetting(), c.refused);
    }
}

struct FailureCase {
    const char* port;
    const char* failingCall; // of the driver; nullptr: none
    const char* dropped;     // a field the device drops; nullptr: none
    zelmor::comm::OpenCause cause;
    const char* setting;
};

// The cause of a failed open is the one found: the line settings only where the device refused or
// dropped one, a name that is no port as such, and nothing made up where nothing tells.
TEST(OpenConnection, TheFailureNamesItsOwnCause) {
    using zelmor::comm::OpenCause;
    const FailureCase cases[] = {
        {"COM0", nullptr, nullptr, OpenCause::NotAPortName, ""},
        {"COM01", nullptr, nullptr, OpenCause::NotAPortName, ""},
        {"PRN", nullptr, nullptr, OpenCause::NotAPortName, ""},
        {"COM2", "Open", nullptr, OpenCause::None, ""},
        {"COM2", "Purge", nullptr, OpenCause::None, ""},
        {"COM2", "SetState", nullptr, OpenCause::LineSettings, ""},
        {"COM2", nullptr, "parity", OpenCause::LineSettings, "parity even"},
        {"COM2", nullptr, "outX", OpenCause::LineSettings, "flow control XON/XOFF on"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + (c.failingCall ? c.failingCall : "") +
                     (c.dropped ? c.dropped : ""));
        auto driver = std::make_unique<FakeCommDriver>();
        if (c.failingCall != nullptr) {
            driver->FailCall(c.failingCall);
        }
        if (c.dropped != nullptr) {
            driver->DropOnSet(c.dropped);
        }
        CLink link(std::move(driver));
        ConnectionSettings settings =
            Serial(c.dropped != nullptr && std::string(c.dropped) == "outX" ? 3 : 1,
                   c.dropped != nullptr && std::string(c.dropped) == "outX" ? 2 : 0);
        settings.portName = c.port;
        const std::optional<zelmor::comm::OpenFailure> failure =
            OpenConnection(link, settings, Devices());
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, c.cause);
        EXPECT_EQ(failure->setting, c.setting);
    }
}

} // namespace
