// The program driven as a person drives it: real pointer and key events from the X server's test
// extension (xdotool), on a real X server with a window manager, through the program's own modal
// loops and message boxes. Run under tests/support/with-x-server; offscreen it fails, since it
// proves nothing there.
//
// The test's own thread runs the program; a driver thread plays the person. It reads where the
// controls are and what the windows show through calls queued to the program's thread, and it
// waits for every effect with a deadline.
#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "app/MaintenanceApp.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/ui/Controls.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace zelmor {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::WriteFile;

// Control ids and texts, restated so that a change to them shows.
constexpr int kOk = 1, kTabs = 1000;
constexpr int kCategories = 2000, kSend = 2001, kReceive = 2002, kWrite = 2003;
constexpr int kFirstSwitch = 4400, kFirstList = 4300, kFirstField = 4100;
constexpr int kPath = 1101, kBrowse = 1102, kSendStop = 1103;
constexpr int kInterfaceCategory = 1, kPageLayoutCategory = 5;
constexpr int kListSetting = 6, kFieldSetting = 281; // first list and first field of each
const QString kReceiveFinished = QStringLiteral("受信が終了しました\n");
const QString kSendFinished = QStringLiteral("送信が終了しました\n");

// Runs `task` on the program's thread and hands back its result.
template <typename T>
T OnGui(const std::function<T()>& task) {
    T result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = task(); }, Qt::BlockingQueuedConnection);
    return result;
}

// The visible top-level window of type T, or null.
template <typename T>
T* Shown() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(top); window != nullptr && window->isVisible() &&
                                                  window->windowHandle() != nullptr &&
                                                  window->windowHandle()->isExposed()) {
            return window;
        }
    }
    return nullptr;
}

// On the program's thread: `read` of the shown main window, or T{} while none is shown (a step
// before failed, and the person's failures are then reported instead of a crash).
template <typename T, typename Read>
T InMain(Read read) {
    CMainDialog* main = Shown<CMainDialog>();
    return main == nullptr ? T{} : read(*main);
}

// The same from the person's thread.
template <typename T, typename Read>
T FromMain(Read read) {
    return OnGui<T>([&] { return InMain<T>(read); });
}

// The person at the keyboard. Every step either happens or records why not; after the first
// failure the person only closes whatever is open, so that the program ends.
class Person {
public:
    std::vector<std::string> failures;
    [[nodiscard]] bool ok() const { return failures.empty(); }

    // Waits until `condition` (read on the program's thread) holds.
    bool WaitFor(const std::string& what, const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = 15s) {
        if (!ok()) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!OnGui<bool>(condition)) {
            if (std::chrono::steady_clock::now() > deadline) {
                // A message the program shows instead usually says why.
                const QString message = OnGui<QString>(
                    [] { return Shown<QMessageBox>() ? Shown<QMessageBox>()->text() : ""; });
                failures.push_back("waited in vain for " + what +
                                   (message.isEmpty() ? "" : "; shown: " + message.toStdString()));
                return false;
            }
            std::this_thread::sleep_for(20ms); // the poll interval of a deadline wait
        }
        return true;
    }

    // Moves the pointer to a point on the screen and clicks there.
    void ClickAt(const std::string& what, std::optional<QPoint> at) {
        if (!ok()) {
            return;
        }
        if (!at) {
            failures.push_back("cannot find " + what);
            return;
        }
        Xdotool({"mousemove", std::to_string(at->x()), std::to_string(at->y()), "click", "1"},
                what);
    }

    void Keys(const std::vector<std::string>& keys, const std::string& what) {
        std::vector<std::string> args{"key", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        Xdotool(args, what);
    }
    void Type(const std::string& text, const std::string& what) {
        Xdotool({"type", "--delay", "30", text}, what);
    }

private:
    void Xdotool(std::vector<std::string> args, const std::string& what) {
        if (!ok()) {
            return;
        }
        test::ChildProcess tool("/usr/bin/xdotool", args, -1, -1, -1);
        const std::optional<int> status = tool.WaitFor(10s);
        if (status != 0) {
            failures.push_back("xdotool failed for " + what);
        }
    }
};

// Global centre of a control of the shown window or page.
template <typename Window>
std::function<std::optional<QPoint>()> CentreOf(std::function<QWidget*(Window&)> find) {
    return [find]() -> std::optional<QPoint> {
        Window* window = Shown<Window>();
        QWidget* control = window == nullptr ? nullptr : find(*window);
        if (control == nullptr || !control->isVisible() || !control->isEnabled()) {
            return std::nullopt;
        }
        return control->mapToGlobal(control->rect().center());
    };
}

std::optional<QPoint> MainItemCentre(const std::function<QWidget*(CMainDialog&)>& find) {
    return OnGui<std::optional<QPoint>>(CentreOf<CMainDialog>(find));
}

std::optional<QPoint> TabCentre(int index) {
    return OnGui<std::optional<QPoint>>([index]() -> std::optional<QPoint> {
        CMainDialog* main = Shown<CMainDialog>();
        if (main == nullptr) {
            return std::nullopt;
        }
        auto* bar = main->itemAs<ui::TabControl>(kTabs)->findChild<QTabBar*>();
        return bar->mapToGlobal(bar->tabRect(index).center());
    });
}

// The value of a setting as the page would send it.
int WireValue(int setting) {
    return FromMain<int>([setting](CMainDialog& main) {
        std::int32_t wire = -1;
        static_cast<void>(main.MaintenancePage()->GetSetting(setting, wire));
        return static_cast<int>(wire);
    });
}

// Clicks the OK button of the message box showing `text` and waits for it to close.
void Acknowledge(Person& person, const QString& text) {
    const std::string what = "the message \"" + text.trimmed().toStdString() + "\"";
    person.WaitFor(what, [] { return Shown<QMessageBox>() != nullptr; });
    const QString shown =
        OnGui<QString>([] { return Shown<QMessageBox>() ? Shown<QMessageBox>()->text() : ""; });
    if (person.ok() && shown != text) {
        person.failures.push_back(what + " expected, \"" + shown.toStdString() + "\" shown");
    }
    person.ClickAt("the message's OK",
                   OnGui<std::optional<QPoint>>(CentreOf<QMessageBox>(
                       [](QMessageBox& box) { return box.button(QMessageBox::Ok); })));
    person.WaitFor(what + " closing", [] { return Shown<QMessageBox>() == nullptr; });
}

// Opens a drop-down list with the pointer and clicks row `row` in the list that pops up.
void ChooseRow(Person& person, const std::string& what,
               const std::function<QComboBox*(CMainDialog&)>& find, int row) {
    person.ClickAt(what, MainItemCentre(find));
    person.WaitFor(what + " opening", [&] {
        CMainDialog* main = Shown<CMainDialog>();
        return main != nullptr && find(*main)->view()->isVisible();
    });
    person.ClickAt(what + " row " + std::to_string(row),
                   FromMain<std::optional<QPoint>>([&](CMainDialog& main) -> std::optional<QPoint> {
                       QComboBox* list = find(main);
                       const QModelIndex index = list->model()->index(row, 0);
                       QAbstractItemView* view = list->view();
                       view->scrollTo(index);
                       return view->viewport()->mapToGlobal(view->visualRect(index).center());
                   }));
    person.WaitFor(what + " closing on row " + std::to_string(row), [&] {
        CMainDialog* main = Shown<CMainDialog>();
        return main != nullptr && !find(*main)->view()->isVisible() &&
               find(*main)->currentIndex() == row;
    });
}

std::map<int, int> ReadState(const std::string& path) {
    std::map<int, int> values;
    std::istringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        int number = 0;
        int value = 0;
        if (std::sscanf(line.c_str(), "%d,%d", &number, &value) == 2) {
            values[number] = value;
        }
    }
    return values;
}

TEST(RealInput, ATechnicianUsesEveryJobWithMouseAndKeyboard) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "this test needs a real X server: run it under tests/support/with-x-server";

    test::TempDir dir;
    const std::string state = dir.file("printer-state.txt");
    const std::string stored = dir.file("printer-firmware.bin");
    const std::string image = dir.file("image.bin");
    std::string bytes(4096, '\0');
    std::mt19937 random(20);
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    WriteFile(image, bytes);

    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--state", state, "--firmware-out", stored});
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(dir.file("ZelmorMaintenance.ini"),
              "[PortDevices]\nCOM1=" + printer.DevicePath() +
                  "\n[InitialConnect]\nPORT____=COM1\nPARITYBT=3\nCOM_____=COM1\n");

    std::atomic<bool> programEnded{false};
    Person person;
    int switchBefore = -1, switchAfter = -1, listBefore = -1, listAfter = -1, listRow = -1;
    int typed = -1, typedWire = -1, keptAfterEnter = -1, questionIcon = -1;
    int questionDefault = -1;
    bool frozenDuringLoad = false, freeAfterLoad = false;

    // Posted calls end with the run (see RunWithPerson).
    QObject runScope;
    std::thread driver([&] {
        // Connection dialog: the stored choice is COM1; OK connects.
        person.WaitFor("the connection dialog", [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->windowHandle() && top->windowHandle()->isExposed() &&
                    qobject_cast<ui::DialogBase*>(top) && !qobject_cast<CMainDialog*>(top)) {
                    return true;
                }
            }
            return false;
        });
        person.ClickAt("the connection dialog's OK",
                       OnGui<std::optional<QPoint>>([]() -> std::optional<QPoint> {
                           for (QWidget* top : QApplication::topLevelWidgets()) {
                               auto* dialog = qobject_cast<ui::DialogBase*>(top);
                               if (dialog && dialog->isVisible() &&
                                   !qobject_cast<CMainDialog*>(top)) {
                                   QWidget* ok = dialog->item(kOk);
                                   return ok->mapToGlobal(ok->rect().center());
                               }
                           }
                           return std::nullopt;
                       }));
        person.WaitFor("the main window, connected", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->Link() != nullptr;
        });

        // Customization: the tab, then Receive.
        person.ClickAt("the customization tab", TabCentre(1));
        person.WaitFor("the customization page", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->MaintenancePage()->isVisible();
        });
        person.ClickAt("Receive", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kReceive);
                       }));
        Acknowledge(person, kReceiveFinished);

        // A memory-switch bit: switch 1, position 8.
        switchBefore = WireValue(1);
        person.ClickAt("memory switch 1 bit 8", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kFirstSwitch);
                       }));
        person.WaitFor("the switch to change", [&] {
            return InMain<bool>([&](CMainDialog& main) {
                return main.MaintenancePage()->model().Find(1)->value != switchBefore;
            });
        });
        switchAfter = WireValue(1);

        // An option from a list, chosen with the mouse: the interface category's first list.
        const auto categories = [](CMainDialog& main) {
            return main.MaintenancePage()->itemAs<QComboBox>(kCategories);
        };
        ChooseRow(person, "the category list", categories, kInterfaceCategory);
        const auto firstList = [](CMainDialog& main) {
            return main.MaintenancePage()->itemAs<QComboBox>(kFirstList);
        };
        listRow = OnGui<int>([&] {
            QComboBox* list = firstList(*Shown<CMainDialog>());
            return list->currentIndex() == 0 ? 1 : 0;
        });
        listBefore = WireValue(kListSetting);
        ChooseRow(person, "the first list", firstList, listRow);
        listAfter = WireValue(kListSetting);

        // A number typed into a field: the page layout's first field, all of it replaced.
        ChooseRow(person, "the category list", categories, kPageLayoutCategory);
        typed = FromMain<int>([&](CMainDialog& main) {
            const CMaintenanceDialog* page = main.MaintenancePage();
            const auto limits = page->limits().Find(kFieldSetting);
            const int now = page->model().Find(kFieldSetting)->value;
            return now == limits->lower ? limits->lower + 1 : limits->lower;
        });
        person.ClickAt("the first numeric field", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kFirstField);
                       }));
        person.Keys({"ctrl+a"}, "select all in the field");
        person.Type(std::to_string(typed), "the number");
        person.WaitFor("the typed number", [&] {
            return InMain<bool>([&](CMainDialog& main) {
                return main.MaintenancePage()->model().Find(kFieldSetting)->value == typed;
            });
        });

        // Receive would replace the typed number: the question comes first, and Enter keeps it.
        person.ClickAt("Receive over the typed number", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kReceive);
                       }));
        person.WaitFor("the question before a Receive",
                       [] { return Shown<QMessageBox>() != nullptr; });
        questionDefault = OnGui<int>([] {
            QMessageBox* box = Shown<QMessageBox>();
            QPushButton* button = box != nullptr ? box->defaultButton() : nullptr;
            return button == nullptr ? -1 : static_cast<int>(box->standardButton(button));
        });
        questionIcon = OnGui<int>([] {
            QMessageBox* box = Shown<QMessageBox>();
            return box != nullptr ? static_cast<int>(box->icon()) : -1;
        });
        person.Keys({"Return"}, "Enter on the question");
        person.WaitFor("the question closing", [] { return Shown<QMessageBox>() == nullptr; });
        keptAfterEnter = FromMain<int>([](CMainDialog& main) {
            return main.MaintenancePage()->model().Find(kFieldSetting)->value;
        });

        typedWire = WireValue(kFieldSetting);
        person.ClickAt("Send", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kSend);
                       }));
        Acknowledge(person, kSendFinished);
        person.ClickAt("Memory Write", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kWrite);
                       }));
        Acknowledge(person, kSendFinished);
        // The focus is back on Memory Write: Enter presses it again.
        person.WaitFor("the focus on Memory Write", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->focusWidget() == main->MaintenancePage()->item(kWrite);
        });
        person.Keys({"Return"}, "Enter on the focused Memory Write");
        Acknowledge(person, kSendFinished);

        // Firmware: the tab, the path typed into its field, Send, and the end.
        person.ClickAt("the firmware tab", TabCentre(0));
        person.WaitFor("the firmware page", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->UploadPage()->isVisible();
        });
        person.ClickAt("the path field", MainItemCentre([](CMainDialog& main) {
                           return main.UploadPage()->item(kPath);
                       }));
        person.Keys({"ctrl+a", "BackSpace"}, "clear the path");
        person.Type(image, "the image's path");
        person.WaitFor("the typed path", [&] {
            return InMain<bool>([&](CMainDialog& main) {
                return main.UploadPage()->itemAs<QLineEdit>(kPath)->text() ==
                       QString::fromStdString(image);
            });
        });
        person.ClickAt("Send", MainItemCentre([](CMainDialog& main) {
                           return main.UploadPage()->item(kSendStop);
                       }));
        // Until its ending has been read, the load keeps its file and the category on show.
        person.WaitFor("the load's ending", [] { return Shown<QMessageBox>() != nullptr; });
        frozenDuringLoad = OnGui<bool>([] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && !main->UploadPage()->IsItemEnabled(kBrowse) &&
                   !main->MaintenancePage()->IsItemEnabled(kCategories) &&
                   !main->IsItemEnabled(kTabs);
        });
        Acknowledge(person, kSendFinished + QString::fromStdString(image));
        freeAfterLoad = OnGui<bool>([] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->UploadPage()->IsItemEnabled(kBrowse) &&
                   main->MaintenancePage()->IsItemEnabled(kCategories);
        });

        person.Keys({"Escape"}, "close the window");
        // Whatever went wrong, the program must end: close what is open until it has.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!programEnded && std::chrono::steady_clock::now() < deadline) {
            if (!person.ok()) {
                QMetaObject::invokeMethod(&runScope, [] {
                    for (QWidget* top : QApplication::topLevelWidgets()) {
                        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                            box->done(QMessageBox::No);
                        } else if (auto* dialog = qobject_cast<QDialog*>(top);
                                   dialog && dialog->isVisible()) {
                            dialog->reject();
                        }
                    }
                });
            }
            std::this_thread::sleep_for(50ms);
        }
    });

    CMaintenanceApp app(dir.path().string(), [](const comm::PortDevices& devices) {
        return std::make_unique<comm::TermiosDriver>(devices);
    });
    EXPECT_FALSE(app.InitInstance());
    programEnded = true;
    driver.join();
    for (const std::string& failure : person.failures) {
        ADD_FAILURE() << failure;
    }
    ASSERT_TRUE(person.ok());

    const std::map<int, int> printerState = ReadState(state);
    EXPECT_NE(switchAfter, switchBefore);
    EXPECT_EQ(switchAfter ^ switchBefore, 0x80) << "bit 8 of memory switch 1";
    EXPECT_EQ(printerState.at(1), switchAfter);
    EXPECT_NE(listAfter, listBefore);
    EXPECT_EQ(printerState.at(kListSetting), listAfter);
    EXPECT_EQ(printerState.at(kFieldSetting), typedWire);
    // Enter on the question before a Receive kept the unsent edit: its default is No.
    EXPECT_EQ(questionDefault, static_cast<int>(QMessageBox::No));
    EXPECT_EQ(questionIcon, static_cast<int>(QMessageBox::Warning));
    EXPECT_EQ(keptAfterEnter, typed);
    EXPECT_TRUE(frozenDuringLoad) << "Browse, the category list and the tabs are off in a load";
    EXPECT_TRUE(freeAfterLoad);
    EXPECT_EQ(ReadFile(stored), bytes);
}

// The printer's line settings are not known: Search in the connection dialog finds them, OK
// connects there and Receive gets the printer's settings.
TEST(RealInput, ATechnicianSearchesThePrinterThenReceives) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "this test needs a real X server: run it under tests/support/with-x-server";
    constexpr int kSearch = 7013, kSearchLine = 7014;

    test::TempDir dir;
    test::SimProcess printer(ZELMOR_PRINTER_SIM,
                             {"--serial", "4800,8,N,1", "--line-rate", "2000000"});
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(dir.file("ZelmorMaintenance.ini"),
              "[PortDevices]\nCOM1=" + printer.DevicePath() +
                  "\n[InitialConnect]\nPORT____=COM1\nBAUDRATE=19200\nPARITYBT=3\n"
                  "STOP_BIT=1\nDATALENG=8\nCOM_____=COM1\n");

    std::atomic<bool> programEnded{false};
    Person person;
    QString foundLine;
    // Posted calls end with the run (see RunWithPerson).
    QObject runScope;
    std::thread driver([&] {
        const auto centreOf = [](int id) {
            return OnGui<std::optional<QPoint>>(
                CentreOf<CConnectDialog>([id](CConnectDialog& dialog) { return dialog.item(id); }));
        };
        person.WaitFor("the connection dialog", [] { return Shown<CConnectDialog>() != nullptr; });
        person.ClickAt("Search...", centreOf(kSearch));
        person.WaitFor("the search to start", [] {
            CConnectDialog* dialog = Shown<CConnectDialog>();
            return dialog != nullptr && dialog->Searching();
        });
        person.WaitFor(
            "the search to end",
            [] {
                CConnectDialog* dialog = Shown<CConnectDialog>();
                return dialog != nullptr && !dialog->Searching();
            },
            60s);
        foundLine = OnGui<QString>([] {
            CConnectDialog* dialog = Shown<CConnectDialog>();
            return dialog ? dialog->ItemText(kSearchLine) : QString();
        });
        person.ClickAt("the connection dialog's OK", centreOf(kOk));
        person.WaitFor("the main window, connected", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->Link() != nullptr;
        });
        person.ClickAt("the customization tab", TabCentre(1));
        person.WaitFor("the customization page", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->MaintenancePage()->isVisible();
        });
        person.ClickAt("Receive", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kReceive);
                       }));
        Acknowledge(person, kReceiveFinished);
        person.Keys({"Escape"}, "close the window");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!programEnded && std::chrono::steady_clock::now() < deadline) {
            if (!person.ok()) {
                QMetaObject::invokeMethod(&runScope, [] {
                    for (QWidget* top : QApplication::topLevelWidgets()) {
                        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                            box->done(QMessageBox::No);
                        } else if (auto* dialog = qobject_cast<QDialog*>(top);
                                   dialog && dialog->isVisible()) {
                            dialog->reject();
                        }
                    }
                });
            }
            std::this_thread::sleep_for(50ms);
        }
    });

    CMaintenanceApp app(dir.path().string(), [](const comm::PortDevices& devices) {
        return std::make_unique<comm::TermiosDriver>(devices);
    });
    EXPECT_FALSE(app.InitInstance());
    programEnded = true;
    driver.join();
    for (const std::string& failure : person.failures) {
        ADD_FAILURE() << failure;
    }
    ASSERT_TRUE(person.ok());
    EXPECT_EQ(foundLine, QStringLiteral("見つかりました: COM1 4800,8,N,1"));
    const std::string saved = ReadFile(dir.file("ZelmorMaintenance.ini"));
    EXPECT_NE(saved.find("BAUDRATE=4800\n"), std::string::npos) << saved;
}

// Runs the program with `person` as its user: the driver thread plays the person (connects with
// OK and goes to the customization tab first) and then `steps`; whatever goes wrong, it closes
// what is open so that the program ends.
void RunWithPerson(const test::TempDir& dir, Person& person, const std::function<void()>& steps) {
    std::atomic<bool> programEnded{false};
    // The closing calls are posted to this object, which ends with the run: a call still
    // queued when the program ended is dropped with it, instead of closing the next run's
    // connection dialog.
    QObject runScope;
    std::thread driver([&] {
        person.WaitFor("the connection dialog", [] { return Shown<CConnectDialog>() != nullptr; });
        person.ClickAt("the connection dialog's OK",
                       OnGui<std::optional<QPoint>>(CentreOf<CConnectDialog>(
                           [](CConnectDialog& dialog) { return dialog.item(kOk); })));
        person.WaitFor("the main window, connected", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->Link() != nullptr;
        });
        person.ClickAt("the customization tab", TabCentre(1));
        person.WaitFor("the customization page", [] {
            CMainDialog* main = Shown<CMainDialog>();
            return main != nullptr && main->MaintenancePage()->isVisible();
        });
        steps();
        // The page keeps Escape for itself: the window is closed as its frame's button does,
        // and any question about edits not yet sent is answered Yes.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!programEnded && std::chrono::steady_clock::now() < deadline) {
            QMetaObject::invokeMethod(&runScope, [] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                        box->done(QMessageBox::Yes);
                        return;
                    }
                }
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
                        dialog->close();
                    }
                }
            });
            std::this_thread::sleep_for(50ms); // the poll interval of a deadline wait
        }
    });
    CMaintenanceApp app(dir.path().string(), [](const comm::PortDevices& devices) {
        return std::make_unique<comm::TermiosDriver>(devices);
    });
    EXPECT_FALSE(app.InitInstance());
    programEnded = true;
    driver.join();
    for (const std::string& failure : person.failures) {
        ADD_FAILURE() << failure;
    }
}

std::string IniFor(const std::string& device, const std::string& extra = {}) {
    return "[PortDevices]\nCOM1=" + device +
           "\n[InitialConnect]\nPORT____=COM1\nPARITYBT=3\nCOM_____=COM1\n" + extra;
}

QString MessageShown() {
    return OnGui<QString>([] { return Shown<QMessageBox>() ? Shown<QMessageBox>()->text() : ""; });
}

// Before any Receive a bit of a memory switch cannot go out on its own: Send asks to receive
// first and Enter does so; the bit clicked again then goes out with the printer's other bits.
// A number typed beyond its limit shows as the limit at once, which is what the printer gets.
TEST(RealInput, ATechnicianNeverSendsAValueNobodySaw) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "this test needs a real X server: run it under tests/support/with-x-server";
    test::TempDir dir;
    const std::string state = dir.file("printer-state.txt");
    WriteFile(state, "003,00016\n281,00005\n");
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--state", state});
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(dir.file("ZelmorMaintenance.ini"),
              IniFor(printer.DevicePath(), "[MaintenanceDialog]\nPAGE___UP_BIG=1000\n"));

    Person person;
    QString question, fieldText, statusText, tooltip;
    int questionDefault = -1, afterReceive = -1;
    RunWithPerson(dir, person, [&] {
        const auto bit1OfSwitch3 = [](CMainDialog& main) {
            return main.MaintenancePage()->item(kFirstSwitch + 23);
        };
        person.ClickAt("memory switch 3 bit 1", MainItemCentre(bit1OfSwitch3));
        person.WaitFor("the bit to change", [] {
            return InMain<bool>([](CMainDialog& main) {
                return main.MaintenancePage()->model().Find(3)->value == 1;
            });
        });
        person.ClickAt("Send", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kSend);
                       }));
        person.WaitFor("the question", [] { return Shown<QMessageBox>() != nullptr; });
        question = MessageShown();
        questionDefault = OnGui<int>([] {
            QMessageBox* box = Shown<QMessageBox>();
            QPushButton* button = box != nullptr ? box->defaultButton() : nullptr;
            return button == nullptr ? -1 : static_cast<int>(box->standardButton(button));
        });
        person.Keys({"Return"}, "Enter on the question");
        Acknowledge(person, kReceiveFinished);
        afterReceive = FromMain<int>(
            [](CMainDialog& main) { return main.MaintenancePage()->model().Find(3)->value; });
        person.ClickAt("memory switch 3 bit 1 again", MainItemCentre(bit1OfSwitch3));
        person.WaitFor("the bit to change again", [] {
            return InMain<bool>([](CMainDialog& main) {
                return main.MaintenancePage()->model().Find(3)->value == 0x11;
            });
        });

        const auto categories = [](CMainDialog& main) {
            return main.MaintenancePage()->itemAs<QComboBox>(kCategories);
        };
        ChooseRow(person, "the category list", categories, kPageLayoutCategory);
        person.ClickAt("the first numeric field", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kFirstField);
                       }));
        person.Keys({"ctrl+a"}, "select all in the field");
        person.Type("2000", "a number beyond the limit");
        person.WaitFor("the limit shown", [] {
            return InMain<bool>([](CMainDialog& main) {
                return main.MaintenancePage()->model().Find(kFieldSetting)->value == 1000;
            });
        });
        fieldText = FromMain<QString>([](CMainDialog& main) {
            return main.MaintenancePage()->itemAs<QLineEdit>(kFirstField)->text();
        });
        tooltip = FromMain<QString>(
            [](CMainDialog& main) { return main.MaintenancePage()->item(kFirstField)->toolTip(); });
        statusText = FromMain<QString>([](CMainDialog& main) {
            return main.findChild<QLabel*>(QStringLiteral("statusLine"))->text();
        });
        person.ClickAt("Send", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kSend);
                       }));
        Acknowledge(person, kSendFinished);
        person.ClickAt("Memory Write", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kWrite);
                       }));
        Acknowledge(person, kSendFinished);
    });
    ASSERT_TRUE(person.ok());
    EXPECT_TRUE(question.contains(QStringLiteral("メモリＳＷ３"))) << question.toStdString();
    EXPECT_EQ(questionDefault, static_cast<int>(QMessageBox::Yes)) << "Enter receives";
    EXPECT_EQ(afterReceive, 0x10) << "the printer's byte replaced the guessed one";
    EXPECT_EQ(fieldText, "1000");
    EXPECT_EQ(tooltip, QStringLiteral("範囲: 0～1000"));
    EXPECT_EQ(statusText, QStringLiteral("2000 は範囲（0～1000）の外です: 1000 を送信します"));
    const std::map<int, int> stored = ReadState(state);
    EXPECT_EQ(stored.at(3), 0x11) << "bit 1 set, the printer's bit 5 kept";
    EXPECT_EQ(stored.at(kFieldSetting), 1000);
}

// The printer is pulled in the middle of its answer: the message names the broken line and how
// many settings arrived; those stay on the page, the others show as not received.
TEST(RealInput, APrinterPulledMidReceiveLeavesOnlyWhatArrived) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "this test needs a real X server: run it under tests/support/with-x-server";
    test::TempDir dir;
    // 20 whole lines (settings 1-4, 6-10 and 15-25), then part of the line of 26.
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--hangup-after", "225"});
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(dir.file("ZelmorMaintenance.ini"), IniFor(printer.DevicePath()));

    Person person;
    QString switchText, fieldText, fieldPlaceholder;
    RunWithPerson(dir, person, [&] {
        person.ClickAt("Receive", MainItemCentre([](CMainDialog& main) {
                           return main.MaintenancePage()->item(kReceive);
                       }));
        Acknowledge(person,
                    QStringLiteral("受信エラーがありました\n"
                                   "回線が切れました（接続設定で接続し直してください）\n"
                                   "214 件中 20 件の設定を受信しました。ほかは「未受信」と表示し、"
                                   "送信も保存もしません"));
        switchText = FromMain<QString>(
            [](CMainDialog& main) { return main.MaintenancePage()->ItemText(4003); });
        const auto categories = [](CMainDialog& main) {
            return main.MaintenancePage()->itemAs<QComboBox>(kCategories);
        };
        ChooseRow(person, "the category list", categories, kPageLayoutCategory);
        fieldText = FromMain<QString>([](CMainDialog& main) {
            return main.MaintenancePage()->itemAs<QLineEdit>(kFirstField)->text();
        });
        fieldPlaceholder = FromMain<QString>([](CMainDialog& main) {
            return main.MaintenancePage()->itemAs<QLineEdit>(kFirstField)->placeholderText();
        });
    });
    ASSERT_TRUE(person.ok());
    EXPECT_EQ(switchText, "0x00") << "memory switch 1 arrived";
    EXPECT_EQ(fieldText, QString()) << "setting 281 did not";
    EXPECT_EQ(fieldPlaceholder, QStringLiteral("未受信"));
}

} // namespace
} // namespace zelmor
