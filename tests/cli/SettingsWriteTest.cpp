// `zelmor settings write` against the virtual printer, and the connection that every printer
// command shares: the settings file's defaults, the options over them, the trace file.

#include "tests/cli/CliFixture.h"

#include <filesystem>

using namespace zelmor::test;

namespace {

// Runs `zelmor settings write` against the fixture's virtual printer and reads the printer's log
// to see what reached it. The log marks each line sent to the printer with "<- ". kCommitLogged is
// the commit line as the log writes it, with the quotes and "\r\n" escaped. The tests cover both
// messages languages, finding the settings file beside the program, options taking the place of
// the file's port and line settings, and the usage error when no port is chosen.
constexpr char kCommitLogged[] = "<- \"999,00000\\r\\n\": commit";

using SettingsWrite = CliFixture;

// A language index for the settings file, paired with the message the tool must print on standard
// error when it finishes.
struct LanguageCase {
    int language;
    const char* finished;
};

TEST_F(SettingsWrite, TheCommitLineReachesThePrinterWhichStoresItsSettings) {
    StartPrinter();
    const LanguageCase cases[] = {{0, "送信が終了しました\n"}, {1, "Finish Send Data\n"}};
    std::size_t runs = 0;
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.language);
        // The state file is removed first, so if it exists after the run, this run is the one that
        // stored it.
        std::filesystem::remove(dir.file("printer.state"));
        const std::string settings = WriteSettings(c.language);
        const ZelmorResult result = Run(settings, {"settings", "write"});
        EXPECT_EQ(result.status, 0) << result.err;
        // Messages go to standard error; standard output holds only data.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.finished);
        EXPECT_TRUE(PrinterLogged("values stored in " + dir.file("printer.state"), ++runs))
            << Log();
        EXPECT_TRUE(std::filesystem::exists(dir.file("printer.state")));
    }
    // Each run sent exactly the commit line, and nothing else.
    std::string log = Log();
    std::size_t commits = 0;
    // Every "<- " entry in the log must be the commit line. sizeof minus one leaves out the
    // string's terminating NUL. Two languages give exactly two entries.
    for (std::size_t at = log.find("<- "); at != std::string::npos; at = log.find("<- ", at + 1)) {
        EXPECT_EQ(log.compare(at, sizeof kCommitLogged - 1, kCommitLogged), 0) << log.substr(at);
        ++commits;
    }
    EXPECT_EQ(commits, 2u);
}

// The program is copied into its own folder with the settings file beside it and is run without
// --ini. It must find that file on its own, leave it byte for byte as it was, and create nothing
// else there.
TEST_F(SettingsWrite, DefaultsComeFromTheSettingsFileBesideTheProgramWhichStaysUnchanged) {
    StartPrinter();
    const std::filesystem::path folder = dir.path() / "bin";
    std::filesystem::create_directory(folder);
    const std::string program = (folder / "zelmor").string();
    std::filesystem::copy_file(ZELMOR_PROGRAM, program);
    const std::string settings = WriteSettings(1, {}, "bin/ZelmorMaintenance.ini");
    const std::string before = ReadFile(settings);

    const ZelmorResult result = RunZelmor(program, {"settings", "write"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Finish Send Data\n");
    EXPECT_TRUE(PrinterLogged(kCommitLogged));
    EXPECT_EQ(ReadFile(settings), before);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
    }
    // The loop counts the folder's entries: only the program and its settings file, so no trace or
    // state file was written next to them.
    EXPECT_EQ(files, 2u) << "nothing but the program and its settings file";
}

// COM1 in the file points nowhere, so each run succeeds only if its option takes the place of the
// file's port. The runs name the port as COM2, as lowercase "com2", as the device path, and in the
// "--port=" form, and some add line settings.
TEST_F(SettingsWrite, OptionsOverTheSettingsFile) {
    StartPrinter();
    // The file names a port that does not exist; the options name the printer.
    const std::string broken = dir.file("broken.ini");
    WriteFile(broken, "[PortDevices]\nCOM1=/nonexistent/zelmor-tty\nCOM2=" + Device() +
                          "\n[InitialConnect]\nLanguage=1\nPORT____=COM1\n");
    const std::vector<std::vector<std::string>> runs = {
        {"settings", "write", "-p", "COM2"},
        {"settings", "write", "--port", "com2"},
        {"settings", "write", "-p", Device(), "--baud", "9600", "--stop-bits", "2", "--flow",
         "xon-xoff"},
        {"settings", "write", "--port=" + Device(), "--parity", "none", "--data-bits", "8"},
    };
    for (const auto& arguments : runs) {
        // arguments[3] is the port value, which tells the runs apart in a failure message.
        SCOPED_TRACE(arguments[3]);
        const ZelmorResult result = Run(broken, arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "Finish Send Data\n");
    }
    EXPECT_TRUE(PrinterLogged("stored"));
}

// No printer is started, because the run must stop at the usage error with status 2 and must write
// nothing to standard output.
TEST_F(SettingsWrite, NoPortChosenIsAUsageError) {
    const std::string settings = dir.file("empty.ini");
    WriteFile(settings, "[InitialConnect]\nLanguage=1\n");
    const ZelmorResult result = Run(settings, {"settings", "write"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "zelmor: no port chosen: give -p/--port, or choose one in the window\n");
    EXPECT_EQ(result.out, "");
}

// --ini comes after "settings write" here, so the option must be accepted there as well as before
// the command.
TEST_F(SettingsWrite, TheIniOptionMayFollowTheCommand) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const ZelmorResult result = RunZelmor(ZELMOR_PROGRAM, {"settings", "write", "--ini", settings});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(PrinterLogged(kCommitLogged));
}

} // namespace
