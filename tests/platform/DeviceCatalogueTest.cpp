// The device catalogue over records as the device manager reports them: which devices it offers,
// the name it stores for each, and what it says about them.

#include "platform/comm/DeviceCatalogue.h"

#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace zelmor::comm {
namespace {

// A test's list in place of the system.
class ListedDevices : public DeviceSource {
public:
    // Keeps the records and returns a copy on each Scan, so every scan sees the same list.
    explicit ListedDevices(std::vector<DeviceRecord> records) : m_records(std::move(records)) {}
    [[nodiscard]] std::vector<DeviceRecord> Scan() const override { return m_records; }

private:
    std::vector<DeviceRecord> m_records;
};

// A record with the fields a test names; the rest empty.
DeviceRecord Record(std::string node, std::string driver, DeviceKind kind = DeviceKind::Serial) {
    DeviceRecord record;
    record.kind = kind;
    record.node = std::move(node);
    record.driver = std::move(driver);
    return record;
}

// An FTDI adapter record with fixed vendor and product ids; an empty link argument is left out, so
// a record has a by-id link, a by-path link, both or neither.
DeviceRecord UsbAdapter(std::string node, std::string serial, std::string byId,
                        std::string byPath) {
    DeviceRecord record = Record(std::move(node), "ftdi_sio");
    record.vendorId = "0403";
    record.productId = "6001";
    record.maker = "FTDI";
    record.product = "FT232R USB UART";
    record.serial = std::move(serial);
    // The by-id link is pushed before the by-path one, so when both are given they come in that
    // order.
    for (std::string* link : {&byId, &byPath}) {
        if (!link->empty()) {
            record.links.push_back(std::move(*link));
        }
    }
    return record;
}

DeviceRecord LegacyPort(std::string node, int type) {
    DeviceRecord record = Record(std::move(node), "serial8250");
    // The UART type number the catalogue describes. In the cases, 4 is offered as a 16550A, 0 is
    // not offered at all, and 99 and 14 are offered as "UART type N".
    record.portType = type;
    return record;
}

DeviceRecord Console() {
    DeviceRecord record = Record("/dev/tty1", "");
    // Marked virtual with an empty driver; the NoConsoles row shows the catalogue leaves it out.
    record.virtualDevice = true;
    return record;
}

DeviceRecord AcmWithMakerOnly() {
    DeviceRecord record = Record("/dev/ttyACM0", "cdc_acm");
    // Only the maker is set, with no product, so the description must fall back to the maker.
    record.maker = "Acme";
    return record;
}

struct Expected {
    std::string node;
    std::string stableName;
    std::string description;
};

// Each row names a test, the records the source returns, and the devices expected, compared field
// by field.
struct CatalogueCase {
    const char* name;
    std::vector<DeviceRecord> records;
    std::vector<Expected> offered; // in node order
};

// Lets gtest print a row by its name instead of by its bytes. It is marked maybe_unused because it
// is only reached through gtest's argument-dependent lookup when a value is printed.
[[maybe_unused]] void PrintTo(const CatalogueCase& c, std::ostream* out) {
    *out << c.name;
}

class Catalogue : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(Catalogue, OffersHardwareUnderItsStableName) {
    const CatalogueCase& c = GetParam();
    // FromSource scans the given source. The devices come back in node order, so ttyUSB1, listed
    // first, is offered second.
    const DeviceCatalogue catalogue = DeviceCatalogue::FromSource(ListedDevices(c.records));
    std::vector<Expected> offered;
    for (const FoundDevice& device : catalogue.Devices()) {
        offered.push_back({device.node, device.StableName(), device.Description()});
    }
    // Asserting the size first stops the loop from indexing past the shorter list.
    ASSERT_EQ(offered.size(), c.offered.size());
    for (std::size_t i = 0; i < offered.size(); ++i) {
        SCOPED_TRACE(c.offered[i].node);
        EXPECT_EQ(offered[i].node, c.offered[i].node);
        EXPECT_EQ(offered[i].stableName, c.offered[i].stableName);
        EXPECT_EQ(offered[i].description, c.offered[i].description);
    }
}

// kIdShared carries no serial number, as for adapters that have none. The two by-path links
// differ, so two otherwise identical adapters still get different names.
const std::string kIdA = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
const std::string kIdShared = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0";
const std::string kPath1 = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
const std::string kPath2 = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";

// The rows cover the stable name: the by-id link when only one adapter has it, the by-path link
// when two share a by-id link, and the node when there are no links. They also cover the
// description: product with the serial number in parentheses, product alone, UART name or type
// number, the driver for a parallel port, and the maker when there is no product.
const CatalogueCase kCases[] = {
    {"AdapterWithSerialNumberByItsId",
     {UsbAdapter("/dev/ttyUSB0", "A1B2C3", kIdA, kPath1)},
     {{"/dev/ttyUSB0", kIdA, "FT232R USB UART (A1B2C3)"}}},
    {"AdapterWithoutSerialNumberAloneKeepsItsId",
     {UsbAdapter("/dev/ttyUSB0", "", kIdShared, kPath1)},
     {{"/dev/ttyUSB0", kIdShared, "FT232R USB UART"}}},
    // udev gives both the same link by id; it would name whichever came last.
    {"TwoIdenticalAdaptersAreToldApartByPath",
     {UsbAdapter("/dev/ttyUSB1", "", kIdShared, kPath2),
      UsbAdapter("/dev/ttyUSB0", "", kIdShared, kPath1)},
     {{"/dev/ttyUSB0", kPath1, "FT232R USB UART"}, {"/dev/ttyUSB1", kPath2, "FT232R USB UART"}}},
    {"WithoutLinksTheNode",
     {UsbAdapter("/dev/ttyUSB3", "", "", "")},
     {{"/dev/ttyUSB3", "/dev/ttyUSB3", "FT232R USB UART"}}},
    {"LegacyPortOnlyWithAUart",
     {LegacyPort("/dev/ttyS0", 4), LegacyPort("/dev/ttyS1", 0), LegacyPort("/dev/ttyS2", 0)},
     {{"/dev/ttyS0", "/dev/ttyS0", "16550A UART"}}},
    {"NoConsolesAndNoNodelessDevices",
     {Console(), Record("", "ftdi_sio"), LegacyPort("/dev/ttyS4", 99)},
     {{"/dev/ttyS4", "/dev/ttyS4", "UART type 99"}}},
    // The first number past the table of names.
    {"AUartTypeTheTableDoesNotName",
     {LegacyPort("/dev/ttyS5", 14)},
     {{"/dev/ttyS5", "/dev/ttyS5", "UART type 14"}}},
    {"ParallelPort",
     {Record("/dev/parport0", "parport_pc", DeviceKind::Parallel)},
     {{"/dev/parport0", "/dev/parport0", "parport_pc"}}},
    {"MakerWhenNoProduct", {AcmWithMakerOnly()}, {{"/dev/ttyACM0", "/dev/ttyACM0", "Acme"}}},
};

// Names each instantiated test after its row's name field, which must therefore be a valid gtest
// name.
INSTANTIATE_TEST_SUITE_P(Rows, Catalogue, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CatalogueFind, ReachesADeviceByNodeLinkOrAnyPathToTheSameFile) {
    test::TempDir dir;
    // A node the test owns, and a link to it made as udev would make one.
    const std::string node = dir.file("ttyUSB7");
    const std::string other = dir.file("ttyUSB8");
    test::WriteFile(node, "");
    test::WriteFile(other, "");
    const std::string byId = dir.file("by-id-adapter");
    // The symlink stands in for a udev link; Find must follow it to the same file as the node.
    std::filesystem::create_symlink(node, byId);
    // Built straight from records, not from a source. The by-id link string is found as it is
    // recorded in the record.
    const DeviceCatalogue catalogue(
        {UsbAdapter(node, "S1", "/dev/serial/by-id/usb-x", ""), UsbAdapter(other, "S2", "", "")});

    // The node, the recorded link and the symlink all lead to the first adapter, serial S1.
    for (const std::string& path : {node, std::string("/dev/serial/by-id/usb-x"), byId}) {
        SCOPED_TRACE(path);
        const FoundDevice* found = catalogue.Find(path);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->serial, "S1");
    }
    EXPECT_EQ(catalogue.Find(other)->serial, "S2");
    // A missing file and an empty path find nothing; they do not fall back to some other device.
    EXPECT_EQ(catalogue.Find(dir.file("nothing")), nullptr);
    EXPECT_EQ(catalogue.Find(""), nullptr);
}

} // namespace
} // namespace zelmor::comm
