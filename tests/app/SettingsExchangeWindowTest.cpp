// The main window's settings exchange end to end: the real window, offscreen, against the
// virtual printer or a printer played by the test over a pseudo-terminal.
#include "app/MainDialog.h"
#include "app/MaintenanceApp.h"
#include "app/WindowLinkOwner.h"
#include "customize/SettingNumbers.h"
#include "link/Link.h"
#include "link/LinkFrame.h"
#include "link/LinkMessages.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserMessage.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/link/FakeCommDriver.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimProcess.h"

#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

namespace zelmor {
namespace {

using test::MainWindowFixture;
using test::PtyPair;
using test::WriteFile;

constexpr int kTabs = 1000, kSetup = 1001, kBrowse = 1102;
constexpr int kTransferButtons[] = {2001, 2002, 2003};

const QString kReceiveFinished = QStringLiteral("受信が終了しました\n");
const QString kReceiveError = QStringLiteral("受信エラーがありました");
const QString kSendFinished = QStringLiteral("送信が終了しました\n");
const QString kSendError = QStringLiteral("送信エラーがありました");
const QString kNoChange = QStringLiteral("データ変更がありませんでした\n送信を終了します");
const QString kReceiveOverEdits = QStringLiteral(
    "プリンタに送信していない変更があります\n受信すると変更は失われます。受信しますか？");

// What a Receive that did not bring every offered setting adds to its message.
QString ReceivedOf(int count) {
    return QStringLiteral(
               "%1 件中 %2 件の設定を受信しました。ほかは「未受信」と表示し、送信も保存もしません")
        .arg(kSettingCount)
        .arg(count);
}

// The user typed or picked the whole value (the page's own way of storing an edit).
void Choose(CMainDialog& main, int number, std::int32_t value) {
    main.MaintenancePage()->model().Choose(number, value);
}

std::string SettingsFor(const std::string& device) {
    return "[PortDevices]\nCOM1=" + device +
           "\n[InitialConnect]\nPORT____=COM1\nBAUDRATE=19200\nPARITYBT=3\nSTOP_BIT=1\n"
           "DATALENG=8\nCOM_____=COM1\n";
}

void RunProgram(MainWindowFixture& f) {
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
}

// What the page's buttons do: post the request and let the window take it.
void Request(CMainDialog& main, unsigned message) {
    ui::PostUserMessage(&main, message);
    QCoreApplication::sendPostedEvents(&main);
}

bool WaitForMessages(const MainWindowFixture& f, qsizetype count, int timeoutMs = 5000) {
    return QTest::qWaitFor([&] { return f.messages.size() >= count; }, timeoutMs);
}

// The transfer buttons, the navigation and what the exchange works on: the category list and
// the firmware page's file.
bool ControlsEnabled(CMainDialog& main) {
    bool all = main.IsItemEnabled(kTabs) && main.IsItemEnabled(kSetup) &&
               main.MaintenancePage()->IsItemEnabled(2000) &&
               main.UploadPage()->IsItemEnabled(kBrowse);
    for (const int id : kTransferButtons) {
        all = all && main.MaintenancePage()->IsItemEnabled(id);
    }
    return all;
}

bool ControlsDisabled(CMainDialog& main) {
    bool none = !main.IsItemEnabled(kTabs) && !main.IsItemEnabled(kSetup) &&
                !main.MaintenancePage()->IsItemEnabled(2000) &&
                !main.UploadPage()->IsItemEnabled(kBrowse);
    for (const int id : kTransferButtons) {
        none = none && !main.MaintenancePage()->IsItemEnabled(id);
    }
    return none;
}

// The operator's hands on the customization page.
void ShowCustomization(CMainDialog& main) {
    main.itemAs<ui::TabControl>(kTabs)->tabBar()->setCurrentIndex(1);
}
void ChooseRow(ui::DialogBase& page, int listId, int row) {
    auto* list = page.itemAs<QComboBox>(listId);
    QTest::keyClick(list, Qt::Key_Home);
    for (int n = 0; n < row; ++n) {
        QTest::keyClick(list, Qt::Key_Down);
    }
}
void Type(ui::DialogBase& page, int fieldId, std::initializer_list<Qt::Key> keys) {
    for (const Qt::Key key : keys) {
        QTest::keyClick(page.item(fieldId), key);
    }
}
// Clicks one of the page's buttons, on its tab, and lets the window take the request it posts.
void Press(CMainDialog& main, int button) {
    MainWindowFixture::ShowTab(main, CMainDialog::kTabCustomize);
    test::ClickThrough(main.MaintenancePage()->item(button));
    QCoreApplication::sendPostedEvents(&main);
}
constexpr int kCategoryList = 2000, kMechanical = 2, kPageLayout = 5;
constexpr int kSend = 2001, kReceive = 2002, kWrite = 2003;

SettingValue& Setting(CMainDialog& main, int number) {
    SettingValue* record = main.MaintenancePage()->model().Find(number);
    EXPECT_NE(record, nullptr) << number;
    return *record;
}

// A printer state: every setting at number + 1000, the list settings that travel as codes at a
// code of their list. Each record holds the value as it came, never a row of the list.
struct PrinterState {
    std::string file;
    std::map<int, std::int32_t> expected;
};

PrinterState MakeState() {
    const std::map<int, std::pair<int, int>> coded = {
        {16, {4, 4}},   {18, {9, 9}}, {20, {1, 1}},    {21, {2, 2}},
        {32, {10, 10}}, {33, {5, 5}}, {280, {64, 64}},
    };
    PrinterState state;
    char line[32];
    for (const int number : kSettingNumbers) {
        int wire = number + 1000;
        int value = wire;
        if (const auto found = coded.find(number); found != coded.end()) {
            wire = found->second.first;
            value = found->second.second;
        }
        std::snprintf(line, sizeof line, "%03d,%05d\n", number, wire);
        state.file += line;
        state.expected[number] = value;
    }
    return state;
}

TEST(SettingsExchangeWindow, ReceiveStoresEverySettingThePrinterHolds) {
    MainWindowFixture f;
    const PrinterState state = MakeState();
    WriteFile(f.dir.file("printer.state"), state.file);
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--state", f.dir.file("printer.state")});
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        ShowCustomization(main);
        CMaintenanceDialog& page = *main.MaintenancePage();
        ChooseRow(page, kCategoryList, kPageLayout);
        Type(page, 4100, {Qt::Key_7, Qt::Key_7}); // an edit the printer's value replaces
        ASSERT_EQ(Setting(main, 281).value, 77);
        // The unsent edit is not thrown away unasked; No (the default) keeps it.
        int answer = ui::IDNO;
        f.answer = [&](const QString&, ui::MessageButtons buttons) {
            return buttons == ui::MessageButtons::YesNoDefaultNo ? answer : ui::IDOK;
        };
        Press(main, kReceive);
        EXPECT_EQ(f.messages, QStringList{kReceiveOverEdits});
        EXPECT_EQ(Setting(main, 281).value, 77);
        EXPECT_TRUE(ControlsEnabled(main)) << "nothing started";
        answer = ui::IDYES;
        Press(main, kReceive);
        EXPECT_TRUE(ControlsDisabled(main));
        ASSERT_TRUE(WaitForMessages(f, 3));
        EXPECT_EQ(f.messages,
                  (QStringList{kReceiveOverEdits, kReceiveOverEdits, kReceiveFinished}));
        EXPECT_EQ(f.icons[0], ui::MessageIcon::Warning);
        EXPECT_TRUE(ControlsEnabled(main));
        // The category on show is laid out again from what arrived.
        EXPECT_EQ(page.ItemText(4100), "1281");
        EXPECT_EQ(page.ItemText(4106), "1287");
        for (const auto& [number, value] : state.expected) {
            EXPECT_EQ(Setting(main, number).value, value) << number;
            if (!IsCounterResetSetting(number)) {
                EXPECT_EQ(Setting(main, number).exchangedValue, value) << number;
            }
        }
        // Nothing differs from the printer now.
        Request(main, link::WM_SETTINGS_SEND);
        EXPECT_EQ(f.messages.last(), kNoChange);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

TEST(SettingsExchangeWindow, FragmentedAnswerLinesAreJoined) {
    MainWindowFixture f;
    const PrinterState state = MakeState();
    WriteFile(f.dir.file("printer.state"), state.file);
    test::SimProcess printer(ZELMOR_PRINTER_SIM,
                             {"--fragment", "--state", f.dir.file("printer.state")});
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(WaitForMessages(f, 1, 20000));
        EXPECT_EQ(f.messages, QStringList{kReceiveFinished});
        EXPECT_EQ(Setting(main, 280).value, 64);
        EXPECT_EQ(Setting(main, 287).value, 1287);
        EXPECT_EQ(Setting(main, 1).value, 1001);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

// The test plays the printer and sees every byte the window sends.
struct PlayedPrinter {
    PtyPair pty;
    MainWindowFixture f;
    PlayedPrinter() {
        WriteFile(f.settingsPath(), SettingsFor(pty.SlavePath()));
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    }
};

TEST(SettingsExchangeWindow, SendPutsExactlyTheChangedLinesOnTheLineInSendOrder) {
    PlayedPrinter p;
    p.f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        ShowCustomization(main);
        CMaintenanceDialog& page = *main.MaintenancePage();
        ChooseRow(page, kCategoryList, kMechanical);
        ChooseRow(page, 4300, 2); // head divide: third row
        ChooseRow(page, kCategoryList, kPageLayout);
        Type(page, 4100, {Qt::Key_1, Qt::Key_2}); // upper end distance
        Press(main, kSend);
        EXPECT_EQ(p.pty.Read(22), "281,00012\r\n016,00003\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 1));
        EXPECT_EQ(p.f.messages, QStringList{kSendFinished});
        EXPECT_TRUE(ControlsEnabled(main));

        // Memory Write: the commit line and nothing else came between.
        Press(main, kWrite);
        EXPECT_EQ(p.pty.Read(11), "999,00000\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 2));
        EXPECT_EQ(p.f.messages.last(), kSendFinished);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
    EXPECT_EQ(p.f.messages.size(), 2);
}

// Before any Receive, a switch bit edited on an unknown byte stops Send with a question whose
// default is Receive; No sends nothing, Yes receives first and keeps the typed number.
TEST(SettingsExchangeWindow, AnEditedBitOfAByteNotReceivedAsksToReceiveFirst) {
    for (const int answer : {ui::IDNO, ui::IDYES}) {
        PlayedPrinter p;
        QStringList questions;
        std::vector<ui::MessageButtons> kinds;
        p.f.answer = [&](const QString& text, ui::MessageButtons buttons) {
            if (buttons == ui::MessageButtons::Ok) {
                return ui::IDOK;
            }
            questions.append(text);
            kinds.push_back(buttons);
            return answer;
        };
        p.f.onMain = [&](CMainDialog& main) {
            ShowCustomization(main);
            CMaintenanceDialog& page = *main.MaintenancePage();
            test::ClickThrough(page.item(4423)); // memory switch 3, position 1
            ASSERT_EQ(Setting(main, 3).value, 1);
            ChooseRow(page, kCategoryList, kPageLayout);
            Type(page, 4100, {Qt::Key_1, Qt::Key_2});
            Press(main, kSend);
            ASSERT_EQ(questions.size(), 1) << answer;
            EXPECT_TRUE(questions[0].contains(QStringLiteral("メモリＳＷ３"))) << answer;
            // Yes is the default: Enter receives.
            EXPECT_EQ(kinds[0], ui::MessageButtons::YesNo);
            EXPECT_EQ(p.f.icons[0], ui::MessageIcon::Question);
            if (answer == ui::IDNO) {
                EXPECT_EQ(p.pty.Read(1, std::chrono::milliseconds(300)), "") << "nothing sent";
                EXPECT_TRUE(ControlsEnabled(main));
                EXPECT_EQ(Setting(main, 3).value, 1) << "the edit stays";
                main.ClickItem(ui::IDCANCEL);
                return;
            }
            // The printer is asked first; nothing else went out before.
            ASSERT_EQ(p.pty.Read(5), "0,0\r\n");
            p.pty.Write("003,00016\r\n281,00005\r\n999,00000\r\n");
            ASSERT_TRUE(WaitForMessages(p.f, 2));
            EXPECT_EQ(p.f.messages.last(), kReceiveFinished + ReceivedOf(2));
            EXPECT_EQ(Setting(main, 3).value, 16) << "the bit on a guessed byte is replaced";
            EXPECT_EQ(Setting(main, 281).value, 12) << "the typed number stays";
            EXPECT_EQ(Setting(main, 281).exchangedValue, 5);
            Press(main, kSend);
            EXPECT_EQ(p.pty.Read(11), "281,00012\r\n");
            ASSERT_TRUE(WaitForMessages(p.f, 3));
            EXPECT_EQ(p.f.messages.last(), kSendFinished);
            main.ClickItem(ui::IDCANCEL);
        };
        RunProgram(p.f);
    }
}

// A new connection may reach another printer: nothing is received any more, the user's whole
// values stay.
TEST(SettingsExchangeWindow, ANewConnectionForgetsThePrintersValues) {
    PlayedPrinter p;
    p.f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    p.f.onMain = [&](CMainDialog& main) {
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_EQ(p.pty.Read(5), "0,0\r\n");
        p.pty.Write("001,00016\r\n016,00004\r\n999,00000\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 1));
        ASSERT_TRUE(Setting(main, 1).received);
        Choose(main, 281, 12);
        ShowCustomization(main);
        main.ClickItem(kSetup);
        ASSERT_NE(main.Link(), nullptr);
        EXPECT_FALSE(Setting(main, 1).received);
        EXPECT_FALSE(Setting(main, 16).received);
        EXPECT_EQ(main.MaintenancePage()->ItemText(4003), "0x??");
        // A bit of the old printer's byte would now be a guess; the typed number still goes.
        test::ClickThrough(main.MaintenancePage()->item(4407));
        std::int32_t wire = 0;
        EXPECT_FALSE(main.MaintenancePage()->GetSetting(1, wire));
        EXPECT_TRUE(main.MaintenancePage()->GetSetting(281, wire));
        EXPECT_EQ(wire, 12);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
}

TEST(SettingsExchangeWindow, OnlyAChangedPaperWidthGoesOutTwiceAndIsReportedOnce) {
    PlayedPrinter p;
    p.f.onMain = [&](CMainDialog& main) {
        Choose(main, 15, 640);
        Request(main, link::WM_SETTINGS_SEND);
        EXPECT_EQ(p.pty.Read(22), "015,00640\r\n015,00640\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 1));
        Request(main, link::WM_SETTINGS_WRITE);
        EXPECT_EQ(p.pty.Read(11), "999,00000\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 2));
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
    EXPECT_EQ(p.f.messages, (QStringList{kSendFinished, kSendFinished}));
}

TEST(SettingsExchangeWindow, NothingChangedSendsNothingAndSaysSoAtOnce) {
    PlayedPrinter p;
    p.f.onMain = [&](CMainDialog& main) {
        Request(main, link::WM_SETTINGS_SEND);
        // The answer came inside the request itself, with the controls back.
        EXPECT_EQ(p.f.messages, QStringList{kNoChange});
        EXPECT_TRUE(ControlsEnabled(main));
        Request(main, link::WM_SETTINGS_WRITE);
        EXPECT_EQ(p.pty.Read(11), "999,00000\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 2));
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
}

TEST(SettingsExchangeWindow, ReceivedLinesAreTakenAsTheyCome) {
    PlayedPrinter p;
    p.f.onMain = [&](CMainDialog& main) {
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_EQ(p.pty.Read(5), "0,0\r\n");
        p.pty.Write("001,00007\r\n"    // stored
                    "\r\n"             // empty: ignored
                    "12a,5\r\n"        // a letter: dropped
                    "1,2,3\r\n"        // two lines run together: dropped, 1 keeps 7
                    "4294967297,5\r\n" // too large for a number: dropped, 1 keeps 7
                    "016,00004\r\n"
                    "0,0\r\n"         // ends the answer
                    "002,00009\r\n"); // after the end: not taken
        ASSERT_TRUE(WaitForMessages(p.f, 1));
        // Two settings of 214: the message says so, and warns.
        EXPECT_EQ(p.f.messages, QStringList{kReceiveFinished + ReceivedOf(2)});
        EXPECT_EQ(p.f.icons, std::vector{ui::MessageIcon::Warning});
        EXPECT_EQ(Setting(main, 1).value, 7);
        EXPECT_EQ(Setting(main, 16).value, 4);
        EXPECT_EQ(Setting(main, 16).exchangedValue, 4);
        EXPECT_EQ(Setting(main, 2).value, 0);
        EXPECT_TRUE(ControlsEnabled(main));
        EXPECT_EQ(main.Link()->GetState(), link::LinkState::Idle);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
}

// The status line names the port and its device, and counts the settings of a running Receive.
TEST(SettingsExchangeWindow, TheStatusLineShowsTheConnectionAndTheReceiveMoving) {
    PlayedPrinter p;
    p.f.onMain = [&](CMainDialog& main) {
        auto* status = main.findChild<QLabel*>(QStringLiteral("statusLine"));
        ASSERT_NE(status, nullptr);
        const QString connected = QString::fromStdString("接続: COM1 (" + p.pty.SlavePath() + ")");
        EXPECT_EQ(status->text(), connected);
        EXPECT_TRUE(status->isVisible());
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_EQ(p.pty.Read(5), "0,0\r\n");
        EXPECT_EQ(status->text(), connected + "  受信中: 0 件");
        p.pty.Write("001,00007\r\n016,00004\r\n");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return status->text() == connected + "  受信中: 2 件"; }, 5000))
            << status->text().toStdString();
        p.pty.Write("0,0\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 1));
        EXPECT_EQ(status->text(), connected);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
}

TEST(SettingsExchangeWindow, AReceivedValueBeyondItsLimitIsPulledInWhenShownAndThenSent) {
    PlayedPrinter p;
    p.f.onMain = [&](CMainDialog& main) {
        ShowCustomization(main);
        ChooseRow(*main.MaintenancePage(), kCategoryList, kPageLayout);
        Press(main, kReceive);
        ASSERT_EQ(p.pty.Read(5), "0,0\r\n");
        p.pty.Write("281,70000\r\n999,00000\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 1));
        EXPECT_EQ(p.f.messages, QStringList{kReceiveFinished + ReceivedOf(1)});
        // Stored as received, then held to the upper limit by the field that shows it.
        EXPECT_EQ(Setting(main, 281).exchangedValue, 70000);
        EXPECT_EQ(Setting(main, 281).value, 65535);
        Press(main, kSend);
        EXPECT_EQ(p.pty.Read(11), "281,65535\r\n");
        ASSERT_TRUE(WaitForMessages(p.f, 2));
        EXPECT_EQ(p.f.messages.last(), kSendFinished);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
}

TEST(SettingsExchangeWindow, ASilentPrinterGivesTheReceiveErrorAfterAboutASecond) {
    MainWindowFixture f;
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--silent"});
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        const auto start = std::chrono::steady_clock::now();
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(WaitForMessages(f, 1));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(900));
        std::printf("receive error after %lld ms\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
        // A silent printer may answer again: a warning that says so, not a broken line.
        EXPECT_EQ(f.messages,
                  QStringList{kReceiveError + "\nプリンタが応答しません\n" + ReceivedOf(0)});
        EXPECT_EQ(f.icons, std::vector{ui::MessageIcon::Warning});
        EXPECT_TRUE(ControlsEnabled(main));
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

TEST(SettingsExchangeWindow, APrinterHangingUpMidAnswerLeavesWhatArrivedAndAUsableWindow) {
    MainWindowFixture f;
    const PrinterState state = MakeState();
    WriteFile(f.dir.file("printer.state"), state.file);
    // 20 whole lines (settings 1-4, 6-10 and 15-25), then part of the line of 26.
    test::SimProcess printer(ZELMOR_PRINTER_SIM,
                             {"--state", f.dir.file("printer.state"), "--hangup-after", "225"});
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(WaitForMessages(f, 1));
        // After a broken line only a new connection helps, and the box says so.
        EXPECT_EQ(f.messages, QStringList{kReceiveError +
                                          "\n回線が切れました（接続設定で接続し直してください）\n" +
                                          ReceivedOf(20)});
        EXPECT_EQ(f.icons, std::vector{ui::MessageIcon::Critical});
        EXPECT_EQ(Setting(main, 1).value, 1001);
        EXPECT_EQ(Setting(main, 25).value, 1025);
        EXPECT_EQ(Setting(main, 26).value, 0);
        EXPECT_EQ(Setting(main, 287).value, 0);
        // Which settings are this printer's: the page marks the others not received.
        EXPECT_TRUE(Setting(main, 25).received);
        EXPECT_FALSE(Setting(main, 26).received);
        ShowCustomization(main);
        ChooseRow(*main.MaintenancePage(), kCategoryList, kMechanical);
        EXPECT_GE(main.MaintenancePage()->itemAs<QComboBox>(4300)->currentIndex(), 0)
            << "setting 16 arrived";
        const auto* notArrived = main.MaintenancePage()->itemAs<QComboBox>(4306);
        EXPECT_EQ(notArrived->currentIndex(), -1) << "setting 33 did not arrive";
        EXPECT_EQ(notArrived->placeholderText(), QStringLiteral("未受信"));
        EXPECT_TRUE(ControlsEnabled(main));
        // The window still answers: a Send of nothing says so, and the tabs still switch.
        Request(main, link::WM_SETTINGS_SEND);
        EXPECT_EQ(f.messages.last(), kNoChange);
        main.itemAs<ui::TabControl>(kTabs)->tabBar()->setCurrentIndex(1);
        EXPECT_TRUE(main.MaintenancePage()->isVisible());
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

TEST(SettingsExchangeWindow, MemoryWriteKeepsTheSentValuesAcrossARestart) {
    MainWindowFixture f;
    const std::string stateFile = f.dir.file("printer.state");
    const std::string device = f.dir.file("printer-device");
    std::optional<test::SimProcess> printer;
    printer.emplace(ZELMOR_PRINTER_SIM,
                    std::vector<std::string>{"--state", stateFile, "--link", device});
    WriteFile(f.settingsPath(), SettingsFor(device));
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(WaitForMessages(f, 1));
        Setting(main, 281).value = 12;
        Setting(main, 280).value = 49;
        Request(main, link::WM_SETTINGS_SEND);
        ASSERT_TRUE(WaitForMessages(f, 2));
        Request(main, link::WM_SETTINGS_WRITE);
        ASSERT_TRUE(WaitForMessages(f, 3));
        EXPECT_EQ(f.messages, (QStringList{kReceiveFinished, kSendFinished, kSendFinished}));

        // The printer restarts from its state file; the window connects again and reads.
        printer.reset();
        printer.emplace(ZELMOR_PRINTER_SIM,
                        std::vector<std::string>{"--state", stateFile, "--link", device});
        main.ClickItem(kSetup);
        ASSERT_NE(main.Link(), nullptr);
        Setting(main, 281).value = 0;
        Setting(main, 280).value = 0;
        f.answer = [](const QString&, ui::MessageButtons buttons) {
            return buttons == ui::MessageButtons::Ok ? ui::IDOK : ui::IDYES; // replace the edits
        };
        Request(main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(WaitForMessages(f, 5));
        EXPECT_EQ(f.messages.last(), kReceiveFinished);
        EXPECT_EQ(Setting(main, 281).value, 12);
        EXPECT_EQ(Setting(main, 280).value, 49);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

TEST(SettingsExchangeWindow, ABusyLinkAsksAndNoEndsTheSendWithTheSendError) {
    PlayedPrinter p;
    QStringList questions;
    p.f.answer = [&](const QString& text, ui::MessageButtons buttons) {
        if (buttons == ui::MessageButtons::YesNo) {
            questions.append(text);
            return ui::IDNO;
        }
        return ui::IDOK;
    };
    p.f.onMain = [&](CMainDialog& main) {
        // Another user of the link keeps it receiving, so no line can be queued.
        ASSERT_EQ(main.Link()->StartReceive(), link::CLink::kAccepted);
        Choose(main, 281, 12);
        Request(main, link::WM_SETTINGS_SEND);
        EXPECT_EQ(questions, QStringList{QStringLiteral(
                                 "送信要求ができませんでした\n281,00012\r\n\n続行しますか？")});
        EXPECT_EQ(p.f.messages.last(), kSendError + "\n回線が使用中のため中止しました");
        EXPECT_EQ(p.f.icons.back(), ui::MessageIcon::Critical);
        EXPECT_TRUE(ControlsEnabled(main));

        Request(main, link::WM_SETTINGS_WRITE);
        EXPECT_EQ(questions.size(), 2);
        EXPECT_EQ(p.f.messages.size(), 3); // No to Memory Write ends without a message
        EXPECT_TRUE(ControlsEnabled(main));
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(p.f);
}

// Fake drivers handed out as the window's creator would, each set up by `prepare` before the
// link uses it.
struct FakeDrivers {
    std::vector<test::FakeCommDriver*> made;
    std::function<void(test::FakeCommDriver&, std::size_t index)> prepare;
    comm::CommDriverFactory Factory() {
        return [this](const comm::PortDevices&) {
            auto driver = std::make_unique<test::FakeCommDriver>();
            if (prepare) {
                prepare(*driver, made.size());
            }
            made.push_back(driver.get());
            return driver;
        };
    }
};

// Keeps the window from taking the link's reports until they are let go, as a window busy
// elsewhere leaves them in its queue; the connection dialog's own event loop would take them.
class HeldReports : public QObject {
public:
    explicit HeldReports(QObject* window) : m_window(window) { window->installEventFilter(this); }
    ~HeldReports() override { m_window->removeEventFilter(this); }
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;

    [[nodiscard]] std::size_t Count() const { return m_held.size(); }
    // Posts the held reports again, as they were, and stops holding.
    void LetGo() {
        m_holding = false;
        for (const Held& report : m_held) {
            QCoreApplication::postEvent(m_window,
                                        new LinkReportEvent(report.message, report.wParam,
                                                            report.lParam, report.generation));
        }
        m_held.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* report = dynamic_cast<const LinkReportEvent*>(event);
        if (watched != m_window || report == nullptr || !m_holding) {
            return false;
        }
        m_held.push_back(
            {report->message(), report->wParam(), report->lParam(), report->generation()});
        return true;
    }

private:
    struct Held {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        std::uint32_t generation;
    };
    QObject* m_window;
    bool m_holding = true;
    std::vector<Held> m_held;
};

TEST(SettingsExchangeWindow, AReportOfTheReplacedLinkIsNotTakenForTheNewOnes) {
    MainWindowFixture f;
    FakeDrivers drivers;
    drivers.prepare = [](test::FakeCommDriver& driver, std::size_t index) {
        if (index == 0) {
            driver.FailWrite(1); // the old link reports a failed write...
        } else {
            driver.SetHoldWrites(true); // ...while the new link's Send is still going out
        }
    };
    f.makeDriver = drivers.Factory();
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_EQ(drivers.made.size(), 1u);
        // Something goes out on the old link and fails; its report is not handled yet.
        const std::vector<std::uint8_t> frame = link::MakeLinkFrame("001,00001\r\n");
        const link::CLink* old = main.Link();
        HeldReports held(&main);
        ASSERT_EQ(main.Link()->QueueFrame(frame.data(), frame.size()), link::CLink::kAccepted);
        ASSERT_TRUE(drivers.made[0]->WaitUntil(
            [](const test::FakeCommDriver& d) { return d.WriteAttempts() >= 1; }));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return old->GetState() == link::LinkState::Idle; }, 5000));
        // The old link's report waits in the window's queue while a new link replaces it.
        main.ClickItem(kSetup);
        ASSERT_EQ(drivers.made.size(), 2u);

        // The new link's Send is taken ahead of the queue, then the old report arrives.
        Choose(main, 281, 12);
        ui::UserMessageEvent send(link::WM_SETTINGS_SEND, 0, 0);
        QCoreApplication::sendEvent(&main, &send);
        ASSERT_TRUE(drivers.made[1]->WaitForWriteHeld());
        ASSERT_GE(held.Count(), 1u) << "the old link reported nothing";
        held.LetGo();
        QCoreApplication::sendPostedEvents(&main);
        EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join('|').toStdString();

        drivers.made[1]->SetHoldWrites(false);
        ASSERT_TRUE(WaitForMessages(f, 1));
        EXPECT_EQ(f.messages, QStringList{kSendFinished});
        EXPECT_EQ(drivers.made[1]->Writes(), std::vector<std::string>{"281,00012\r\n"});
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

struct LineChoice {
    int parityRow;
    comm::Parity parity;
    int flowRow;
    bool dsrFlow;
    bool xonXoff;
};

TEST(SettingsExchangeWindow, TheChosenParityAndFlowControlReachTheLine) {
    const LineChoice choices[] = {
        {0, comm::Parity::None, 0, false, false},
        {1, comm::Parity::Even, 1, true, false},
        {2, comm::Parity::Odd, 2, false, true},
    };
    for (const LineChoice& c : choices) {
        SCOPED_TRACE(c.parityRow);
        MainWindowFixture f;
        FakeDrivers drivers;
        f.makeDriver = drivers.Factory();
        WriteFile(f.settingsPath(), "[InitialConnect]\nPORT____=COM1\nCOM_____=COM1\n");
        f.connectActions.push_back([&](CConnectDialog& dialog) {
            dialog.ChooseRow(7007, c.parityRow);
            dialog.ChooseRow(7008, c.flowRow);
            dialog.ClickItem(ui::IDOK);
        });
        f.onMain = [&](CMainDialog& main) {
            ASSERT_NE(main.Link(), nullptr);
            ASSERT_EQ(drivers.made.size(), 1u);
            const comm::DeviceControl line = drivers.made[0]->DeviceControl();
            EXPECT_EQ(line.parity, c.parity);
            EXPECT_EQ(line.outxDsrFlow, c.dsrFlow);
            EXPECT_EQ(line.outX, c.xonXoff);
            EXPECT_EQ(line.inX, c.xonXoff);
            main.ClickItem(ui::IDCANCEL);
        };
        RunProgram(f);
    }
}

} // namespace
} // namespace zelmor
