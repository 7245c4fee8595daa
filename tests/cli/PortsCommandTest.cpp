// `zelmor ports` over a catalogue that the test hands in: each port name with the device it
// maps to, the device's description and whether it opens, then every other device under the
// name to store, as text and as JSON.

#include "cli/PortsCommand.h"

#include "cli/CliTexts.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace zelmor::cli {
namespace {

// Builds a serial record whose driver, vendor, product and maker are fixed, so the rows built from
// it differ only by node, serial and links. An empty serial makes the text listing put the node in
// brackets where a serial would go, as the second adapter below shows.
comm::DeviceRecord Adapter(std::string node, std::string serial, std::vector<std::string> links) {
    comm::DeviceRecord record;
    record.node = std::move(node);
    record.links = std::move(links);
    record.driver = "ftdi_sio";
    record.vendorId = "0403";
    record.productId = "6001";
    record.maker = "FTDI";
    record.product = "FT232R USB UART";
    record.serial = std::move(serial);
    return record;
}

// A parallel record with no links, maker or product. The listings therefore name it by its node
// and describe it by its driver alone.
comm::DeviceRecord Parallel(std::string node) {
    comm::DeviceRecord record;
    record.kind = comm::DeviceKind::Parallel;
    record.node = std::move(node);
    record.driver = "parport_pc";
    return record;
}

class PortsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // COM1 names the adapter on the pseudo-terminal by a link as udev would make it.
        std::filesystem::create_symlink(pty.SlavePath(), byId);
        // Each of the eleven names gets a device here, so none falls back to a device of the
        // machine running the test. PortsTest shows unset COM8 and LPT1 landing on /dev/ttyS7 and
        // /dev/parport0. COM3's device exists but is no serial device; the others lead nowhere.
        test::WriteFile(settings, "[PortDevices]\nCOM1=" + byId +
                                      "\nCOM2=/nonexistent/tty\nCOM3=/dev/null\n"
                                      "COM4=/nonexistent/4\nCOM5=/nonexistent/5\n"
                                      "COM6=/nonexistent/6\nCOM7=/nonexistent/7\n"
                                      "COM8=/nonexistent/8\nLPT1=/nonexistent/lp1\n"
                                      "LPT2=/nonexistent/lp2\nLPT3=/nonexistent/lp3\n");
        // The first adapter's node is the pseudo-terminal that COM1's link resolves to. So COM1
        // gets its description, and that adapter is not listed again. The second adapter, with no
        // serial and only a by-path link, and the parallel port make up the other devices.
        catalogue = comm::DeviceCatalogue(
            {Adapter(pty.SlavePath(), "A1B2C3", {"/dev/serial/by-id/usb-FTDI_A1B2C3"}),
             Adapter("/dev/ttyUSB9", "", {"/dev/serial/by-path/pci-usb-0:2:1.0-port0"}),
             Parallel("/dev/parport7")});
    }

    // Runs the command in-process and returns standard output. Code 1 yields the English texts and
    // code 0 the Japanese ones. A failing status or any text on standard error fails the calling
    // test without ending it.
    std::string Run(int language, bool json) {
        CommandContext context;
        context.settingsPath = settings;
        context.language = LanguageFromCode(language);
        context.texts = &TextsFor(context.language);
        std::ostringstream out;
        std::ostringstream err;
        context.out = &out;
        context.err = &err;
        EXPECT_EQ(RunPorts(context, catalogue, json), kExitOk);
        EXPECT_EQ(err.str(), "");
        return out.str();
    }

    // Declared before byId and settings so that it is constructed first: their initialisers call
    // dir.file.
    test::TempDir dir;
    test::PtyPair pty;
    std::string byId = dir.file("usb-FTDI_A1B2C3");
    std::string settings = dir.file("ports.ini");
    comm::DeviceCatalogue catalogue;
};

TEST_F(PortsCommand, TextNamesDeviceDescriptionAndCauseThenTheOtherDevices) {
    const std::string out = Run(1, false);
    std::istringstream lines(out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        // Columns are padded to the longest entry: compare words.
        std::istringstream words(line);
        std::string joined;
        // Reading with >> skips any run of blanks, so "COM1   /x   present" becomes "COM1 /x
        // present" and the padding width drops out of the comparison.
        for (std::string word; words >> word;) {
            joined += (joined.empty() ? "" : " ") + word;
        }
        got.push_back(joined);
    }
    // The mapped adapter shows its serial in brackets. The unmapped one appears under its by-path
    // link with its node in brackets instead. The parallel port shows only its driver.
    const std::vector<std::string> expected = {
        "COM1 " + byId + " FT232R USB UART (A1B2C3) present",
        "COM2 /nonexistent/tty no such device",
        "COM3 /dev/null not a serial device",
        "COM4 /nonexistent/4 no such device",
        "COM5 /nonexistent/5 no such device",
        "COM6 /nonexistent/6 no such device",
        "COM7 /nonexistent/7 no such device",
        "COM8 /nonexistent/8 no such device",
        "LPT1 /nonexistent/lp1 no such device",
        "LPT2 /nonexistent/lp2 no such device",
        "LPT3 /nonexistent/lp3 no such device",
        "Other devices (names for [PortDevices]):",
        "/dev/parport7 parport_pc",
        "/dev/serial/by-path/pci-usb-0:2:1.0-port0 FT232R USB UART (/dev/ttyUSB9)",
    };
    EXPECT_EQ(got, expected) << out;
    // The description column starts at one place on every line that has one.
    EXPECT_NE(out.find("COM1  " + byId + "  FT232R USB UART (A1B2C3)  present\n"),
              std::string::npos)
        << out;
}

TEST_F(PortsCommand, JsonHoldsTheSameForPrograms) {
    // The second adapter: by_id is null because its only link is a by-path one, and serial is null
    // because its serial is empty. Unlike the text form, the description carries no bracketed
    // node.
    const std::string serialRow =
        "\"kind\": \"serial\", \"node\": \"/dev/ttyUSB9\", \"name\": "
        "\"/dev/serial/by-path/pci-usb-0:2:1.0-port0\", \"by_id\": null, "
        "\"by_path\": \"/dev/serial/by-path/pci-usb-0:2:1.0-port0\", "
        "\"description\": \"FT232R USB UART\", \"driver\": "
        "\"ftdi_sio\", \"vendor_id\": \"0403\", \"product_id\": \"6001\", "
        "\"maker\": \"FTDI\", \"product\": \"FT232R USB UART\", "
        "\"serial\": null";
    // The row of a name whose device does not exist. The message follows the chosen language,
    // while the cause stays the same word.
    const auto absent = [](const std::string& name, const std::string& device) {
        return "    {\"name\": \"" + name + "\", \"device\": \"" + device +
               "\", \"node\": null, \"description\": null, \"opens\": false, \"cause\": "
               "\"no-device\", \"message\": \"デバイスがありません\", \"group\": null, "
               "\"only_root\": false}";
    };
    // Objects are joined by ",\n" with a four-space indent. other_devices lists the parallel port
    // first, although the catalogue holds the adapter before it.
    const std::string expected =
        "{\n  \"ports\": [\n"
        "    {\"name\": \"COM1\", \"device\": \"" +
        byId + "\", \"node\": \"" + pty.SlavePath() +
        "\", \"description\": \"FT232R USB UART (A1B2C3)\", \"opens\": true, \"cause\": null, "
        "\"message\": null, \"group\": null, \"only_root\": false},\n" +
        absent("COM2", "/nonexistent/tty") + ",\n" +
        "    {\"name\": \"COM3\", \"device\": \"/dev/null\", \"node\": null, \"description\": "
        "null, \"opens\": false, \"cause\": \"not-serial\", \"message\": "
        "\"シリアルデバイスではありません\", \"group\": null, \"only_root\": false},\n" +
        absent("COM4", "/nonexistent/4") + ",\n" + absent("COM5", "/nonexistent/5") + ",\n" +
        absent("COM6", "/nonexistent/6") + ",\n" + absent("COM7", "/nonexistent/7") + ",\n" +
        absent("COM8", "/nonexistent/8") + ",\n" + absent("LPT1", "/nonexistent/lp1") + ",\n" +
        absent("LPT2", "/nonexistent/lp2") + ",\n" + absent("LPT3", "/nonexistent/lp3") +
        "\n  ],\n  \"other_devices\": [\n"
        "    {\"kind\": \"parallel\", \"node\": \"/dev/parport7\", \"name\": \"/dev/parport7\", "
        "\"by_id\": null, \"by_path\": null, \"description\": \"parport_pc\", \"driver\": "
        "\"parport_pc\", \"vendor_id\": null, \"product_id\": null, \"maker\": null, \"product\": "
        "null, \"serial\": null},\n"
        "    {" +
        serialRow + "}\n  ]\n}\n";
    // Code 0 selects the Japanese messages seen in the expected rows.
    EXPECT_EQ(Run(0, true), expected);
}

TEST_F(PortsCommand, JsonEscapesWhatADeviceSaysAboutItself) {
    // The serial holds a quote, a backslash and a newline, and this record alone replaces the
    // catalogue.
    comm::DeviceRecord odd = Adapter("/dev/ttyUSB5", "S\"1\\\n", {});
    catalogue = comm::DeviceCatalogue({odd});
    const std::string out = Run(1, true);
    EXPECT_NE(out.find("\"serial\": \"S\\\"1\\\\\\n\""), std::string::npos) << out;
    EXPECT_EQ(out.find("S\"1"), std::string::npos) << out;
}

} // namespace
} // namespace zelmor::cli
