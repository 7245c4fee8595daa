// The main window on a parallel port: the WinIo library is found beside the executable (the
// test's temporary executable folder), simulated or real.

#include "app/MaintenanceApp.h"
#include "link/Link.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/profile/SettingsLocation.h"
#include "platform/trace/Trace.h"
#include "platform/ui/Controls.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/link/SimWinIo.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace zelmor {
namespace {

using test::MainWindowFixture;
using test::WriteFile;

// Control IDs on the upload page: the image path edit and the button that sends or stops.
constexpr int kPathEdit = 1101, kSendStop = 1103;
// Maintenance page buttons, which ReceivesSendsAndCommitsSettings names send, receive and write.
constexpr int kTransferButtons[] = {2001, 2002, 2003};

// Serves as the sign of a working link: true only when the upload page's send button and all three
// maintenance buttons are enabled, and && stops asking after the first disabled one.
bool AllTransferButtonsEnabled(CMainDialog& main) {
    bool all = main.UploadPage()->IsItemEnabled(kSendStop);
    for (const int id : kTransferButtons) {
        all = all && main.MaintenancePage()->IsItemEnabled(id);
    }
    return all;
}

// Puts `library` into the fixture's executable folder under the name the program loads.
std::string Plant(const MainWindowFixture& f, const std::string& library) {
    // Each fixture has a fresh folder, so the link does not exist yet; create_symlink throws if it
    // does.
    const std::filesystem::path planted = f.dir.path() / "libWinIo.so";
    // A symbolic link lets the program load the built library from where it lies.
    std::filesystem::create_symlink(library, planted);
    return planted.string();
}

void RunProgram(MainWindowFixture& f) {
    // The fixture's responders work the dialogs and record message boxes; each test here expects
    // InitInstance to return false once its scripted dialogs are done.
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
}

TEST(MainWindowParallel, ConnectsToThePrinterOnLpt1ThroughTheMappedDevice) {
    MainWindowFixture f;
    test::SimWinIo sim(Plant(f, ZELMOR_WINIO_SIM));
    WriteFile(f.settingsPath(), "[PortDevices]\nLPT1=/dev/parport7\n"
                                "[InitialConnect]\nPORT____=LPT1\nLPT_____=LPT1\n");
    // OK in the connection dialog leads on to the main window, where onMain runs.
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    bool connected = false;
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        // The flag is checked after RunProgram, so a run that never reaches onMain fails as well.
        connected = main.Link()->GetPortKind() == link::PortKind::Parallel;
        EXPECT_TRUE(AllTransferButtonsEnabled(main));
        // Escape closes the main window so the program's start-up can return.
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(" | ").toStdString();
    // The simulated printer records the base address and the device the library was asked to use
    // for LPT1.
    EXPECT_EQ(sim.Printer().SelectedBase(), 0x378);
    EXPECT_EQ(sim.Printer().SelectedDevice(), "/dev/parport7");
    EXPECT_EQ(sim.Printer().ShutdownCalls(), 1) << "the port is given back at close";
}

TEST(MainWindowParallel, InstalledTheLibraryComesFromTheProgramsFolderAndTheSettingsFromTheUsers) {
    MainWindowFixture f;
    test::SimWinIo sim(Plant(f, ZELMOR_WINIO_SIM));
    // An empty marker file beside the program is enough; with it the test expects settings read
    // from the XDG folders below and not from the executable folder.
    test::WriteFile(f.dir.file(profile::kInstalledMarkerName), "");
    // The administrator's preset maps LPT1 and chooses it; the user has no file yet.
    const std::string preset = "[PortDevices]\nLPT1=/dev/parport7\n"
                               "[InitialConnect]\nPORT____=LPT1\nLPT_____=LPT1\n";
    std::filesystem::create_directories(f.dir.path() / "etc/zelmor");
    WriteFile(f.dir.file("etc/zelmor/ZelmorMaintenance.ini"), preset);
    const std::string root = f.dir.path().string();
    // The lookup answers only the two XDG names, both inside the temporary folder, and nullopt for
    // every other name, so the machine's real environment plays no part.
    const profile::SettingsLocation location =
        profile::LocateSettings(root, "", [&root](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_CONFIG_HOME") {
                return root + "/cfg";
            }
            if (std::string_view(name) == "XDG_CONFIG_DIRS") {
                return root + "/etc";
            }
            return std::nullopt;
        });
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    bool connected = false;
    f.onMain = [&](CMainDialog& main) {
        connected = main.Link() != nullptr;
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    {
        // This overload takes the located settings. The block ends the app's life before the files
        // are checked.
        CMaintenanceApp app(root, location, f.makeDriver, nullptr, f.responders);
        EXPECT_FALSE(app.InitInstance());
    }
    EXPECT_TRUE(connected);
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(" | ").toStdString();
    EXPECT_EQ(sim.Printer().SelectedDevice(), "/dev/parport7");
    // The preset must come back byte for byte. The program's own writes go to the user's file
    // under cfg, which must hold the mapping taken from the preset and UPL_PATH.
    EXPECT_EQ(test::ReadFile(f.dir.file("etc/zelmor/ZelmorMaintenance.ini")), preset);
    const std::string saved = test::ReadFile(f.dir.file("cfg/zelmor/ZelmorMaintenance.ini"));
    EXPECT_NE(saved.find("LPT1=/dev/parport7"), std::string::npos) << saved;
    EXPECT_NE(saved.find("UPL_PATH"), std::string::npos) << saved;
    EXPECT_FALSE(std::filesystem::exists(f.settingsPath())) << "nothing beside the program";
}

TEST(MainWindowParallel, WithoutAParallelPortTheRealLibraryShowsTheCannotConnectText) {
    MainWindowFixture f;
    Plant(f, ZELMOR_WINIO_REAL);
    // The default device where this machine has none, else a device that surely is missing.
    const bool hasParport = std::filesystem::exists("/dev/parport0");
    const std::string device = hasParport ? "/nonexistent/parport0" : "/dev/parport0";
    WriteFile(f.settingsPath(),
              (hasParport ? "[PortDevices]\nLPT1=" + device + "\n" : std::string()) +
                  "[InitialConnect]\nPORT____=LPT1\nLPT_____=LPT1\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    std::string trace;
    f.onMain = [&](CMainDialog& main) {
        EXPECT_EQ(main.Link(), nullptr);
        EXPECT_FALSE(AllTransferButtonsEnabled(main));
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    // The sink gathers the program's trace. It is reset to empty straight after the run, so
    // nothing later writes into this local string once it is gone.
    SetTraceSink([&](std::string_view text) { trace += text; });
    RunProgram(f);
    SetTraceSink({});
    ASSERT_EQ(f.messages.size(), 1);
    // Exactly one message box, beginning with the cannot-connect text followed by the port name.
    EXPECT_TRUE(f.messages[0].startsWith("通信できませんでした\nLPT1 ("))
        << f.messages[0].toStdString();
    // The trace names the device and the open error, which sets a missing device apart from other
    // failures.
    EXPECT_NE(trace.find(device + ": cannot open: No such file"), std::string::npos) << trace;
}

TEST(MainWindowParallel, WithoutTheLibraryOnlyTheParallelPortFails) {
    MainWindowFixture f;
    // No library is planted and LPT2 has no mapping; only the parallel link should fail, with one
    // message naming LPT2.
    WriteFile(f.settingsPath(), "[InitialConnect]\nPORT____=LPT2\nLPT_____=LPT2\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    std::string trace;
    f.onMain = [&](CMainDialog& main) { EXPECT_EQ(main.Link(), nullptr); };
    SetTraceSink([&](std::string_view text) { trace += text; });
    RunProgram(f);
    SetTraceSink({});
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].startsWith("通信できませんでした\nLPT2 ("))
        << f.messages[0].toStdString();
    EXPECT_NE(trace.find("the WinIo library was not loaded"), std::string::npos) << trace;
}

TEST(MainWindowParallel, LoadsFirmwareWithoutAStartCommand) {
    MainWindowFixture f;
    test::SimWinIo sim(Plant(f, ZELMOR_WINIO_SIM));
    // A printer waiting for firmware by itself: a parallel link sends no start command.
    sim.Printer().Reset({}, winio::SimFaults{.loaderMode = true});
    std::string image(300, '\0');
    // Each byte is i*7+3 wrapped to a char, so neighbouring blocks hold different data and a lost,
    // repeated or shifted block changes the stored image.
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string path = f.dir.file("image.bin");
    WriteFile(path, image);
    WriteFile(f.settingsPath(), "[InitialConnect]\nPORT____=LPT1\nLPT_____=LPT1\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        // The path is typed straight into the edit, so the file dialog, which the fixture would
        // answer with an empty path, never opens.
        main.UploadPage()->itemAs<QLineEdit>(kPathEdit)->setText(QString::fromStdString(path));
        main.UploadPage()->ClickItem(kSendStop);
        // qWaitFor keeps processing events for up to 60 seconds until the finished message box has
        // been recorded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.messages.isEmpty(); }, 60000));
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    EXPECT_EQ(f.messages, QStringList{"送信が終了しました\n" + QString::fromStdString(path)});
    // Three blocks, the last filled up with 0xAA.
    std::string stored = image;
    // Worked example: 300 bytes need three 128-byte blocks, 384 bytes in all, so the last 84 bytes
    // are 0xAA padding.
    stored.resize(384, '\xAA');
    const std::vector<std::uint8_t> last = sim.Printer().LastImage();
    EXPECT_EQ(std::string(last.begin(), last.end()), stored);
    const std::vector<std::uint8_t> received = sim.Printer().Received();
    // Asserting first keeps front() off an empty vector, which would be undefined.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), 0x01) << "the first byte on the line is a block's SOH";
}

TEST(MainWindowParallel, ReceivesSendsAndCommitsSettings) {
    constexpr int kTabs = 1000, kSend = 2001, kReceive = 2002, kWrite = 2003;
    const QString kReceiveFinished = "受信が終了しました\n";
    const QString kSendFinished = "送信が終了しました\n";
    MainWindowFixture f;
    test::SimWinIo sim(Plant(f, ZELMOR_WINIO_SIM));
    WriteFile(f.settingsPath(), "[InitialConnect]\nPORT____=LPT1\nLPT_____=LPT1\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    // The tab is shown first so the button is on screen where ClickThrough clicks it;
    // sendPostedEvents then delivers what the click posted to the window.
    const auto press = [](CMainDialog& main, int button) {
        MainWindowFixture::ShowTab(main, CMainDialog::kTabCustomize);
        test::ClickThrough(main.MaintenancePage()->item(button));
        QCoreApplication::sendPostedEvents(&main);
    };
    // Each operation ends in one message box, so the nth finished operation shows as n recorded
    // messages.
    const auto waitFor = [&f](int count) {
        return QTest::qWaitFor([&] { return f.messages.size() >= count; }, 60000);
    };
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        main.itemAs<ui::TabControl>(kTabs)->tabBar()->setCurrentIndex(1);
        // Setting 281 is looked up in the page's model, and writing its value directly takes the
        // place of the user's edit before Send.
        SettingValue* upper = main.MaintenancePage()->model().Find(281);
        ASSERT_NE(upper, nullptr);
        press(main, kReceive);
        ASSERT_TRUE(waitFor(1));
        EXPECT_EQ(f.messages.last(), kReceiveFinished);
        // value_or(0xFFFF) makes a setting missing from the printer fail the comparison, unless
        // the page also holds 0xFFFF.
        EXPECT_EQ(upper->value, sim.Printer().Setting(281).value_or(0xFFFF));
        upper->value = 12;
        press(main, kSend);
        ASSERT_TRUE(waitFor(2));
        EXPECT_EQ(f.messages.last(), kSendFinished);
        // The write button also ends with the send-finished text, as the check after it expects.
        press(main, kWrite);
        ASSERT_TRUE(waitFor(3));
        EXPECT_EQ(f.messages.last(), kSendFinished);
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    // The value reaches the printer's stored settings only if both the send and the commit worked.
    EXPECT_EQ(sim.Printer().Setting(281), 12) << "sent and stored by the commit";
    // No other message box, such as an error, appeared during the three operations.
    EXPECT_EQ(f.messages.size(), 3);
}

} // namespace
} // namespace zelmor
