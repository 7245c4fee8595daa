// Opening a link from the stored connection choice: the connection dialog's rows reach the line
// as the items the user chose.

#include "link/OpenConnection.h"

#include "tests/link/FakeCommDriver.h"

#include <gtest/gtest.h>

using zelmor::ConnectionSettings;
using zelmor::FlowControl;
using zelmor::LineParity;
using zelmor::comm::DtrControl;
using zelmor::comm::Parity;
using zelmor::link::CLink;
using zelmor::link::OpenConnection;
using zelmor::link::PortKind;
using zelmor::test::FakeCommDriver;

namespace {

// A port table in which only COM2 names a device; its path comes back in a failure's devicePath.
zelmor::comm::PortDevices Devices() {
    zelmor::comm::PortDevices devices;
    devices.Set("COM2", "/dev/printer-two");
    return devices;
}

// The link, together with a non-owning pointer to the fake it drives, so the test can read back
// what the open did.
struct Opened {
    FakeCommDriver* fake = nullptr;
    std::unique_ptr<CLink> link;
};

Opened Open(const ConnectionSettings& settings, bool& result) {
    Opened opened;
    auto driver = std::make_unique<FakeCommDriver>();
    opened.fake = driver.get();
    opened.link = std::make_unique<CLink>(std::move(driver));
    // OpenConnection returns a failure or nothing, so `result` is true only when the open
    // succeeded.
    result = !OpenConnection(*opened.link, settings, Devices());
    return opened;
}

// Settings for COM2 at 9600 bit/s with 8 data bits and one stop bit, plus the given parity and
// flow control.
ConnectionSettings Serial(LineParity parity, FlowControl flow) {
    ConnectionSettings settings;
    settings.portName = "COM2";
    settings.baudRate = 9600;
    settings.parity = parity;
    settings.stopBits = 1;
    settings.dataBits = 8;
    settings.busyControl = flow;
    return settings;
}

struct RowCase {
    LineParity chosen;
    Parity parity;
    FlowControl flow;
    bool xonXoff;
    bool dtrDsr;
    // Only the Keep row expects RTS/CTS, so the other rows leave this at its default of false.
    bool rtsCts = false;
};

TEST(OpenConnection, TheLineFollowsTheRowsChosen) {
    const RowCase cases[] = {
        {LineParity::None, Parity::None, FlowControl::None, false, false},
        {LineParity::Even, Parity::Even, FlowControl::DtrDsr, false, true},
        {LineParity::Odd, Parity::Odd, FlowControl::XonXoff, true, false},
        // What a settings file may hold without a row: the port's own parity (the fake's odd),
        // RTS/CTS.
        {LineParity::Keep, Parity::Odd, FlowControl::RtsCts, false, false, true},
    };
    for (const RowCase& c : cases) {
        // The chosen parity's enum value labels each case in a failure message.
        SCOPED_TRACE(static_cast<int>(c.chosen));
        bool opened = false;
        const Opened o = Open(Serial(c.chosen, c.flow), opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(o.fake->OpenedName(), "COM2");
        EXPECT_EQ(o.link->GetPortKind(), PortKind::Serial);
        // The line settings the fake was last given, checked field by field against the row.
        const auto dcb = o.fake->DeviceControl();
        EXPECT_EQ(dcb.baudRate, 9600u);
        EXPECT_EQ(dcb.parity, c.parity);
        // XON/XOFF counts as on only when it is enabled in both directions.
        EXPECT_EQ(dcb.outX && dcb.inX, c.xonXoff);
        EXPECT_EQ(dcb.outxDsrFlow && dcb.dtrControl == DtrControl::Handshake, c.dtrDsr);
        // RTS/CTS is told apart from DTR/DSR because it uses RTS handshaking without DSR output
        // flow.
        EXPECT_EQ(dcb.rtsControl == zelmor::comm::RtsControl::Handshake && !dcb.outxDsrFlow,
                  c.rtsCts);
    }
}

TEST(OpenConnection, NoPortOrAnUnopenedOneLeavesTheLinkClosed) {
    ConnectionSettings none;
    bool opened = true;
    // Empty settings carry no port name, so the driver's Open is never called.
    Opened o = Open(none, opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(o.fake->CallCount("Open"), 0);

    ConnectionSettings other = Serial(LineParity::None, FlowControl::None);
    // A name that is no port also fails before the driver is asked to open anything.
    other.portName = "PRN";
    o = Open(other, opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(o.fake->CallCount("Open"), 0);

    auto driver = std::make_unique<FakeCommDriver>();
    driver->FailCall("Open");
    CLink link(std::move(driver));
    // A true result means a failure came back; the link then has no port kind.
    EXPECT_TRUE(OpenConnection(link, Serial(LineParity::None, FlowControl::None), Devices()));
    EXPECT_EQ(link.GetPortKind(), PortKind::None);
}

// The failure comes back whole: its cause, the setting the device dropped, and the device the
// name maps to when the port named none.
TEST(OpenConnection, TheFailureNamesItsCauseAndDevice) {
    using zelmor::comm::OpenCause;
    ConnectionSettings none = Serial(LineParity::None, FlowControl::None);
    none.portName = "PRN";
    CLink noPort(std::make_unique<FakeCommDriver>());
    const std::optional<zelmor::comm::OpenFailure> unknown =
        OpenConnection(noPort, none, Devices());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->cause, OpenCause::NotAPortName);

    auto driver = std::make_unique<FakeCommDriver>();
    // The fake drops parity when the settings are applied, so the open fails on the line settings.
    // The failure names the dropped value and COM2's device path.
    driver->DropOnSet("parity");
    CLink link(std::move(driver));
    const std::optional<zelmor::comm::OpenFailure> dropped =
        OpenConnection(link, Serial(LineParity::Even, FlowControl::None), Devices());
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->cause, OpenCause::LineSettings);
    EXPECT_EQ(dropped->setting, "parity even");
    EXPECT_EQ(dropped->devicePath, "/dev/printer-two");
}

struct DroppedCase {
    const char* field;
    LineParity parity;
    FlowControl flow;
    const char* refused;
};

TEST(OpenConnection, ASettingTheDeviceDroppedFailsTheOpenAndIsNamed) {
    const DroppedCase cases[] = {
        {"parity", LineParity::Even, FlowControl::None, "parity even"},
        {"outX", LineParity::None, FlowControl::XonXoff, "flow control XON/XOFF on"},
        {"dtrControl", LineParity::None, FlowControl::DtrDsr, "flow control DTR/DSR on"},
    };
    for (const DroppedCase& c : cases) {
        SCOPED_TRACE(c.refused);
        auto driver = std::make_unique<FakeCommDriver>();
        // Each case drops the one field that its settings turn on; the refused setting is also
        // kept on the link's serial port.
        driver->DropOnSet(c.field);
        CLink link(std::move(driver));
        EXPECT_TRUE(OpenConnection(link, Serial(c.parity, c.flow), Devices()));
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
        // Only the outX case asks for XON/XOFF without parity; every other case asks for even
        // parity, so the parity case has a value to drop. For example, dropping "outX" gives no
        // parity with XON/XOFF, and the failure names "flow control XON/XOFF on".
        const bool flow = c.dropped != nullptr && std::string(c.dropped) == "outX";
        ConnectionSettings settings = Serial(flow ? LineParity::None : LineParity::Even,
                                             flow ? FlowControl::XonXoff : FlowControl::None);
        settings.portName = c.port;
        const std::optional<zelmor::comm::OpenFailure> failure =
            OpenConnection(link, settings, Devices());
        // Every case is built to fail, so the optional must hold a value.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, c.cause);
        EXPECT_EQ(failure->setting, c.setting);
    }
}

} // namespace
