// The connection a printer command opens: the options over section "InitialConnect".

#include "cli/ConnectionOptions.h"

#include "cli/CommandLine.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using zelmor::FlowControl;
using zelmor::LineParity;
using zelmor::cli::ConnectionOptions;
using zelmor::cli::NormalizedPort;
using zelmor::cli::ResolveConnection;
using zelmor::test::TempDir;
using zelmor::test::WriteFile;

namespace {

// A port text and what NormalizedPort should turn it into.
struct PortCase {
    const char* text;
    const char* normalized; // nullptr: refused
};

TEST(ConnectionOptions, PortNamesAndDevicePaths) {
    // COM1 to COM8 and LPT1 to LPT3 are accepted in any letter case and come out upper-case; paths
    // such as /dev/ttyUSB0 and ./tty are kept as given; a bare name like ttyS0, an empty text or a
    // number out of range is refused.
    const PortCase cases[] = {
        {"COM1", "COM1"},   {"com8", "COM8"},  {"Lpt3", "LPT3"},  {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"./tty", "./tty"}, {"COM9", nullptr}, {"COM0", nullptr}, {"LPT4", nullptr},
        {"COM10", nullptr}, {"COM", nullptr},  {"", nullptr},     {"ttyS0", nullptr},
    };
    for (const PortCase& c : cases) {
        // An empty optional means the text was refused.
        const std::optional<std::string> normalized = NormalizedPort(c.text);
        if (c.normalized == nullptr) {
            EXPECT_FALSE(normalized) << c.text;
        } else {
            ASSERT_TRUE(normalized) << c.text;
            EXPECT_EQ(*normalized, c.normalized);
        }
    }
}

TEST(ConnectionOptions, TheFileGivesWhatTheOptionsLeaveOpen) {
    TempDir dir;
    const std::string ini = dir.file("ZelmorMaintenance.ini");
    // The file maps COM3 to /dev/ttyUSB7 and sets every line value, so with no options all of them
    // come from it: PARITYBT=1 reads as Even, BUSYCTRL=2 as XonXoff and Language=1 as English.
    WriteFile(ini, "[PortDevices]\nCOM3=/dev/ttyUSB7\n[InitialConnect]\nLanguage=1\n"
                   "PORT____=COM3\nBAUDRATE=9600\nPARITYBT=1\nSTOP_BIT=2\nDATALENG=7\n"
                   "BUSYCTRL=2\n");
    const auto fromFile = ResolveConnection(ConnectionOptions{}, ini);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->settings.portName, "COM3");
    EXPECT_EQ(fromFile->shownName, "COM3");
    EXPECT_EQ(fromFile->devicePath, "/dev/ttyUSB7");
    EXPECT_EQ(fromFile->settings.baudRate, 9600);
    EXPECT_EQ(fromFile->settings.parity, LineParity::Even);
    EXPECT_EQ(fromFile->settings.stopBits, 2);
    EXPECT_EQ(fromFile->settings.dataBits, 7);
    EXPECT_EQ(fromFile->settings.busyControl, FlowControl::XonXoff);
    EXPECT_EQ(fromFile->settings.language, zelmor::Language::English);

    // Every option that is set replaces its file value. COM2 has no [PortDevices] line here, yet
    // it resolves to /dev/ttyS1.
    ConnectionOptions options;
    options.port = "COM2";
    options.baud = 38400;
    options.parity = LineParity::None;
    options.stopBits = 1;
    options.dataBits = 8;
    options.busyControl = FlowControl::None;
    const auto overridden = ResolveConnection(options, ini);
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->settings.portName, "COM2");
    EXPECT_EQ(overridden->devicePath, "/dev/ttyS1");
    EXPECT_EQ(overridden->settings.baudRate, 38400);
    EXPECT_EQ(overridden->settings.parity, LineParity::None);
    EXPECT_EQ(overridden->settings.stopBits, 1);
    EXPECT_EQ(overridden->settings.dataBits, 8);
    EXPECT_EQ(overridden->settings.busyControl, FlowControl::None);

    // A device path given as the port is shown and opened as given, and the device table returns
    // it for the port name, while the line values still come from the file.
    options = ConnectionOptions{};
    options.port = "/dev/pts/9";
    const auto path = ResolveConnection(options, ini);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->shownName, "/dev/pts/9");
    EXPECT_EQ(path->devicePath, "/dev/pts/9");
    EXPECT_EQ(path->devices.DeviceFor(path->settings.portName), "/dev/pts/9");
    EXPECT_EQ(path->settings.baudRate, 9600) << "the file's line values still apply";
}

// No connection results when the file is missing, when it names no port, or when the option names
// a port outside the accepted range even though the file exists.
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

TEST(ConnectionOptions, AValueTheLineCannotTakeIsNamedUnlessAnOptionReplacesIt) {
    struct Case {
        const char* line;
        const char* problem; // empty: taken
        ConnectionOptions options;
    };
    ConnectionOptions withBaud;
    withBaud.baud = 9600;
    ConnectionOptions withPort;
    withPort.port = "COM2";
    // Each case writes one line into InitialConnect. A bad value yields a problem text and no
    // connection, unless an option replaces that same setting; BAUDRATE=0 and flow-control codes 3
    // and 4 are taken.
    const Case cases[] = {
        {"BAUDRATE=12345", "BAUDRATE=12345 is not a speed", {}},
        {"BAUDRATE=12345", "", withBaud},
        {"BAUDRATE=9600x", "BAUDRATE=9600x is not a speed", {}},
        {"BAUDRATE=0", "", {}},
        {"PARITYBT=7", "PARITYBT=7 is not a parity code (0 to 3)", {}},
        {"STOP_BIT=two", "STOP_BIT=two is not a stop-bit code (0 to 2)", {}},
        {"DATALENG=9", "DATALENG=9 is not a data length (0, 7 or 8)", {}},
        {"BUSYCTRL=-1", "BUSYCTRL=-1 is not a flow-control code (0 to 4)", {}},
        {"BUSYCTRL=5", "BUSYCTRL=5 is not a flow-control code (0 to 4)", {}},
        {"BUSYCTRL=3", "", {}}, // RTS/CTS, which the window takes from the file too
        {"BUSYCTRL=4", "", {}},
        {"PORT____=COM0", "PORT____=COM0 is not a port (COM1 to COM8, LPT1 to LPT3)", {}},
        {"PORT____=COM01", "PORT____=COM01 is not a port (COM1 to COM8, LPT1 to LPT3)", {}},
        {"PORT____=LPT4", "PORT____=LPT4 is not a port (COM1 to COM8, LPT1 to LPT3)", {}},
        {"PORT____=COM0", "", withPort},
        {"PORT____=LPT3", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        const std::string ini = dir.file("ZelmorMaintenance.ini");
        // Other cases get a valid PORT line so that only the line under test can fail; PORT cases
        // supply their own.
        const std::string port = std::string(c.line).starts_with("PORT") ? "" : "PORT____=COM1\n";
        WriteFile(ini, "[InitialConnect]\n" + port + c.line + "\n");
        std::string problem;
        const auto connection = ResolveConnection(c.options, ini, &problem);
        // An empty expected problem means the connection must resolve; otherwise the problem
        // starts with the file path, as in ini + ": BAUDRATE=12345 is not a speed".
        EXPECT_EQ(problem, std::string(c.problem).empty() ? "" : ini + ": " + c.problem);
        // A problem and a connection never come together: exactly one of them is present.
        EXPECT_EQ(connection.has_value(), problem.empty());
    }
}

// The usual settings file beside the program: missing is no error, there but unreadable is.
TEST(ConnectionOptions, AUsualSettingsFileThatCannotBeReadEndsTheToolWithItsCause) {
    // make prepares whatever should stand at the settings path; status and cause are what the run
    // is expected to end with.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        int status;
        const char* cause;
    };
    // A missing file and CR-only line ends give status 0; a folder, a FIFO or a file that is too
    // large ends the run with status 2 and its cause.
    const Case cases[] = {
        {"missing", [](const std::string&) {}, 0, ""},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, 2,
         "not a regular file"},
        {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); }, 2,
         "not a regular file"},
        {"too large",
         [](const std::string& path) {
             WriteFile(path, "");
             // 2 << 20 is 2097152 bytes; the empty file is grown to that size rather than written
             // out.
             std::filesystem::resize_file(path, 2 << 20);
         },
         2, "too large"},
        {"CR line ends",
         [](const std::string& path) { WriteFile(path, "[InitialConnect]\rLanguage=1\r"); }, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string ini = dir.file("ZelmorMaintenance.ini");
        c.make(ini);
        std::string program = "zelmor";
        std::string command = "ports";
        // RunCommandLine takes mutable char pointers, so argv is built from local strings; argc 2
        // covers "zelmor ports".
        char* argv[] = {program.data(), command.data(), nullptr};
        zelmor::cli::ReportQueue reports;
        std::ostringstream out;
        std::ostringstream err;
        // The third argument is the folder in which the usual settings file is looked for, here
        // the temporary folder; the lambda supplies the device catalogue, here a
        // default-constructed one.
        const int status = zelmor::cli::RunCommandLine(
            2, argv, dir.path().string(), reports, [] { return zelmor::comm::DeviceCatalogue(); },
            out, err);
        EXPECT_EQ(status, c.status) << err.str();
        if (c.status != 0) {
            // The error text is checked only for failing cases, as the program name, the file path
            // and the cause.
            EXPECT_EQ(err.str(), "zelmor: " + ini + ": " + c.cause + "\n");
        }
    }
}

// A relative mapping such as links/printer resolves against the settings file's folder, while an
// absolute mapping for another port stays as written.
TEST(ConnectionOptions, ARelativeDevicePathIsTakenBesideTheSettingsFile) {
    TempDir dir;
    const std::string ini = dir.file("ZelmorMaintenance.ini");
    WriteFile(ini, "[PortDevices]\nCOM1=links/printer\nCOM2=/dev/ttyUSB0\n[InitialConnect]\n"
                   "PORT____=COM1\n");
    const auto connection = ResolveConnection(ConnectionOptions{}, ini);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->devicePath, dir.file("links/printer"));
    EXPECT_EQ(connection->devices.DeviceFor("COM2"), "/dev/ttyUSB0");
}

} // namespace
