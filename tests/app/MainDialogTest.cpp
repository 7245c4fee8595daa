#include "app/AboutDialog.h"
#include "app/MaintenanceApp.h"
#include "link/Link.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "pages/romtools/CheckSumDialog.h"
#include "pages/romtools/ConvertDialog.h"
#include "platform/trace/Trace.h"
#include "platform/ui/Controls.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimProcess.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace zelmor {
namespace {

using test::MainWindowFixture;
using test::PtyPair;
using test::ReadFile;
using test::WriteFile;

// Control ids, restated so that a change to them shows.
constexpr int kTabs = 1000, kSetup = 1001, kSendStop = 1103;
constexpr int kTransferButtons[] = {2001, 2002, 2003};
constexpr int kComList = 7003;

// The section names of the settings file in the order they appear.
std::vector<std::string> Sections(const std::string& text) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = text.find('[', at)) != std::string::npos) {
        const size_t end = text.find(']', at);
        if (at == 0 || text[at - 1] == '\n') {
            names.push_back(text.substr(at + 1, end - at - 1));
        }
        at = end;
    }
    return names;
}

// The non-blank lines of one section, header excluded, each ended by a line feed.
std::string SectionText(const std::string& text, const std::string& name) {
    const size_t start = text.find("[" + name + "]\n");
    if (start == std::string::npos) {
        return {};
    }
    std::string lines;
    size_t at = start + name.size() + 3;
    while (at < text.size() && text[at] != '[') {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        if (!line.empty()) {
            lines += line + "\n";
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool TransferButtonsEnabled(CMainDialog& main) {
    bool any = main.UploadPage()->IsItemEnabled(kSendStop);
    for (const int id : kTransferButtons) {
        any = any || main.MaintenancePage()->IsItemEnabled(id);
    }
    return any;
}

void RunProgram(MainWindowFixture& f) {
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
}

TEST(MainDialog, CancelledConnectionAtStartRunsWithoutALink) {
    MainWindowFixture f;
    const std::string initial =
        "[InitialConnect]\nPORT____=COM2\nBAUDRATE=9600\nPARITYBT=3\n"
        "STOP_BIT=1\nDATALENG=8\nBUSYCTRL=0\nLPT_____=LPT1\nCOM_____=COM2\n";
    WriteFile(f.settingsPath(), initial);
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
    bool ran = false;
    f.onMain = [&](CMainDialog& main) {
        ran = true;
        EXPECT_EQ(main.Link(), nullptr);
        EXPECT_EQ(f.messages, QStringList{"通信できませんでした"});
        EXPECT_EQ(main.itemAs<ui::TabControl>(kTabs)->curSel(), 0);
        EXPECT_TRUE(main.UploadPage()->isVisible());
        EXPECT_FALSE(main.MaintenancePage()->isVisible());
        EXPECT_FALSE(main.ConvertPage()->isVisible());
        EXPECT_FALSE(main.CheckSumPage()->isVisible());
        EXPECT_FALSE(TransferButtonsEnabled(main));
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    ASSERT_TRUE(ran);
    EXPECT_EQ(f.messages.size(), 1);
    EXPECT_EQ(SectionText(ReadFile(f.settingsPath()), "InitialConnect"),
              SectionText(initial, "InitialConnect"));
}

TEST(MainDialog, ConnectsToTheMappedDeviceAndFollowsTheChosenRows) {
    PtyPair pty;
    MainWindowFixture f;
    // A pseudo-terminal keeps its own character format, so speed and stop bits show that the
    // stored choice reached the line; the parity and flow translations are tested on their own.
    WriteFile(f.settingsPath(), "[PortDevices]\nCOM3=" + pty.SlavePath() +
                                    "\n[InitialConnect]\nPORT____=COM3\nBAUDRATE=9600\n"
                                    "PARITYBT=3\nSTOP_BIT=2\nDATALENG=8\nBUSYCTRL=0\n"
                                    "COM_____=COM3\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        EXPECT_TRUE(f.messages.isEmpty());
        EXPECT_TRUE(TransferButtonsEnabled(main));
        termios line{};
        ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &line), 0);
        EXPECT_TRUE(line.c_cflag & CSTOPB);
        EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
        QTest::keyClick(&main, Qt::Key_Escape);
        EXPECT_EQ(main.Link(), nullptr);
        EXPECT_FALSE(main.isVisible());
    };
    RunProgram(f);
    EXPECT_TRUE(f.messages.isEmpty());
}

struct VirtualPrinterCase {
    const char* parityRow; // the settings file's code: 1 even, 2 odd, 3 none
    bool connects;
    const char* traced; // the cause in the trace output when it does not
};

// The virtual printer's pseudo-terminal carries no parity: a choice with parity is not a
// connection, however willingly the device took the call.
TEST(MainDialog, ConnectsToTheVirtualPrinterOnlyWithALineItCarries) {
    const VirtualPrinterCase cases[] = {
        {"3", true, ""},
        {"1", false, "the device refuses the line settings: parity even"},
        {"2", false, "the device refuses the line settings: parity odd"},
    };
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    ASSERT_FALSE(printer.DevicePath().empty());
    for (const VirtualPrinterCase& c : cases) {
        SCOPED_TRACE(c.parityRow);
        MainWindowFixture f;
        WriteFile(f.settingsPath(), "[PortDevices]\nCOM1=" + printer.DevicePath() +
                                        "\n[InitialConnect]\nPORT____=COM1\nBAUDRATE=19200\n"
                                        "PARITYBT=" +
                                        c.parityRow + "\nSTOP_BIT=1\nDATALENG=8\nCOM_____=COM1\n");
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
        bool connected = false;
        bool ran = false;
        f.onMain = [&](CMainDialog& main) {
            ran = true;
            connected = main.Link() != nullptr;
            EXPECT_EQ(TransferButtonsEnabled(main), c.connects);
            QTest::keyClick(&main, Qt::Key_Escape);
        };
        std::string trace;
        SetTraceSink([&](std::string_view text) { trace += text; });
        RunProgram(f);
        SetTraceSink({});
        ASSERT_TRUE(ran);
        EXPECT_EQ(connected, c.connects);
        if (c.connects) {
            EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(" | ").toStdString();
        } else {
            // The user sees the window's own text with the cause; the trace has the details.
            ASSERT_EQ(f.messages.size(), 1);
            EXPECT_TRUE(f.messages[0].startsWith("通信できませんでした\nCOM1 ("))
                << f.messages[0].toStdString();
            EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
        }
        EXPECT_EQ(LoadInitialConnect(f.settingsPath()).portName, "COM1");
    }
}

TEST(MainDialog, SetupButtonCancelKeepsTheLinkAndAFailedPortDropsIt) {
    PtyPair pty;
    MainWindowFixture f;
    WriteFile(f.settingsPath(), "[PortDevices]\nCOM1=" + pty.SlavePath() +
                                    "\nCOM2=/nonexistent/zelmor-no-such-device\n"
                                    "[InitialConnect]\nPORT____=COM1\nCOM_____=COM1\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    // The setup dialog is answered without a turn of the event loop, so that the page's posted
    // Send is still unhandled and the page waits to send while the link is replaced.
    f.connectActions.push_back([](CConnectDialog& dialog) { dialog.ClickItem(ui::IDCANCEL); });
    f.connectActions.push_back([](CConnectDialog& dialog) {
        dialog.ChooseRow(kComList, 1);
        dialog.ClickItem(ui::IDOK);
    });
    f.onMain = [&](CMainDialog& main) {
        const link::CLink* first = main.Link();
        ASSERT_NE(first, nullptr);
        // A new link may take the address of the old one, but it opens the line again and sets
        // its speed: a speed set behind the link's back survives only while the link does.
        termios line{};
        ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &line), 0);
        ASSERT_NE(::cfgetospeed(&line), static_cast<speed_t>(B1200));
        ::cfsetspeed(&line, B1200);
        ASSERT_EQ(::tcsetattr(pty.SlaveFd(), TCSANOW, &line), 0);
        // A Send that nothing answered leaves the page waiting to send.
        main.UploadPage()->ClickItem(kSendStop);
        ASSERT_TRUE(main.UploadPage()->isSending());
        main.ClickItem(kSetup);
        EXPECT_EQ(main.Link(), first);
        ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &line), 0);
        EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B1200)) << "the link was replaced";
        EXPECT_TRUE(main.UploadPage()->isSending());
        EXPECT_TRUE(f.messages.isEmpty());

        std::string trace;
        SetTraceSink([&](std::string_view text) { trace += text; });
        main.ClickItem(kSetup);
        SetTraceSink({});
        EXPECT_EQ(main.Link(), nullptr);
        // The user sees the program's text and the cause; the trace has the details.
        ASSERT_EQ(f.messages.size(), 1);
        EXPECT_TRUE(f.messages[0].startsWith("通信できませんでした\n"))
            << f.messages[0].toStdString();
        EXPECT_NE(trace.find("/nonexistent/zelmor-no-such-device): cannot open: No such file"),
                  std::string::npos)
            << trace;
        EXPECT_FALSE(TransferButtonsEnabled(main));
        EXPECT_FALSE(main.UploadPage()->isSending());
        EXPECT_EQ(main.Settings().portName, "COM2");
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
    // The failed choice is still the one remembered.
    EXPECT_EQ(LoadInitialConnect(f.settingsPath()).portName, "COM2");
}

TEST(MainDialog, TabsSwitchBetweenTheTwoPages) {
    MainWindowFixture f;
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
    f.onMain = [&](CMainDialog& main) {
        QTabBar* tabs = main.itemAs<ui::TabControl>(kTabs)->tabBar();
        tabs->setCurrentIndex(1);
        EXPECT_TRUE(main.MaintenancePage()->isVisible());
        EXPECT_FALSE(main.UploadPage()->isVisible());
        tabs->setCurrentIndex(0);
        EXPECT_TRUE(main.UploadPage()->isVisible());
        EXPECT_FALSE(main.MaintenancePage()->isVisible());
        EXPECT_FALSE(main.ConvertPage()->isVisible());
        EXPECT_FALSE(main.CheckSumPage()->isVisible());

        // Keys on a page belong to the window: Enter does nothing, Escape closes.
        QTest::keyClick(main.UploadPage()->item(1101), Qt::Key_Return);
        EXPECT_TRUE(main.isVisible());
        QTest::keyClick(main.UploadPage()->item(1101), Qt::Key_Escape);
        EXPECT_FALSE(main.isVisible());

        main.EnableNavigation(false);
        EXPECT_FALSE(main.IsItemEnabled(kTabs));
        EXPECT_FALSE(main.IsItemEnabled(kSetup));
        main.EnableNavigation(true);
        EXPECT_TRUE(main.IsItemEnabled(kTabs));
    };
    RunProgram(f);
}

TEST(MainDialog, EnglishTextsAndPagesFitTheWindow) {
    for (const int language : {0, 1}) {
        MainWindowFixture f;
        WriteFile(f.settingsPath(),
                  "[InitialConnect]\nLanguage=" + std::to_string(language) + "\n");
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
        f.onMain = [&](CMainDialog& main) {
            auto* tabs = main.itemAs<ui::TabControl>(kTabs);
            if (language == 1) {
                EXPECT_EQ(tabs->itemText(0), "Firmware Loading");
                EXPECT_EQ(tabs->itemText(1), "Customization");
                EXPECT_EQ(main.ItemText(kSetup), "I/F Setup");
            } else {
                EXPECT_EQ(tabs->itemText(0), "ＲＯＭアップロード");
                EXPECT_EQ(tabs->itemText(1), "メンテナンス送信");
                EXPECT_EQ(main.ItemText(kSetup), "接続設定");
            }
            EXPECT_EQ(main.windowTitle(), "ZelmorMaintenance");
            // Every page lies whole inside the tab area, under the tabs, inside the window.
            const QRect area = tabs->geometry();
            const int tabsBottom = area.y() + tabs->tabBar()->height();
            for (QWidget* page : {static_cast<QWidget*>(main.UploadPage()),
                                  static_cast<QWidget*>(main.MaintenancePage()),
                                  static_cast<QWidget*>(main.ConvertPage()),
                                  static_cast<QWidget*>(main.CheckSumPage())}) {
                EXPECT_TRUE(area.contains(page->geometry())) << language;
                EXPECT_GE(page->y(), tabsBottom) << language;
                EXPECT_TRUE(main.rect().contains(page->geometry())) << language;
            }
        };
        RunProgram(f);
        EXPECT_EQ(f.messages.size(), 1);
    }
}

TEST(MainDialog, CloseWritesTheFiveSectionsInOrder) {
    PtyPair pty;
    MainWindowFixture f;
    WriteFile(f.settingsPath(), "[PortDevices]\nCOM1=" + pty.SlavePath() + "\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);

    const std::string text = ReadFile(f.settingsPath());
    EXPECT_EQ(Sections(text),
              (std::vector<std::string>{"PortDevices", "InitialConnect", "UploadDialog",
                                        "ConvertDialog", "CheckSumDialog", "MaintenanceDialog"}));
    EXPECT_EQ(SectionText(text, "InitialConnect"),
              "PORT____=COM1\nBAUDRATE=2400\nPARITYBT=3\nSTOP_BIT=1\nDATALENG=8\nBUSYCTRL=0\n"
              "LPT_____=\nCOM_____=COM1\n");
    EXPECT_EQ(text.find("Language"), std::string::npos);
}

// Waits in the running event loop for a popup menu, then plays the user's keys on it: the
// first item, Return. Gives up, closing whatever popup is open, at the deadline.
void ChooseFirstMenuItemWhenShown(std::chrono::steady_clock::time_point deadline, bool& shown) {
    QTimer::singleShot(10, [deadline, &shown] {
        QWidget* popup = QApplication::activePopupWidget();
        if (auto* menu = qobject_cast<QMenu*>(popup); menu != nullptr && menu->isVisible()) {
            shown = true;
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        } else if (std::chrono::steady_clock::now() < deadline) {
            ChooseFirstMenuItemWhenShown(deadline, shown);
        } else if (popup != nullptr) {
            popup->close();
        }
    });
}

TEST(MainDialog, AboutItemOfTheWindowMenuOpensTheAboutBox) {
    MainWindowFixture f;
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
    int aboutBoxes = 0;
    f.onOther = [&](ui::DialogBase& dialog) {
        if (dynamic_cast<CAboutDialog*>(&dialog) != nullptr) {
            ++aboutBoxes;
            EXPECT_EQ(dialog.windowTitle(), "ZelmorMaintenanceのﾊﾞｰｼﾞｮﾝ情報");
            // The version this build carries, as --version prints it.
            EXPECT_EQ(dialog.ItemText(1010),
                      "ZelmorMaintenance Version " + QString::fromLatin1(ZELMOR_PROJECT_VERSION));
            dialog.ClickItem(ui::IDOK);
        }
    };
    bool menuShown = false;
    f.onMain = [&](CMainDialog& main) {
        // What a user does: open the window's menu with the mouse and pick its item.
        ChooseFirstMenuItemWhenShown(std::chrono::steady_clock::now() + std::chrono::seconds(10),
                                     menuShown);
        const QPoint inside(20, 20);
        QContextMenuEvent click(QContextMenuEvent::Mouse, inside, main.mapToGlobal(inside));
        QApplication::sendEvent(&main, &click);
        EXPECT_TRUE(menuShown);
        EXPECT_EQ(aboutBoxes, 1);
        main.OnSysCommand(0xF060); // another window command: no About box
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
    EXPECT_EQ(aboutBoxes, 1);
}

TEST(MainDialog, LoadingReadsTheSettingsFileOnceAndClosingReplacesItOnce) {
    MainWindowFixture f;
    WriteFile(f.settingsPath(), "[InitialConnect]\nPORT____=COM1\n");
    // The kernel reports every open of the file and every file moved into the folder; the
    // closes keep two opens in a row from merging into one event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        ::inotify_add_watch(watch, f.dir.path().c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_MOVED_TO),
        0);
    const auto count = [&](std::uint32_t mask) {
        int seen = 0;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & mask) != 0 && event->len > 0 &&
                    std::string(event->name) == "ZelmorMaintenance.ini") {
                    ++seen;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    };
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
    int opensAtStart = -1;
    f.onMain = [&](CMainDialog& main) {
        opensAtStart = count(IN_OPEN);
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
    // One read for the application's connection choice, one for all the main window's pages.
    EXPECT_EQ(opensAtStart, 2);
    EXPECT_EQ(count(IN_MOVED_TO), 1);
    ::close(watch);
    EXPECT_NE(ReadFile(f.settingsPath()).find("[MaintenanceDialog]"), std::string::npos);
}

TEST(MainDialog, FirmwarePathWithALineBreakAddsNoLineToTheSettingsFile) {
    PtyPair pty;
    MainWindowFixture f;
    WriteFile(f.settingsPath(), "[PortDevices]\nCOM1=" + pty.SlavePath() + "\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        // A file name on Linux may hold a line feed.
        main.UploadPage()->SetItemText(1101, "/fw\n[InitialConnect]\nPORT____=LPT3");
        main.ClickItem(ui::IDCANCEL);
    };
    std::string trace;
    SetTraceSink([&trace](std::string_view text) { trace += text; });
    RunProgram(f);
    SetTraceSink({});
    EXPECT_EQ(LoadInitialConnect(f.settingsPath()).portName, "COM1");
    EXPECT_EQ(ReadFile(f.settingsPath()).find("LPT3"), std::string::npos);
    EXPECT_EQ(ReadFile(f.settingsPath()).find("UPL_PATH"), std::string::npos);
    EXPECT_NE(trace.find("UploadDialog: the image path could not be written"), std::string::npos)
        << trace;
}

TEST(MainDialog, SettingsThatCannotBeSavedAtCloseAreReportedWithPathAndCause) {
    MainWindowFixture f;
    // The settings file is a link into a folder that is gone (a removed mount, say).
    const std::string gone = f.dir.file("gone");
    std::filesystem::create_symlink(gone + "/ZelmorMaintenance.ini", f.settingsPath());
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
    f.onMain = [](CMainDialog& main) { main.ClickItem(ui::IDCANCEL); };
    std::string trace;
    SetTraceSink([&trace](std::string_view text) { trace += text; });
    testing::internal::CaptureStderr();
    RunProgram(f);
    const std::string errors = testing::internal::GetCapturedStderr();
    SetTraceSink({});
    for (const std::string& report : {errors, trace}) {
        EXPECT_NE(report.find("settings were not saved"), std::string::npos) << report;
        EXPECT_NE(report.find(gone), std::string::npos) << report;
        EXPECT_NE(report.find("No such file or directory"), std::string::npos) << report;
    }
    // Seen in the window as well, after the cancelled connection's message.
    ASSERT_EQ(f.messages.size(), 2) << f.messages.join(" | ").toStdString();
    const QString& shown = f.messages.back();
    EXPECT_TRUE(shown.startsWith("設定を保存できませんでした\n" +
                                 QString::fromStdString(f.settingsPath()) + "\n"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(gone))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("No such file or directory")) << shown.toStdString();
}

} // namespace
} // namespace zelmor
