// The fault matrix through the main window, offscreen, against the virtual printer: each fault
// of a printer or its line ends with the window's message box, leaves the settings model and the
// printer's stored image as they should be, and the next operation after a reconnection works.
// A connection that fails names its cause in the box's detail.

#include "app/MainDialog.h"
#include "app/MaintenanceApp.h"
#include "customize/SettingNumbers.h"
#include "link/Link.h"
#include "link/LinkMessages.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/ui/UserMessage.h"
#include "sim/SettingsStore.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/HoldingProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimProcess.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <map>
#include <optional>
#include <ostream>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelmor {
namespace {

using namespace std::chrono_literals;
using link::LinkState;
using test::MainWindowFixture;
using test::ReadFile;
using test::WriteFile;

// Control ids and texts, restated so that a change to them shows.
constexpr int kTabs = 1000, kSetup = 1001, kPathEdit = 1101, kSendStop = 1103;
constexpr int kTransferButtons[] = {2001, 2002, 2003};
const QString kReceiveFinished = QStringLiteral("受信が終了しました\n");
const QString kReceiveError = QStringLiteral("受信エラーがありました");
const QString kSendFinished = QStringLiteral("送信が終了しました\n");
const QString kSendStopped = QStringLiteral("送信が中断しました\n");
const QString kLinkFailed = QStringLiteral("受信要求ができませんでした");
const QString kBrokenLine = QStringLiteral("\n回線が切れました（接続設定で接続し直してください）");

// What a Receive that did not bring every offered setting adds to its message.
QString ReceivedOf(int count) {
    return QStringLiteral("\n214 件中 %1 件の設定を受信しました。ほかは「未受信」と表示し、"
                          "送信も保存もしません")
        .arg(count);
}

constexpr const char* kPrinterState = "016,00003\n281,00012\n";
constexpr const char* kOldImage = "the image of an earlier load";

enum class Job { Receive, Load };

// What the settings model holds after the faulty receive.
enum class Model {
    Unchanged,       // nothing arrived: every value, the operator's edit included, as it was
    FirstLinesTaken, // the lines that arrived are stored, every other value is as it was
    Whole,           // every value the printer holds
};

// How the operator ends a load that the printer does not end.
enum class Operator {
    Waits,
    StopsWhileWaitingForTheFirstNak,
    StopsDuringTheNakStorm,
};

struct WindowCase {
    const char* name;
    Job job;
    std::vector<std::string> printer; // the printer's fault switches
    QString message;                  // the message box; a load's path follows Finished or
                                      // Stopped when `withPath`
    bool withPath = false;
    QString cause{}; // the line after the message (and its path) that says why
    // The cause counts the printer's refusals (how many depends on when the operator stops).
    bool countsRefusals = false;
    Model model = Model::Unchanged;
    Operator hands = Operator::Waits;
    std::size_t linesTaken = 0;  // with FirstLinesTaken
    bool againRightAway = false; // the same operation at once on the same printer
};

// Test names show the case's name rather than its bytes.
[[maybe_unused]] void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

std::string ImageBytes() {
    std::string image(2 * 128 + 30, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 11 + 1) & 0xFF);
    }
    return image;
}

std::string Padded(std::string image) {
    image.resize((image.size() + 127) / 128 * 128, '\xAA');
    return image;
}

std::size_t Occurrences(const std::string& whole, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = whole.find(text); at != std::string::npos;
         at = whole.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

using Values = std::map<int, std::int32_t>;

Values ModelValues(CMainDialog& main) {
    Values values;
    for (const int number : kSettingNumbers) {
        const SettingValue* record = main.MaintenancePage()->model().Find(number);
        values[number] = record != nullptr ? record->value : -1;
    }
    return values;
}

class FaultMatrixWindow : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        // The operator lets a Receive replace the page's values.
        f.answer = [](const QString&, ui::MessageButtons buttons) {
            return buttons == ui::MessageButtons::YesNoDefaultNo ? ui::IDYES : ui::IDOK;
        };
        WriteFile(StatePath(), kPrinterState);
        WriteFile(Stored(), kOldImage);
        WriteFile(ImagePath(), ImageBytes());
        WriteFile(f.settingsPath(), "[PortDevices]\nCOM1=" + Device() +
                                        "\n[InitialConnect]\nPORT____=COM1\nBAUDRATE=19200\n"
                                        "PARITYBT=3\nSTOP_BIT=1\nDATALENG=8\nCOM_____=COM1\n");
    }

    // Runs the program connected to the printer, the operator's actions in `body`.
    void RunWindow(const std::function<void(CMainDialog&)>& body) {
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
        // The connection after a fault.
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
        bool ran = false;
        f.onMain = [&](CMainDialog& main) {
            ran = true;
            ASSERT_NE(main.Link(), nullptr);
            body(main);
            main.ClickItem(ui::IDCANCEL);
        };
        CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_TRUE(ran);
        f.connectActions.clear();
    }

    std::string StatePath() const { return f.dir.file("printer.state"); }
    std::string Stored() const { return f.dir.file("stored.bin"); }
    std::string ImagePath() const { return f.dir.file("image.bin"); }
    std::string Device() const { return f.dir.file("printer-device"); }
    std::string LogPath() const { return f.dir.file("printer.log"); }

    // A printer with `switches` on the device that the settings file names.
    void StartPrinter(std::vector<std::string> switches) {
        printer.reset();
        switches.insert(switches.end(),
                        {"--state", StatePath(), "--firmware-out", Stored(), "--link", Device()});
        printer.emplace(ZELMOR_PRINTER_SIM, switches, LogPath());
        ASSERT_FALSE(printer->DevicePath().empty());
    }

    bool WaitForMessages(qsizetype count, std::chrono::milliseconds limit = 30s) {
        return QTest::qWaitFor([&] { return f.messages.size() >= count; },
                               static_cast<int>(limit.count()));
    }

    static bool ControlsEnabled(CMainDialog& main) {
        bool all = main.IsItemEnabled(kTabs) && main.IsItemEnabled(kSetup);
        for (const int id : kTransferButtons) {
            all = all && main.MaintenancePage()->IsItemEnabled(id);
        }
        return all && main.UploadPage()->IsItemEnabled(kSendStop) &&
               main.UploadPage()->ItemText(kSendStop) == QStringLiteral("送信");
    }

    // Puts a value into every setting that the printer does not hold, so that a receive has to
    // bring every value for the model to match the printer.
    void Scramble(CMainDialog& main) const {
        for (const auto& [number, value] : printerValues) {
            if (SettingValue* record = main.MaintenancePage()->model().Find(number)) {
                record->value = value + 1;
            }
        }
    }

    // One operation as the operator does it; the message box it ended with.
    QString Operate(CMainDialog& main, Job job, Operator hands = Operator::Waits,
                    bool scramble = true) {
        qsizetype before = f.messages.size();
        if (job == Job::Receive && scramble && !printerValues.empty()) {
            Scramble(main);
        }
        if (job == Job::Receive) {
            ui::PostUserMessage(&main, link::WM_SETTINGS_RECEIVE);
            QCoreApplication::sendPostedEvents(&main);
            // The question before the page's edits are replaced is not how the operation ends.
            if (!f.buttons.empty() && f.buttons.back() == ui::MessageButtons::YesNoDefaultNo) {
                before = f.messages.size();
            }
        } else {
            main.UploadPage()->itemAs<QLineEdit>(kPathEdit)->setText(
                QString::fromStdString(ImagePath()));
            main.UploadPage()->ClickItem(kSendStop);
        }
        switch (hands) {
        case Operator::Waits:
            break;
        case Operator::StopsWhileWaitingForTheFirstNak:
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return main.Link()->GetState() == LinkState::FirmwareListen; }, 5000));
            main.UploadPage()->ClickItem(kSendStop);
            break;
        case Operator::StopsDuringTheNakStorm:
            // The window sends the refused block again for as long as the printer refuses it.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Occurrences(ReadFile(LogPath()), "every try refused") >= 15; }, 20000))
                << ReadFile(LogPath());
            main.UploadPage()->ClickItem(kSendStop);
            break;
        }
        if (!WaitForMessages(before + 1)) {
            return QStringLiteral("(no message)");
        }
        return f.messages.last();
    }

    // The operation went through: the model holds the printer's values, or the printer the
    // image.
    void ExpectDone(CMainDialog& main, Job job, const QString& message) {
        if (job == Job::Receive) {
            EXPECT_EQ(message, kReceiveFinished);
            const Values values = ModelValues(main);
            EXPECT_EQ(values.at(281), 12);
            EXPECT_EQ(values, printerValues) << "another receive gave other values";
            return;
        }
        EXPECT_EQ(message, kSendFinished + QString::fromStdString(ImagePath()));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return ReadFile(Stored()) == Padded(ImageBytes()); }, 10000))
            << "the printer stored " << ReadFile(Stored()).size() << " bytes";
    }

    MainWindowFixture f;
    std::optional<test::SimProcess> printer;
    // The settings model after a whole receive from the healthy printer; the same for every
    // case, so taken once.
    static inline Values printerValues;
};

TEST_P(FaultMatrixWindow, EndsWithTheWindowsMessageLosesNothingAndTheNextOperationWorks) {
    const WindowCase& c = GetParam();
    // What a whole receive from this printer gives, from a first run of the window.
    if (printerValues.empty()) {
        StartPrinter({});
        RunWindow([&](CMainDialog& main) {
            ASSERT_EQ(Operate(main, Job::Receive), kReceiveFinished);
            printerValues = ModelValues(main);
        });
        f.messages.clear();
    }
    ASSERT_EQ(printerValues.at(281), 12);

    StartPrinter(c.printer);
    RunWindow([&](CMainDialog& main) {
        // Values that no receive has replaced yet, an edit of the operator's among them.
        Scramble(main);
        main.MaintenancePage()->model().Find(281)->value = 77;
        const Values before = ModelValues(main);

        const auto started = std::chrono::steady_clock::now();
        const QString message = Operate(main, c.job, c.hands, false);
        std::printf("%s: %lld ms\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));
        const QString expected =
            (c.withPath ? c.message + QString::fromStdString(ImagePath()) : c.message) + c.cause;
        if (c.countsRefusals) {
            EXPECT_TRUE(message.startsWith(expected)) << message.toStdString();
            EXPECT_TRUE(QRegularExpression(" [1-9][0-9]* 回$").match(message).hasMatch())
                << message.toStdString();
        } else {
            EXPECT_EQ(message, expected) << message.toStdString();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return ControlsEnabled(main); }, 5000))
            << "the window did not return to idle";

        if (c.job == Job::Receive) {
            const Values after = ModelValues(main);
            switch (c.model) {
            case Model::Unchanged:
                EXPECT_EQ(after, before);
                break;
            case Model::FirstLinesTaken: {
                Values expected = before;
                const std::vector<std::string> lines = zelmor::sim::SettingsStore().AnswerLines();
                for (std::size_t n = 0; n < c.linesTaken; ++n) {
                    const int number = std::stoi(lines[n].substr(0, 3));
                    expected[number] = printerValues.at(number);
                }
                EXPECT_EQ(after, expected);
                EXPECT_EQ(after.at(281), 77) << "the operator's edit was not in what arrived";
                break;
            }
            case Model::Whole:
                EXPECT_EQ(after, printerValues);
                break;
            }
        } else if (message != kSendFinished + QString::fromStdString(ImagePath())) {
            EXPECT_EQ(ReadFile(Stored()), kOldImage) << "a failed load changed the stored image";
        } else {
            ExpectDone(main, c.job, message);
        }
        EXPECT_EQ(ReadFile(StatePath()), kPrinterState);

        if (c.againRightAway) {
            SCOPED_TRACE("again at once on the same printer");
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return main.Link()->GetState() == LinkState::Idle; }, 5000));
            ExpectDone(main, c.job, Operate(main, c.job));
        }

        // The next operation: a healthy printer on the same device, connected again.
        SCOPED_TRACE("the next operation");
        StartPrinter({});
        main.ClickItem(kSetup);
        ASSERT_NE(main.Link(), nullptr);
        ExpectDone(main, c.job, Operate(main, c.job));
    });
}

// Costs in time, each run: a silent printer 1 s for a receive (the link's answer time-out); a
// load the printer does not end lasts until the operator's Stop (no time-out in the window);
// every other case well under a second.
const WindowCase kCases[] = {
    {.name = "SilentReceive",
     .job = Job::Receive,
     .printer = {"--silent"},
     .message = kReceiveError,
     .cause = QStringLiteral("\nプリンタが応答しません") + ReceivedOf(0)},
    {.name = "SilentStartStoppedByTheOperator",
     .job = Job::Load,
     .printer = {"--silent"},
     .message = kSendStopped,
     .hands = Operator::StopsWhileWaitingForTheFirstNak},
    // 20 whole lines of the answer, then part of the 21st.
    {.name = "HangUpInTheAnswer",
     .job = Job::Receive,
     .printer = {"--hangup-after", "225"},
     .message = kReceiveError,
     .cause = kBrokenLine + ReceivedOf(20),
     .model = Model::FirstLinesTaken,
     .linesTaken = 20},
    // The first NAK and the ACK of the first block, then the line closes.
    {.name = "HangUpInTheLoad",
     .job = Job::Load,
     .printer = {"--hangup-after", "2"},
     .message = kLinkFailed,
     .cause = kBrokenLine},
    {.name = "NakStormStoppedByTheOperator",
     .job = Job::Load,
     .printer = {"--nak-all"},
     .message = kSendStopped,
     .cause = QStringLiteral("プリンタの拒否 "), // the stopped text ends its own line
     .countsRefusals = true,
     .hands = Operator::StopsDuringTheNakStorm},
    {.name = "CancelInTheLoad",
     .job = Job::Load,
     .printer = {"--cancel-block", "2"},
     .message = kSendStopped,
     .withPath = true,
     .cause = QStringLiteral("\nプリンタがロードを中止しました")},
    {.name = "StrayBytesInTheLoad",
     .job = Job::Load,
     .printer = {"--stray"},
     .message = kSendFinished,
     .withPath = true,
     .againRightAway = true},
    {.name = "StrayBytesAfterEachAnswer",
     .job = Job::Receive,
     .printer = {"--stray"},
     .message = kReceiveFinished,
     .model = Model::Whole,
     .againRightAway = true},
    {.name = "GarbageLineInTheAnswer",
     .job = Job::Receive,
     .printer = {"--garbage-line"},
     .message = kReceiveFinished,
     .model = Model::Whole,
     .againRightAway = true},
    {.name = "OverlongLineInTheAnswer",
     .job = Job::Receive,
     .printer = {"--long-line"},
     .message = kReceiveError,
     .cause = QStringLiteral("\nプリンタからの行が長すぎます") + ReceivedOf(0)},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace zelmor

namespace zelmor {
namespace {

// The window's thread opens devices as an ordinary user (nobody) would, while the rest of the
// test keeps root's rights to set the scene: file access checked as uid and gid 65534, and
// without the capability that lets root open a device another program holds exclusively.
// Both are per thread (setfsuid, capset), so no other thread of the process is touched.
class OrdinaryUserThread {
public:
    OrdinaryUserThread() {
        if (::geteuid() != 0) {
            return; // already an ordinary user
        }
        static_cast<void>(::setfsgid(65534));
        static_cast<void>(::setfsuid(65534));
        SetAdmin(false);
        m_active = true;
    }
    ~OrdinaryUserThread() {
        if (m_active) {
            SetAdmin(true);
            static_cast<void>(::setfsuid(0));
            static_cast<void>(::setfsgid(0));
        }
    }
    OrdinaryUserThread(const OrdinaryUserThread&) = delete;
    OrdinaryUserThread& operator=(const OrdinaryUserThread&) = delete;

private:
    static void SetAdmin(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        const std::uint32_t bit = 1u << (CAP_SYS_ADMIN % 32);
        data[CAP_SYS_ADMIN / 32].effective = on ? data[CAP_SYS_ADMIN / 32].effective | bit
                                                : data[CAP_SYS_ADMIN / 32].effective & ~bit;
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
    }

    bool m_active = false;
};

struct CauseCase {
    const char* name;
    int language;
    std::string port;
    QString detail; // "%1" is the device the port maps to
};

[[maybe_unused]] void PrintTo(const CauseCase& c, std::ostream* out) {
    *out << c.name;
}

class ConnectFailureWindow : public ::testing::TestWithParam<CauseCase> {};

// Faults 9 (busy) and 10 (permission denied) of the matrix, a missing device and the parallel
// port's two: the window keeps its message and gives the cause as the box's detail, in the
// settings file's language.
TEST_P(ConnectFailureWindow, TheMessageBoxGivesTheCauseInItsText) {
    const CauseCase& c = GetParam();
    MainWindowFixture f;
    test::PtyPair pty;
    std::string device = pty.SlavePath();
    const std::string name = c.name;
    if (name == "Busy") {
        // Another program holds the device exclusively, as a running program of ours would.
        ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
        ASSERT_EQ(::ioctl(pty.SlaveFd(), TIOCEXCL), 0);
    } else if (name == "PermissionDenied") {
        const group* dialout = ::getgrnam("dialout");
        ASSERT_NE(dialout, nullptr);
        ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    } else if (name == "OnlyRoot") {
        ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
    } else if (name == "NoDevice") {
        device = f.dir.file("unplugged-adapter");
    } else if (name == "ParallelNotClaimable") {
        // The simulated printer's library, which claims LPT1 only.
        // A copy, not a link: the ordinary user may not reach the build tree (a clone in a
        // folder of mode 0700).
        std::filesystem::copy_file(ZELMOR_WINIO_SIM, f.dir.path() / "libWinIo.so");
        ::chmod((f.dir.path() / "libWinIo.so").c_str(), 0755);
        device = "/dev/parport1";
    } else {
        device = "/dev/parport0"; // no library in the program's folder
    }
    // The connection dialog's lists start on the port of the case.
    const bool parallel = c.port.starts_with("LPT");
    const std::string serialName = parallel ? "COM1" : c.port;
    const std::string parallelName = parallel ? c.port : "LPT1";
    // The ordinary user reads the settings file and the program's folder.
    ::chmod(f.dir.path().c_str(), 0755);
    WriteFile(f.settingsPath(), "[PortDevices]\nCOM2=" + device + "\nLPT2=" + device +
                                    "\n[InitialConnect]\nLanguage=" + std::to_string(c.language) +
                                    "\nPORT____=" + c.port +
                                    "\nBAUDRATE=19200\nPARITYBT=3\nSTOP_BIT=1\nDATALENG=8\n"
                                    "COM_____=" +
                                    serialName + "\nLPT_____=" + parallelName + "\n");
    ::chmod(f.settingsPath().c_str(), 0644);

    std::optional<OrdinaryUserThread> ordinary;
    f.connectActions.push_back([&](CConnectDialog& dialog) {
        ordinary.emplace();
        dialog.ClickItem(ui::IDOK);
    });
    f.answer = [&](const QString&, ui::MessageButtons) {
        ordinary.reset();
        return ui::IDOK;
    };
    bool ran = false;
    f.onMain = [&](CMainDialog& main) {
        ran = true;
        EXPECT_EQ(main.Link(), nullptr);
        main.ClickItem(ui::IDCANCEL);
    };
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(ran);
    ASSERT_EQ(f.messages.size(), 1);
    // The cause stands in the box's own text, not hidden behind its details.
    const QString expected = (c.language == 0 ? QStringLiteral("通信できませんでした\n")
                                              : QStringLiteral("Can't Connect To Maintenance\n")) +
                             c.detail.arg(QString::fromStdString(device));
    // The library's own words may follow the cause.
    EXPECT_TRUE(f.messages[0] == expected || f.messages[0].startsWith(expected + ": "))
        << f.messages[0].toStdString();
    EXPECT_EQ(f.icons[0], ui::MessageIcon::Critical);
}

const CauseCase kCauses[] = {
    {"Busy", 0, "COM2", "COM2 (%1): デバイスは他のプログラムが使用中です"},
    {"PermissionDenied", 0, "COM2",
     "COM2 (%1): アクセスが許可されていません（グループ dialout に参加してください）"},
    {"OnlyRoot", 1, "COM2", "COM2 (%1): permission denied (only root may open it)"},
    {"NoDevice", 1, "COM2", "COM2 (%1): no such device"},
    {"ParallelNotClaimable", 1, "LPT2", "LPT2 (%1): the parallel port cannot be claimed"},
    {"WinIoMissing", 0, "LPT1",
     "LPT1 (%1): パラレルポートのライブラリ libWinIo.so がないか、不完全です"},
};

// A program that reads the line without any lock (a terminal program, a modem prober) is named
// before the window connects, in both languages: it would take the printer's answers.
TEST(DeviceHolderWindow, AProgramThatHasTheDeviceOpenIsNamed) {
    const struct {
        int language;
        const char* text; // %1: the device, %2: the holder's process number
    } rows[] = {
        {1, "Can't Connect To Maintenance\nCOM1 (%1): device busy (open in sleep, process %2)"},
        {0, "通信できませんでした\nCOM1 (%1): "
            "デバイスは他のプログラムが使用中です（sleep（プロセス %2）が開いています）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        MainWindowFixture f;
        test::PtyPair pty;
        test::KeepFromChildren(pty);
        test::HoldingProcess other(pty.SlavePath());
        ASSERT_TRUE(other.Started());
        WriteFile(f.settingsPath(),
                  "[PortDevices]\nCOM1=" + pty.SlavePath() +
                      "\n[InitialConnect]\nLanguage=" + std::to_string(row.language) +
                      "\nPORT____=COM1\nPARITYBT=3\nCOM_____=COM1\n");
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
        f.onMain = [](CMainDialog& main) {
            EXPECT_EQ(main.Link(), nullptr);
            main.ClickItem(ui::IDCANCEL);
        };
        CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
        EXPECT_FALSE(app.InitInstance());
        ASSERT_EQ(f.messages.size(), 1);
        EXPECT_EQ(f.messages[0],
                  QString::fromUtf8(row.text).arg(QString::fromStdString(pty.SlavePath()),
                                                  QString::number(other.Pid())));
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, ConnectFailureWindow, ::testing::ValuesIn(kCauses),
                         [](const ::testing::TestParamInfo<CauseCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace zelmor
