// "Search..." in the connection dialog, clicked through the window, against the virtual printer
// with line settings of its own: the lists are filled with what was found and the connection
// then receives; Cancel stops a search with the line settings put back.

#include "app/ConnectDialog.h"
#include "app/MaintenanceApp.h"
#include "pages/customize/MaintenanceDialog.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimProcess.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <termios.h>

namespace zelmor {
namespace {

using test::MainWindowFixture;

// Ids of the connection dialog's lists, its Search button and result line, and the customization
// page's Receive button, restated so that a change to them shows.
constexpr int kCom = 7003, kStop = 7004, kBaud = 7005, kData = 7006, kParity = 7007;
constexpr int kSearch = 7013, kSearchLine = 7014;
constexpr int kReceive = 2002;

QString Selected(const CConnectDialog& dialog, int id) {
    const int row = dialog.GetCurSel(id);
    return row < 0 ? QStringLiteral("<none>") : dialog.GetLBText(id, row);
}

// No device source is passed; the test expects InitInstance to return false once the windows have
// closed.
void RunProgram(MainWindowFixture& f) {
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
}

TEST(PrinterSearchWindow, SearchFillsTheDialogAndTheConnectionThenReceives) {
    MainWindowFixture f;
    // The virtual printer answers only at 9600 baud, 8 data bits, no parity and 2 stop bits, so
    // the stored 19200 with one stop bit finds nothing and only a search can connect.
    test::SimProcess printer(ZELMOR_PRINTER_SIM,
                             {"--serial", "9600,8,N,2", "--line-rate", "2000000"});
    ASSERT_FALSE(printer.DevicePath().empty());
    // The stored choice is COM1 at 19200 bits per second, one stop bit: the printer stays silent.
    test::WriteFile(f.settingsPath(), "[PortDevices]\nCOM1=" + printer.DevicePath() +
                                          "\n[InitialConnect]\nPORT____=COM1\nBAUDRATE=19200\n"
                                          "PARITYBT=3\nSTOP_BIT=1\nDATALENG=8\nCOM_____=COM1\n");
    f.connectActions.push_back([](CConnectDialog& dialog) {
        // A short wait for each try keeps a search over every setting well within the 30-second
        // wait below.
        dialog.m_searchWait = std::chrono::milliseconds(60);
        EXPECT_EQ(Selected(dialog, kBaud), " 19200");
        test::ClickThrough(dialog.item(kSearch));
        // The click returns while the search still runs; meanwhile OK and the line lists stay
        // disabled, so no half-found setting can be taken.
        EXPECT_TRUE(dialog.Searching());
        EXPECT_FALSE(dialog.IsItemEnabled(ui::IDOK)) << "nothing is chosen while it searches";
        EXPECT_FALSE(dialog.IsItemEnabled(kBaud));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Searching(); }, 30000));
        // The result line and every list now show what the printer uses; baud rates are padded to
        // six characters, so 9600 reads "  9600".
        EXPECT_EQ(dialog.ItemText(kSearchLine), "見つかりました: COM1 9600,8,N,2");
        EXPECT_EQ(Selected(dialog, kCom), "COM1");
        EXPECT_EQ(Selected(dialog, kBaud), "  9600");
        EXPECT_EQ(Selected(dialog, kStop), "2bit");
        EXPECT_EQ(Selected(dialog, kData), "8bit");
        EXPECT_EQ(Selected(dialog, kParity), "なし");
        EXPECT_TRUE(dialog.IsItemEnabled(ui::IDOK));
        EXPECT_EQ(dialog.ItemText(kSearch), "検索...");
        test::ClickThrough(dialog.item(ui::IDOK));
    });
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr) << "connected at what the search found";
        MainWindowFixture::ShowTab(main, CMainDialog::kTabCustomize);
        test::ClickThrough(main.MaintenancePage()->item(kReceive));
        // Delivers the work that the Receive click posted before the test waits for its message.
        QCoreApplication::sendPostedEvents(&main);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.messages.isEmpty(); }, 10000));
        EXPECT_EQ(f.messages, QStringList{QStringLiteral("受信が終了しました\n")});
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
    // OK stored what the search found: BAUDRATE and STOP_BIT replace the 19200 and 1 written
    // above.
    const std::string saved = test::ReadFile(f.settingsPath());
    EXPECT_NE(saved.find("BAUDRATE=9600\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("STOP_BIT=2\n"), std::string::npos) << saved;
}

TEST(PrinterSearchWindow, CancelStopsTheSearchAndPutsTheLineSettingsBack) {
    MainWindowFixture f;
    // A pseudo-terminal with nothing behind it never answers, so the search keeps trying until it
    // is stopped.
    test::PtyPair empty;
    termios before{};
    ASSERT_EQ(::tcgetattr(empty.SlaveFd(), &before), 0);
    ::cfsetspeed(&before, B1200);
    ASSERT_EQ(::tcsetattr(empty.SlaveFd(), TCSANOW, &before), 0);
    // Read back after setting 1200 so that `before` holds what the terminal really keeps, which is
    // what the search must restore.
    ASSERT_EQ(::tcgetattr(empty.SlaveFd(), &before), 0);
    f.ChooseCom1(empty.SlavePath());
    f.connectActions.push_back([&](CConnectDialog& dialog) {
        // One second per try, long enough for Cancel to land while a try is still waiting.
        dialog.m_searchWait = std::chrono::milliseconds(1000);
        test::ClickThrough(dialog.item(kSearch));
        ASSERT_TRUE(dialog.Searching());
        // The first try has ended and been shown: the second waits for its answer now.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog.ItemText(kSearchLine).startsWith("検索中: COM1"); }, 10000));
        EXPECT_EQ(dialog.ItemText(kSearch), "中止");
        // While searching, Cancel acts as the Stop button: the search ends at once, the dialog
        // stays open, and the terminal's speed and control flags are as before.
        test::ClickThrough(dialog.item(ui::IDCANCEL));
        EXPECT_FALSE(dialog.Searching()) << "stopped at once";
        EXPECT_TRUE(dialog.isVisible()) << "Cancel stopped the search, not the dialog";
        EXPECT_EQ(dialog.ItemText(kSearchLine), "検索を中止しました");
        termios after{};
        ASSERT_EQ(::tcgetattr(empty.SlaveFd(), &after), 0);
        EXPECT_EQ(::cfgetospeed(&after), B1200);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_TRUE(dialog.IsItemEnabled(ui::IDOK));
        // The second Cancel, with no search running, closes the dialog itself.
        test::ClickThrough(dialog.item(ui::IDCANCEL));
    });
    f.onMain = [](CMainDialog& main) { main.ClickItem(ui::IDCANCEL); };
    RunProgram(f);
}

} // namespace
} // namespace zelmor
