// Firmware loads through the main window, end to end over pseudo-terminals: into the virtual
// printer, into a printer played by the test, and into lrzsz's rx.

#include "app/MaintenanceApp.h"
#include "link/Link.h"
#include "link/LinkMessages.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/trace/Trace.h"
#include "platform/ui/UserMessage.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimProcess.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <sys/wait.h>

namespace zelmor {
namespace {

using namespace std::chrono_literals;
using link::LinkState;
using test::MainWindowFixture;
using test::ReadFile;
using test::WriteFile;

// Control ids and wire bytes, restated so that a change to them shows.
constexpr int kTabs = 1000, kSetup = 1001, kPathEdit = 1101, kBrowse = 1102, kSendStop = 1103,
              kBar = 1104, kDone = 1105, kTotal = 1106, kCategoryList = 2000;
const std::string NAK = "\x15", ACK = "\x06", EOT = "\x04";

const QString kFinished = "送信が終了しました\n";
const QString kStopped = "送信が中断しました\n";
const QString kCannotOpen = "ファイルが開けませんでした\n";
const QString kImageEmpty = "イメージが空です\n";
const QString kLinkFailed = "受信要求ができませんでした";
const QString kCannotStart = "送信要求ができませんでした";

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// The image as the printer stores it: whole blocks, the last filled with 0xAA.
std::string Padded(const std::string& image) {
    std::string padded = image;
    padded.resize((image.size() + 127) / 128 * 128, '\xAA');
    return padded;
}

// Block `number` of `image` as it goes on the line.
std::string Block(const std::string& image, unsigned index) {
    const std::string data = Padded(image).substr((index - 1) * 128, 128);
    unsigned sum = 0;
    for (const char byte : data) {
        sum += static_cast<std::uint8_t>(byte);
    }
    const auto number = static_cast<char>(index & 0xFF);
    return std::string{'\x01', number, static_cast<char>(~number)} + data +
           static_cast<char>(sum & 0xFF);
}

// The program connected to COM1 = `device`, the operator's actions in `body`.
class FirmwareLoad : public ::testing::Test {
protected:
    void Run(const std::string& device, const std::function<void(CMainDialog&)>& body) {
        WriteFile(f.settingsPath(), "[PortDevices]\nCOM1=" + device +
                                        "\n[InitialConnect]\nPORT____=COM1\nBAUDRATE=19200\n"
                                        "PARITYBT=3\nSTOP_BIT=1\nDATALENG=8\nCOM_____=COM1\n"
                                        "Language=" +
                                        std::to_string(language) + "\n");
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
        bool ran = false;
        f.onMain = [&](CMainDialog& main) {
            ran = true;
            ASSERT_NE(main.Link(), nullptr) << "no connection to " << device;
            body(main);
            QTest::keyClick(&main, Qt::Key_Escape);
        };
        CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_TRUE(ran);
    }

    std::string Image(const std::string& name, const std::string& bytes) {
        const std::string path = f.dir.file(name);
        WriteFile(path, bytes);
        return path;
    }

    // The operator types the path and presses Send (or Stop).
    static void PressSend(CMainDialog& main, const std::string& path) {
        main.UploadPage()->itemAs<QLineEdit>(kPathEdit)->setText(QString::fromStdString(path));
        main.UploadPage()->ClickItem(kSendStop);
    }
    static void PressStop(CMainDialog& main) { main.UploadPage()->ClickItem(kSendStop); }

    bool WaitForMessages(int count, std::chrono::milliseconds limit = 60s) {
        return QTest::qWaitFor([&] { return f.messages.size() >= count; },
                               static_cast<int>(limit.count()));
    }
    static bool WaitForLink(CMainDialog& main, LinkState state,
                            std::chrono::milliseconds limit = 5s) {
        return QTest::qWaitFor([&] { return main.Link()->GetState() == state; },
                               static_cast<int>(limit.count()));
    }
    static bool WaitForFile(const std::string& path, const std::string& content) {
        return QTest::qWaitFor(
            [&] { return std::filesystem::exists(path) && ReadFile(path) == content; }, 10000);
    }

    // Idle after a load: the button offers Send again and the tabs and connection are free.
    static void ExpectIdle(CMainDialog& main) {
        EXPECT_TRUE(main.UploadPage()->IsItemEnabled(kBrowse));
        EXPECT_FALSE(main.UploadPage()->itemAs<QLineEdit>(kPathEdit)->isReadOnly());
        EXPECT_TRUE(main.MaintenancePage()->IsItemEnabled(kCategoryList));
        EXPECT_EQ(main.UploadPage()->ItemText(kSendStop), "送信");
        EXPECT_TRUE(main.UploadPage()->IsItemEnabled(kSendStop));
        EXPECT_FALSE(main.UploadPage()->isSending());
        EXPECT_TRUE(main.IsItemEnabled(kTabs));
        EXPECT_TRUE(main.IsItemEnabled(kSetup));
    }

    MainWindowFixture f;
    int language = 0;
};

TEST_F(FirmwareLoad, ImagesArriveInTheVirtualPrinterByteForByte) {
    const std::string received = f.dir.file("received.bin");
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--firmware-out", received});
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {
        {"one full block", 128},
        {"a second block of one byte and 127 pad bytes", 129},
        {"257 blocks: the numbers wrap", 256 * 128 + 1},
    };
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::filesystem::remove(received);
            f.messages.clear();
            const std::string image = RandomBytes(c.size, static_cast<unsigned>(c.size) + 7);
            const std::string path = Image("image.bin", image);
            ASSERT_TRUE(WaitForLink(main, LinkState::Idle)) << "the last load left the link";
            PressSend(main, path);
            ASSERT_TRUE(WaitForMessages(1)) << "the load did not end";
            EXPECT_EQ(f.messages, QStringList{kFinished + QString::fromStdString(path)});
            EXPECT_TRUE(WaitForFile(received, Padded(image)))
                << "the printer stored " << ReadFile(received).size() << " bytes";
            ExpectIdle(main);
            EXPECT_EQ(main.UploadPage()->ItemText(kDone).toStdString(),
                      std::string(9 - std::to_string(c.size).size(), ' ') + std::to_string(c.size) +
                          "/");
        }
    });
}

TEST_F(FirmwareLoad, ProgressMovesBlockByBlockToTheFileLength) {
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    const std::string path = Image("image.bin", RandomBytes(5 * 128 + 10, 3));
    std::vector<int> values;
    bool stopOffered = false;
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        auto* bar = main.UploadPage()->itemAs<QProgressBar>(kBar);
        // What an earlier load left on the bar; the new load starts it at 0.
        bar->setRange(0, 100);
        bar->setValue(100);
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            values.push_back(value);
            if (value == 0) {
                return; // shown before the page and the navigation switch over
            }
            stopOffered = stopOffered || main.UploadPage()->ItemText(kSendStop) == "停止";
            EXPECT_FALSE(main.IsItemEnabled(kTabs)) << "no page change during a load";
            EXPECT_FALSE(main.IsItemEnabled(kSetup)) << "no reconnection during a load";
        });
        PressSend(main, path);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages, QStringList{kFinished + QString::fromStdString(path)});
        EXPECT_EQ(main.UploadPage()->ItemText(kTotal), "      650");
        EXPECT_EQ(main.UploadPage()->ItemText(kDone), "      650/");
        ExpectIdle(main);
    });
    EXPECT_EQ(values, (std::vector<int>{0, 128, 256, 384, 512, 640, 650}));
    EXPECT_TRUE(stopOffered);
}

TEST_F(FirmwareLoad, ANakOfBlockFiveResendsTheSameFrame) {
    const std::string received = f.dir.file("received.bin");
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--firmware-out", received, "--nak-block", "5"});
    const std::string image = RandomBytes(8 * 128, 11);
    const std::string path = Image("image.bin", image);
    std::mutex traceLock;
    std::string trace;
    SetTraceSink([&](std::string_view text) {
        std::lock_guard lock(traceLock);
        trace += text;
    });
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages,
                  QStringList{kFinished + QString::fromStdString(path) + "\nプリンタの拒否 1 回"});
        EXPECT_TRUE(WaitForFile(received, Padded(image)));
    });
    SetTraceSink({});
    // The trace shows every frame written, each byte as two digits and a blank.
    const auto hex = [](const std::string& bytes) {
        std::string text;
        char digits[4];
        for (const char byte : bytes) {
            std::snprintf(digits, sizeof digits, "%02x ", static_cast<std::uint8_t>(byte));
            text += digits;
        }
        return text + "\n";
    };
    const auto count = [&](const std::string& frame) {
        std::size_t n = 0;
        for (std::size_t at = trace.find(hex(frame)); at != std::string::npos;
             at = trace.find(hex(frame), at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(Block(image, 5)), 2u) << "block 5 goes out twice, unchanged";
    EXPECT_EQ(count(Block(image, 4)), 1u);
    EXPECT_EQ(count(Block(image, 6)), 1u);
}

TEST_F(FirmwareLoad, ANakAfterEotSendsEotAgain) {
    test::PtyPair printer;
    const std::string image = "firmware";
    const std::string path = Image("image.bin", image);
    // The printer's side, played in its own thread while the window runs.
    auto script = std::async(std::launch::async, [&] {
        std::string seen = printer.Read(3, 10s);
        printer.Write(NAK);
        seen += printer.Read(132, 10s);
        printer.Write(ACK);
        seen += printer.Read(1, 10s);
        printer.Write(NAK);
        seen += printer.Read(1, 10s);
        printer.Write(ACK);
        return seen;
    });
    Run(printer.SlavePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages,
                  QStringList{kFinished + QString::fromStdString(path) + "\nプリンタの拒否 1 回"});
        EXPECT_EQ(f.icons, std::vector{ui::MessageIcon::Information});
        ExpectIdle(main);
    });
    ASSERT_EQ(script.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(script.get() == "1\r\n" + Block(image, 1) + EOT + EOT);
}

TEST_F(FirmwareLoad, StrayBytesBeforeTheFirstNakAndAfterBlocksAreSkipped) {
    const std::string received = f.dir.file("received.bin");
    // The printer sends bytes of no meaning before its first NAK and before every ACK.
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--firmware-out", received, "--stray"});
    const std::string image = RandomBytes(3 * 128 + 1, 13);
    const std::string path = Image("image.bin", image);
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(WaitForMessages(1, 20s)) << "a stray byte stalled the load";
        EXPECT_EQ(f.messages, QStringList{kFinished + QString::fromStdString(path)});
        EXPECT_TRUE(WaitForFile(received, Padded(image)));
    });
}

TEST_F(FirmwareLoad, CanEndsWithTheStoppedTextAndThePath) {
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--cancel-block", "3"});
    const std::string path = Image("image.bin", RandomBytes(6 * 128, 17));
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(WaitForMessages(1));
        // Not the user's Stop: the printer's cancel is named, with a warning.
        EXPECT_EQ(f.messages, QStringList{kStopped + QString::fromStdString(path) +
                                          "\nプリンタがロードを中止しました"});
        EXPECT_EQ(f.icons, std::vector{ui::MessageIcon::Warning});
        ExpectIdle(main);
        EXPECT_EQ(main.UploadPage()->ItemText(kDone), "      256/") << "two blocks accepted";
        EXPECT_TRUE(WaitForLink(main, LinkState::Idle));
    });
}

TEST_F(FirmwareLoad, AHangUpGivesTheLinkFailureTextOnce) {
    // Three stray bytes, then the line closes before the first NAK: the link keeps listening
    // for the first reply and reports the failed read at every pass until it is stopped.
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--stray", "--hangup-after", "3"});
    const std::string path = Image("image.bin", RandomBytes(1000, 19));
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(WaitForMessages(1));
        ASSERT_TRUE(WaitForLink(main, LinkState::Idle)) << "the link did not take the stop";
        QCoreApplication::sendPostedEvents(&main);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.messages, QStringList{kLinkFailed +
                                          "\n回線が切れました（接続設定で接続し直してください）"});
        EXPECT_EQ(f.icons, std::vector{ui::MessageIcon::Critical});
        ExpectIdle(main);
    });
}

TEST_F(FirmwareLoad, StopEndsTheLoadAndANewSendWorks) {
    test::PtyPair printer;
    const std::string image = RandomBytes(300, 23);
    const std::string path = Image("image.bin", image);
    std::atomic<bool> firstBlockRead{false};
    std::promise<void> stopped;
    auto script = std::async(std::launch::async, [&, stoppedSeen = stopped.get_future()] {
        std::string seen = printer.Read(3, 10s);
        printer.Write(NAK);
        seen += printer.Read(132, 10s);
        firstBlockRead = true;
        // The printer says nothing more until the operator has stopped and pressed Send again.
        if (stoppedSeen.wait_for(10s) != std::future_status::ready) {
            return seen;
        }
        seen += printer.Read(3, 10s);
        printer.Write(NAK);
        for (int block = 0; block < 3; ++block) {
            seen += printer.Read(132, 10s);
            printer.Write(ACK);
        }
        seen += printer.Read(1, 10s);
        printer.Write(ACK);
        return seen;
    });
    Run(printer.SlavePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return firstBlockRead.load(); }, 10000));
        PressStop(main);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages, QStringList{kStopped}) << "the user's stop names no file";
        ExpectIdle(main);
        ASSERT_TRUE(WaitForLink(main, LinkState::Idle));
        stopped.set_value();

        PressSend(main, path);
        ASSERT_TRUE(WaitForMessages(2));
        EXPECT_EQ(f.messages[1], kFinished + QString::fromStdString(path));
    });
    ASSERT_EQ(script.wait_for(20s), std::future_status::ready);
    const std::string start = "1\r\n";
    EXPECT_TRUE(script.get() == start + Block(image, 1) + start + Block(image, 1) +
                                    Block(image, 2) + Block(image, 3) + EOT);
}

TEST_F(FirmwareLoad, StopBeforeTheFirstNakFreesTheLink) {
    // A printer that is not in download mode never sends its NAK.
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--silent"});
    const std::string path = Image("image.bin", RandomBytes(1000, 29));
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(WaitForLink(main, LinkState::FirmwareListen));
        PressStop(main);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages, QStringList{kStopped});
        ASSERT_TRUE(WaitForLink(main, LinkState::Idle)) << "the link still waits for the NAK";

        PressSend(main, path);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return main.UploadPage()->ItemText(kSendStop) == "停止"; }, 5000));
        EXPECT_EQ(f.messages, QStringList{kStopped}) << "the new start was accepted";
        PressStop(main);
        ASSERT_TRUE(WaitForMessages(2));
    });
}

// An image that cannot be loaded never reaches the printer: not one that cannot be opened, not
// an empty one (no block of padding in its place), not a file whose size of 0 says nothing of
// its text. The page is idle at once, and the next press starts again.
TEST_F(FirmwareLoad, ARefusedStartReturnsThePageToIdleAtOnce) {
    const std::string log = f.dir.file("printer.log");
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {}, log);
    const std::string empty = Image("empty.bin", "");
    const struct {
        std::string path;
        QString text;
    } cases[] = {
        {f.dir.file("missing.bin"), kCannotOpen},
        {empty, kImageEmpty},
        {"/proc/cpuinfo", kCannotOpen},
    };
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            f.messages.clear();
            PressSend(main, c.path);
            ASSERT_TRUE(WaitForMessages(1));
            EXPECT_EQ(f.messages, QStringList{c.text + QString::fromStdString(c.path)});
            ExpectIdle(main);
            EXPECT_EQ(main.Link()->GetState(), LinkState::Idle);

            PressSend(main, c.path);
            ASSERT_TRUE(WaitForMessages(2));
            EXPECT_EQ(f.messages[1], c.text + QString::fromStdString(c.path));
        }
    });
    printer.Stop();
    EXPECT_EQ(ReadFile(log).find("<- "), std::string::npos) << ReadFile(log);
}

TEST_F(FirmwareLoad, AnEmptyImageIsNamedInEnglishToo) {
    language = 1;
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    const std::string empty = Image("empty.bin", "");
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        PressSend(main, empty);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages, QStringList{"The image is empty\n" + QString::fromStdString(empty)});
    });
}

TEST_F(FirmwareLoad, ASecondStartDuringALoadIsBusy) {
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--silent"});
    const std::string path = Image("image.bin", "data");
    Run(printer.DevicePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(WaitForLink(main, LinkState::FirmwareListen));
        // Another start reaches the window while the load runs.
        static const std::string other = "other.bin";
        ui::PostUserMessage(&main, link::WM_FW_START, 0, reinterpret_cast<std::intptr_t>(&other));
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages, QStringList{"通信中です"});
        EXPECT_EQ(main.UploadPage()->ItemText(kSendStop), "停止") << "the load goes on";
        EXPECT_FALSE(main.IsItemEnabled(kTabs));
        PressStop(main);
        ASSERT_TRUE(WaitForMessages(2));
        EXPECT_EQ(f.messages[1], kStopped);
    });
}

TEST_F(FirmwareLoad, LrzszRxReceivesTheImagePaddedWithAA) {
    const std::string rx = test::FindOnPath("rx");
    ASSERT_FALSE(rx.empty()) << "lrzsz's rx is not installed (apt-get install lrzsz)";
    test::PtyPair line;
    const std::string image = RandomBytes(40 * 128 + 77, 31);
    const std::string path = Image("image.bin", image);
    const std::string received = f.dir.file("rx-received.bin");
    // rx reads and writes the printer's side of the line; it wants blocking input.
    const int printerSide = line.MasterFd();
    ::fcntl(printerSide, F_SETFL, ::fcntl(printerSide, F_GETFL) & ~O_NONBLOCK);
    const int errors = ::open(f.dir.file("rx.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::optional<test::ChildProcess> receiver;
    Run(line.SlavePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        // The receiver starts once the start command is out: rx greets with its NAK at once,
        // and an idle link throws away what comes.
        ASSERT_TRUE(WaitForLink(main, LinkState::FirmwareListen));
        receiver.emplace(rx, std::vector<std::string>{"-X", "-U", "-vv", received}, printerSide,
                         printerSide, errors);
        ASSERT_TRUE(receiver->Started());
        // rx flushes its line (TCIOFLUSH) as it exits, which can discard its own last ACK before
        // the program has read it; the load then waits for that ACK and is ended by hand. What
        // rx stored is the measure here.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !f.messages.empty() ||
                       receiver->WaitFor(std::chrono::milliseconds(0)).has_value();
            },
            30000))
            << ReadFile(f.dir.file("rx.log"));
        if (f.messages.empty() && !WaitForMessages(1, 2s)) {
            PressStop(main);
            ASSERT_TRUE(WaitForMessages(1));
            EXPECT_EQ(f.messages, QStringList{kStopped});
        } else {
            EXPECT_EQ(f.messages, QStringList{kFinished + QString::fromStdString(path)});
        }
    });
    ::close(errors);
    ASSERT_TRUE(receiver.has_value());
    const std::optional<int> status = receiver->WaitFor(10s);
    ASSERT_TRUE(status.has_value()) << "rx did not finish";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ReadFile(f.dir.file("rx.log"));
    const std::string stored = ReadFile(received);
    EXPECT_EQ(stored.size(), Padded(image).size());
    EXPECT_TRUE(stored == Padded(image)) << "rx stored a different file";
}

// The texts of the two languages, restated.
struct LanguageTexts {
    int language;
    const char* refused2;
    const char* closeQuestion;
    const char* finished;   // the ending of a load with two refusals, after the path
    const char* refusedAll; // those two refusals, in that ending
};
constexpr LanguageTexts kLanguages[] = {
    {0, "拒否 2 回", "転送中です。中止して閉じますか？", "送信が終了しました\n",
     "プリンタの拒否 2 回"},
    {1, "Refused 2 times", "A transfer is running. Stop it and close?", "Finish Send Data\n",
     "the printer refused a block 2 times"},
};

class FirmwareLoadIn : public FirmwareLoad, public ::testing::WithParamInterface<LanguageTexts> {};

// The page's line that counts the printer's refusals of the current block.
QString RefusalLine(CMainDialog& main) {
    for (QLabel* label : main.UploadPage()->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty() &&
            label->text().contains(QRegularExpression("[0-9]")) &&
            label != main.UploadPage()->item(kDone) && label != main.UploadPage()->item(kTotal)) {
            return label->text();
        }
    }
    return {};
}

TEST_P(FirmwareLoadIn, TheRefusalsOfTheCurrentBlockShowUntilItIsAccepted) {
    language = GetParam().language;
    test::PtyPair printer;
    const std::string image = RandomBytes(2 * 128, 31);
    const std::string path = Image("image.bin", image);
    std::promise<void> countSeen;
    std::promise<void> acceptedSeen;
    std::atomic<int> refusalsSent{0};
    auto script = std::async(std::launch::async, [&, seen = countSeen.get_future(),
                                                  accepted = acceptedSeen.get_future()] {
        std::string got = printer.Read(3, 10s);
        printer.Write(NAK);
        got += printer.Read(132, 10s);
        for (int n = 0; n < 2; ++n) {
            printer.Write(NAK);
            got += printer.Read(132, 10s);
        }
        refusalsSent = 2;
        if (seen.wait_for(10s) != std::future_status::ready) {
            return got;
        }
        printer.Write(ACK);
        got += printer.Read(132, 10s);
        if (accepted.wait_for(10s) != std::future_status::ready) {
            return got;
        }
        printer.Write(ACK);
        got += printer.Read(1, 10s);
        printer.Write(ACK);
        return got;
    });
    QString afterAccepted = "not seen";
    Run(printer.SlavePath(), [&](CMainDialog& main) {
        EXPECT_TRUE(RefusalLine(main).isEmpty()) << "nothing refused yet";
        PressSend(main, path);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return refusalsSent == 2 && !RefusalLine(main).isEmpty(); }, 10000));
        // The second refusal arrives with the second resend: wait for its count.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return RefusalLine(main) == QString::fromUtf8(GetParam().refused2); }, 10000))
            << RefusalLine(main).toStdString();
        countSeen.set_value();
        // Block 1 accepted, block 2 on its way and not yet answered.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return main.UploadPage()->ItemText(kDone).trimmed() == "128/"; }, 10000));
        afterAccepted = RefusalLine(main);
        acceptedSeen.set_value();
        ASSERT_TRUE(WaitForMessages(1));
    });
    ASSERT_EQ(script.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(afterAccepted.isEmpty()) << "an accepted block clears the count";
    // The ending keeps the count the page showed while it ran.
    EXPECT_EQ(f.messages,
              QStringList{QString::fromUtf8(GetParam().finished) + QString::fromStdString(path) +
                          "\n" + QString::fromUtf8(GetParam().refusedAll)});
    EXPECT_TRUE(script.get() == "1\r\n" + Block(image, 1) + Block(image, 1) + Block(image, 1) +
                                    Block(image, 2) + EOT);
}

TEST_P(FirmwareLoadIn, ClosingDuringALoadAsksAndOnlyYesStopsAndCloses) {
    language = GetParam().language;
    test::PtyPair printer;
    const std::string path = Image("image.bin", RandomBytes(4 * 128, 37));
    std::atomic<bool> firstBlockRead{false};
    auto script = std::async(std::launch::async, [&] {
        std::string got = printer.Read(3, 10s);
        printer.Write(NAK);
        got += printer.Read(132, 10s);
        firstBlockRead = true;
        return got; // and the printer says nothing more
    });
    QStringList questions;
    f.answer = [&](const QString& text, ui::MessageButtons buttons) {
        questions << text;
        // Yes throws the load away: Enter must answer No.
        EXPECT_EQ(buttons, ui::MessageButtons::YesNoDefaultNo);
        return questions.size() == 1 ? ui::IDNO : ui::IDYES;
    };
    bool closedOnYes = false;
    Run(printer.SlavePath(), [&](CMainDialog& main) {
        PressSend(main, path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return firstBlockRead.load(); }, 10000));
        // The file being loaded stays on show, and nothing leaves the page or the connection.
        EXPECT_FALSE(main.UploadPage()->IsItemEnabled(kBrowse));
        EXPECT_TRUE(main.UploadPage()->itemAs<QLineEdit>(kPathEdit)->isReadOnly());
        EXPECT_FALSE(main.MaintenancePage()->IsItemEnabled(kCategoryList));
        EXPECT_FALSE(main.IsItemEnabled(kTabs));
        EXPECT_FALSE(main.IsItemEnabled(kSetup));
        QTest::keyClick(&main, Qt::Key_Escape);
        EXPECT_EQ(questions.size(), 1);
        EXPECT_TRUE(main.isVisible()) << "No keeps the window";
        EXPECT_TRUE(main.UploadPage()->isSending()) << "and the load";
        EXPECT_NE(main.Link(), nullptr);
        main.close(); // the close box
        EXPECT_EQ(questions.size(), 2);
        closedOnYes = !main.isVisible() && main.Link() == nullptr;
    });
    EXPECT_TRUE(closedOnYes);
    EXPECT_EQ(questions, QStringList(2, QString::fromUtf8(GetParam().closeQuestion)));
    EXPECT_EQ(f.messages, questions) << "no other message on the way out";
    ASSERT_EQ(script.wait_for(10s), std::future_status::ready);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FirmwareLoadIn, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) {
                             return info.param.language == 0 ? "Japanese" : "English";
                         });

} // namespace
} // namespace zelmor

namespace zelmor {
namespace {

// A printer that never answers keeps the load waiting without end; the page says for how long,
// and after the operator's Stop, until when the printer is still busy with the dropped load.
TEST_F(FirmwareLoad, ASilentPrinterIsShownWaitingAndAStopCountsDownToTheNextLoad) {
    test::PtyPair printer;
    const std::string path = Image("image.bin", RandomBytes(300, 41));
    std::vector<QString> countdown;
    Run(printer.SlavePath(), [&](CMainDialog& main) {
        CUploadDialog& page = *main.UploadPage();
        EXPECT_TRUE(page.WaitLine().isEmpty());
        PressSend(main, path); // the printer reads the start command and says nothing
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page.WaitLine().contains(QRegularExpression("^プリンタ無応答 [3-9] 秒$"));
            },
            10000))
            << page.WaitLine().toStdString();
        PressStop(main);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(f.messages, QStringList{kStopped});
        // Counts down from the printer's ten seconds, then the line is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (countdown.empty() || countdown.back() != page.WaitLine()) {
                    countdown.push_back(page.WaitLine());
                }
                return page.WaitLine().isEmpty();
            },
            15000));
    });
    ASSERT_GE(countdown.size(), 3u);
    EXPECT_EQ(countdown.front(), "プリンタが次のロードを受け付けるまで 10 秒");
    EXPECT_EQ(countdown[countdown.size() - 2], "プリンタが次のロードを受け付けるまで 1 秒");
    EXPECT_TRUE(countdown.back().isEmpty());
}

} // namespace
} // namespace zelmor
