// Settings files in the main window: the menu, Save, Load, Compare, the mark of unsent edits
// and the question before they are lost, in both languages; and a file carried back onto the
// virtual printer end to end.
#include "app/CompareDialog.h"
#include "app/MainDialog.h"
#include "app/MaintenanceApp.h"
#include "app/SettingsFileCommands.h"
#include "link/LinkMessages.h"
#include "pages/customize/MaintenanceDialog.h"
#include "platform/files/FileAccess.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserMessage.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/cli/FileWatch.h"
#include "tests/cli/ZelmorProcess.h"
#include "tests/support/OfferedValues.h"
#include "tests/support/Pattern.h"
#include "tests/support/SimProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace zelmor {
namespace {

using test::MainWindowFixture;
using test::ReadFile;
using test::WriteFile;

constexpr int kTabs = 1000;
constexpr int kCategoryList = 2000, kPageLayout = 5, kFirstField = 4100;

// The words a user reads, per language: menu titles and items, messages.
struct Words {
    int language;
    QString file, save, load, compare, quit, help;
    QString changed;  // "%1" how many
    QString refused;  // the first line of a refusal
    QString question; // the close question
    QString take;
    QString countText; // the compare dialog's line, "%1" how many
};

const Words kWords[] = {
    {0, "ファイル(&F)", "設定を名前を付けて保存(&S)...", "設定を読み込む(&L)...",
     "ファイルと比較(&C)...", "終了(&X)", "ヘルプ(&H)", "%1件の設定を変更しました\n",
     "この設定ファイルは読み込めません（何も変更していません）\n",
     "プリンタに送信していない変更があります\n閉じますか？", "ファイルの値を取り込む",
     "画面とファイルで値の違う設定: %1件"},
    {1, "&File", "&Save settings as...", "&Load settings...", "&Compare with file...", "&Quit",
     "&Help", "%1 settings changed\n", "This settings file cannot be loaded (nothing changed)\n",
     "Changed settings have not been sent to the printer\nClose anyway?", "Take the file's values",
     "Settings whose value differs between the page and the file: %1"},
};

void RunProgram(MainWindowFixture& f) {
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
}

// Clicks through the top-level window at `point` (the window's coordinates): whatever lies
// there gets the click, as with a real pointer.
void ClickAt(QWidget& window, QPoint point) {
    QWidget* target = window.childAt(point);
    ASSERT_NE(target, nullptr) << point.x() << "," << point.y();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, point));
}

// Opens the menu titled `title` on the menu bar with the pointer, then picks `item` in it.
void ChooseMenuItem(CMainDialog& main, const QString& title, const QString& item) {
    QMenuBar* bar = main.MenuBar();
    ASSERT_NE(bar, nullptr);
    QAction* menuAction = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->text() == title) {
            menuAction = action;
        }
    }
    ASSERT_NE(menuAction, nullptr) << title.toStdString();
    ClickAt(main, bar->mapTo(&main, bar->actionGeometry(menuAction).center()));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(menu, menuAction->menu());
    for (QAction* action : menu->actions()) {
        if (action->text() == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    menu->close();
    FAIL() << "no item " << item.toStdString();
}

// The item `item` of the menu titled `title`, as the menu shows it.
QAction* MenuItem(CMainDialog& main, const QString& title, const QString& item) {
    for (QAction* menuAction : main.MenuBar()->actions()) {
        if (menuAction->text() == title && menuAction->menu() != nullptr) {
            for (QAction* action : menuAction->menu()->actions()) {
                if (action->text() == item) {
                    return action;
                }
            }
        }
    }
    ADD_FAILURE() << "no item " << item.toStdString();
    static QAction none;
    return &none;
}

// The file dialogs of the fixture's program: each answers with the next scripted path and
// records where it started.
struct FileDialogs {
    std::deque<QString> answers;
    QStringList startedAt;
    explicit FileDialogs(MainWindowFixture& f) {
        f.fileAnswer = [this](ui::FileDialogKind, const QString& initial) {
            startedAt.append(initial);
            if (answers.empty()) {
                return QString();
            }
            QString path = answers.front();
            answers.pop_front();
            return path;
        };
    }
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;
};

SettingValue& Setting(CMainDialog& main, int number) {
    return *main.MaintenancePage()->model().Find(number);
}

std::string Settings(int language) {
    return "[InitialConnect]\nLanguage=" + std::to_string(language) + "\n";
}

// The customization page with the page layout category on show.
CMaintenanceDialog& ShowPageLayout(CMainDialog& main) {
    main.itemAs<ui::TabControl>(kTabs)->tabBar()->setCurrentIndex(1);
    CMaintenanceDialog& page = *main.MaintenancePage();
    page.ChooseRow(kCategoryList, kPageLayout);
    return page;
}

bool Closed(CMainDialog& main) {
    return !main.isVisible();
}

// Without a printer Save writes what the page holds; the folder is remembered for the next run.
TEST(SettingsFilesWindow, SaveWorksWithoutAConnectionAndTheFolderIsRemembered) {
    for (const Words& w : kWords) {
        SCOPED_TRACE(w.language);
        MainWindowFixture f;
        FileDialogs dialogs(f);
        WriteFile(f.settingsPath(), Settings(w.language));
        std::filesystem::create_directory(f.dir.file("sets"));
        const std::string saved = f.dir.file("sets/house.txt");
        WriteFile(saved, "old\n");
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
        const std::string fifo = f.dir.file("sets/fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        f.onMain = [&](CMainDialog& main) {
            f.messages.clear();
            // What is not a regular file is not replaced.
            dialogs.answers.push_back(QString::fromStdString(fifo));
            ChooseMenuItem(main, w.file, w.save);
            ASSERT_EQ(f.messages.size(), 1);
            EXPECT_TRUE(f.messages[0].startsWith(
                w.language == 0 ? "ファイルが保存できませんでした\n" : "Can't Save File\n"));
            // The cause in the window's language.
            EXPECT_TRUE(f.messages[0].contains(QString::fromStdString(FileErrorText(
                kErrorNotRegular, w.language == 0 ? Language::Japanese : Language::English))))
                << f.messages[0].toStdString();
            EXPECT_TRUE(std::filesystem::is_fifo(fifo));
            f.messages.clear();

            dialogs.answers.push_back(QString::fromStdString(saved));
            ChooseMenuItem(main, w.file, w.save);
            EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join("|").toStdString();
            EXPECT_EQ(main.windowTitle(), "ZelmorMaintenance") << "saving sends nothing";
            main.ClickItem(ui::IDCANCEL);
            EXPECT_TRUE(Closed(main)) << "nothing unsent: no question";
        };
        RunProgram(f);
        const std::string listing = ReadFile(saved);
        // Every offered setting with its name in the language, as a comment: nothing was
        // received, so no value is written.
        EXPECT_NE(listing.find(w.language == 0
                                   ? "\n# 281  # 上端距離: 未受信（プリンタから受信していません）\n"
                                   : "\n# 281  # Upper End Distance: not received (the printer "
                                     "has not reported it)\n"),
                  std::string::npos)
            << listing;
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 37) << listing;
        EXPECT_EQ(ParseSettingsFile(listing).settings.size(), 0u) << listing;
        EXPECT_EQ(listing.find("\n022,"), std::string::npos);
        EXPECT_NE(ReadFile(f.settingsPath()).find("[SettingsFiles]\nFolder=" + f.dir.file("sets")),
                  std::string::npos)
            << ReadFile(f.settingsPath());

        // The next run's dialogs start in that folder.
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
        f.onMain = [&](CMainDialog& main) {
            ChooseMenuItem(main, w.file, w.load); // cancelled: the responder has no answer
            main.ClickItem(ui::IDCANCEL);
        };
        RunProgram(f);
        ASSERT_EQ(dialogs.startedAt.size(), 3);
        EXPECT_TRUE(dialogs.startedAt[0].endsWith("/settings.txt"));
        EXPECT_EQ(dialogs.startedAt[2], QString::fromStdString(f.dir.file("sets")));
    }
}

// Load takes a file's changes as the user's edits and marks the title; a bad file changes
// nothing and lists its first 20 bad lines; the close question keeps or closes the window.
TEST(SettingsFilesWindow, LoadTakesOrRefusesAndUnsentEditsAskBeforeClosing) {
    for (const Words& w : kWords) {
        SCOPED_TRACE(w.language);
        MainWindowFixture f;
        FileDialogs dialogs(f);
        WriteFile(f.settingsPath(), Settings(w.language));
        const std::string good = f.dir.file("good.txt");
        const std::string bad = f.dir.file("bad.txt");
        // CR line ends; 282 equals the page's start value, but no printer reported one: the
        // file's whole value is a change too.
        WriteFile(good, "281,00042\r016,00003\r282,00000\r");
        std::string badText = "281,00043\n";
        for (int i = 0; i < 22; ++i) {
            badText += "x" + std::to_string(i + 2) + "\n";
        }
        WriteFile(bad, badText);
        std::deque<int> answers = {ui::IDNO, ui::IDYES};
        f.answer = [&](const QString& text, ui::MessageButtons buttons) {
            if (buttons == ui::MessageButtons::Ok) {
                return ui::IDOK;
            }
            EXPECT_EQ(text, w.question);
            EXPECT_EQ(buttons, ui::MessageButtons::YesNoDefaultNo) << "Yes drops the edits";
            EXPECT_FALSE(answers.empty());
            const int answer = answers.empty() ? ui::IDYES : answers.front();
            if (!answers.empty()) {
                answers.pop_front();
            }
            return answer;
        };
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
        f.onMain = [&](CMainDialog& main) {
            f.messages.clear();
            CMaintenanceDialog& page = ShowPageLayout(main);
            dialogs.answers.push_back(QString::fromStdString(good));
            ChooseMenuItem(main, w.file, w.load);
            ASSERT_EQ(f.messages.size(), 1);
            EXPECT_EQ(f.messages[0], w.changed.arg(3));
            EXPECT_EQ(Setting(main, 281).value, 42);
            EXPECT_EQ(Setting(main, 16).value, 3);
            EXPECT_EQ(page.ItemText(4100), "42") << "the category on show is laid out again";
            EXPECT_EQ(main.windowTitle(), "*ZelmorMaintenance");

            dialogs.answers.push_back(QString::fromStdString(bad));
            ChooseMenuItem(main, w.file, w.load);
            ASSERT_EQ(f.messages.size(), 2);
            const QStringList lines = f.messages[1].split('\n', Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 22) << f.messages[1].toStdString();
            EXPECT_EQ(lines[0] + "\n", w.refused);
            EXPECT_TRUE(lines[1].startsWith(w.language == 0 ? "2行目: " : "line 2: "))
                << lines[1].toStdString();
            EXPECT_TRUE(lines[1].endsWith(": x2"));
            EXPECT_TRUE(lines[20].endsWith(": x21"));
            EXPECT_EQ(lines[21], w.language == 0 ? "ほか2行" : "... and 2 more bad lines");
            EXPECT_EQ(Setting(main, 281).value, 42) << "a refused file changes nothing";

            // Lines that read well but change what they may not: refused as whole.
            WriteFile(bad, "281,00044\n036,00002\n");
            dialogs.answers.push_back(QString::fromStdString(bad));
            ChooseMenuItem(main, w.file, w.load);
            ASSERT_EQ(f.messages.size(), 3);
            EXPECT_EQ(f.messages[2],
                      w.refused + (w.language == 0
                                       ? "2行目: 漢字有効の値は 0, 1 のいずれかです: 036,00002\n"
                                       : "line 2: Kanji takes 0, 1: 036,00002\n"));
            EXPECT_EQ(Setting(main, 281).value, 42);

            // The window manager's close button.
            main.close();
            EXPECT_FALSE(Closed(main)) << "No keeps the window";
            EXPECT_EQ(main.windowTitle(), "*ZelmorMaintenance");
            main.close();
            EXPECT_TRUE(Closed(main)) << "Yes closes it";
        };
        RunProgram(f);
        EXPECT_TRUE(answers.empty());
    }
}

// Compare lists the settings that differ; Close leaves the page alone, "Take the file's
// values" loads them.
TEST(SettingsFilesWindow, CompareListsTheDifferencesAndCanTakeThem) {
    for (const Words& w : kWords) {
        SCOPED_TRACE(w.language);
        MainWindowFixture f;
        FileDialogs dialogs(f);
        WriteFile(f.settingsPath(), Settings(w.language));
        const std::string file = f.dir.file("other.txt");
        WriteFile(file, "\xEF\xBB\xBF"
                        "282,00000\r\n281,00042\r\n016,00003\r\n");
        std::deque<int> buttons = {ui::IDCANCEL, ui::IDOK};
        int compared = 0;
        f.onOther = [&](ui::DialogBase& dialog) {
            auto* compare = dynamic_cast<CCompareDialog*>(&dialog);
            ASSERT_NE(compare, nullptr);
            ++compared;
            EXPECT_EQ(compare->ItemText(CCompareDialog::kCountText), w.countText.arg(3));
            EXPECT_EQ(compare->ItemText(ui::IDOK), w.take);
            QTableWidget* table = compare->table();
            // 282 too: its page value is no printer's, so it is not the file's value.
            ASSERT_EQ(table->rowCount(), 3);
            const auto cell = [table](int row, int column) {
                return table->item(row, column)->text();
            };
            const QString notReceived =
                w.language == 0 ? QStringLiteral("未受信（プリンタから受信していません）")
                                : "not received (the printer has not reported it)";
            EXPECT_EQ(cell(0, 0), "282");
            EXPECT_EQ(cell(0, 2), notReceived);
            EXPECT_EQ(cell(1, 0), "281");
            EXPECT_EQ(cell(1, 1), w.language == 0 ? "上端距離" : "Upper End Distance");
            EXPECT_EQ(cell(1, 2), notReceived);
            EXPECT_EQ(cell(1, 3), "42");
            EXPECT_EQ(cell(2, 0), "016");
            if (w.language == 1) {
                EXPECT_EQ(cell(2, 1), "Head Divide");
                EXPECT_EQ(cell(2, 2), notReceived);
                EXPECT_EQ(cell(2, 3), "3");
            }
            const int button = buttons.front();
            buttons.pop_front();
            QWidget* control = compare->item(button);
            ClickAt(*compare, control->mapTo(compare, control->rect().center()));
        };
        f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
        f.onMain = [&](CMainDialog& main) {
            f.messages.clear();
            dialogs.answers.push_back(QString::fromStdString(file));
            ChooseMenuItem(main, w.file, w.compare);
            EXPECT_EQ(compared, 1);
            EXPECT_TRUE(f.messages.isEmpty());
            EXPECT_EQ(Setting(main, 281).value, 0) << "Close takes nothing";
            EXPECT_EQ(main.windowTitle(), "ZelmorMaintenance");

            dialogs.answers.push_back(QString::fromStdString(file));
            ChooseMenuItem(main, w.file, w.compare);
            EXPECT_EQ(compared, 2);
            EXPECT_EQ(f.messages, QStringList{w.changed.arg(3)});
            EXPECT_EQ(Setting(main, 281).value, 42);
            EXPECT_EQ(main.windowTitle(), "*ZelmorMaintenance");
            f.answer = [](const QString&, ui::MessageButtons) { return ui::IDYES; };
            main.ClickItem(ui::IDCANCEL);
        };
        RunProgram(f);
    }
}

// The keys of the menu: Ctrl+S saves, Ctrl+O loads.
TEST(SettingsFilesWindow, TheMenusKeysSaveAndLoad) {
    MainWindowFixture f;
    FileDialogs dialogs(f);
    WriteFile(f.settingsPath(), Settings(1));
    const std::string file = f.dir.file("keys.txt");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDCANCEL));
    f.onMain = [&](CMainDialog& main) {
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        dialogs.answers.push_back(QString::fromStdString(file));
        QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier);
        EXPECT_NE(ReadFile(file).find("# 281  # Upper End Distance: not received"),
                  std::string::npos);
        WriteFile(file, "281,7\n");
        dialogs.answers.push_back(QString::fromStdString(file));
        QTest::keyClick(&main, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(Setting(main, 281).value, 7);
        f.answer = [](const QString&, ui::MessageButtons) { return ui::IDYES; };
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
    EXPECT_EQ(dialogs.startedAt.size(), 2);
}

// "NNN,VVVVV" of every line of a listing, comments dropped.
std::vector<std::string> Values(const std::string& listing) {
    std::vector<std::string> values;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        values.push_back(line.substr(0, line.find(' ')));
    }
    return values;
}

// The setting lines the printer read, as its log names them.
std::vector<std::string> SettingLinesRead(const std::string& log) {
    return zelmor::test::AllGroups(log, "<- \"([0-9]+,[0-9]+)\\\\r\\\\n\": (setting [0-9]|commit)",
                                   1);
}

std::string SettingsFor(const std::string& device) {
    return "[PortDevices]\nCOM1=" + device +
           "\n[InitialConnect]\nLanguage=1\nPORT____=COM1\nBAUDRATE=19200\nPARITYBT=3\n"
           "STOP_BIT=1\nDATALENG=8\nBUSYCTRL=0\nCOM_____=COM1\n";
}

// A set-up kept in a file goes back onto a printer that was changed meanwhile: the window sends
// exactly the two settings that differ, and the commit line.
TEST(SettingsFilesWindow, ASavedFileLoadedAndSentPutsThePrinterBack) {
    MainWindowFixture f;
    FileDialogs dialogs(f);
    const std::string log = f.dir.file("printer.log");
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--state", f.dir.file("printer.state")}, log);
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    const std::string saved = f.dir.file("house.txt");

    // Receive and Save.
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        ui::PostUserMessage(&main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.messages.size() >= 1; }, 10000));
        dialogs.answers.push_back(QString::fromStdString(saved));
        ChooseMenuItem(main, "&File", "&Save settings as...");
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
    const std::vector<std::string> house = Values(ReadFile(saved));
    ASSERT_EQ(house.size(), 214u);

    // The tool changes two settings on the printer and stores them.
    const std::string changes = f.dir.file("changes.txt");
    WriteFile(changes, "281,00077\n016,00004\n");
    const test::ZelmorResult changed = test::RunZelmor(
        ZELMOR_CLI, {"--ini", f.settingsPath(), "settings", "send", changes, "--commit"});
    ASSERT_EQ(changed.status, 0) << changed.err;
    ASSERT_TRUE(test::WaitForText(log, "values stored", std::chrono::seconds(10), 1));
    const std::size_t before = ReadFile(log).size();

    // The window: Receive, Load the file, Send, Memory Write.
    f.messages.clear();
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        ui::PostUserMessage(&main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.messages.size() >= 1; }, 10000));
        dialogs.answers.push_back(QString::fromStdString(saved));
        ChooseMenuItem(main, "&File", "&Load settings...");
        ASSERT_EQ(f.messages.size(), 2);
        EXPECT_EQ(f.messages[1], "2 settings changed\n");
        EXPECT_EQ(main.windowTitle(), "*ZelmorMaintenance");
        ui::PostUserMessage(&main, link::WM_SETTINGS_SEND);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.messages.size() >= 3; }, 10000));
        EXPECT_EQ(f.messages[2], "Finish Send Data\n");
        EXPECT_EQ(main.windowTitle(), "ZelmorMaintenance") << "a finished Send clears the mark";
        ui::PostUserMessage(&main, link::WM_SETTINGS_WRITE);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.messages.size() >= 4; }, 10000));
        main.ClickItem(ui::IDCANCEL);
        EXPECT_FALSE(main.isVisible()) << "nothing unsent: no question";
    };
    RunProgram(f);
    ASSERT_TRUE(test::WaitForText(log, "values stored", std::chrono::seconds(10), 2));
    printer.Stop();
    EXPECT_EQ(SettingLinesRead(ReadFile(log).substr(before)),
              (std::vector<std::string>{"281,00010", "016,00001", "999,00000"}));

    // What the printer holds now is the file again.
    test::SimProcess again(ZELMOR_PRINTER_SIM, {"--state", f.dir.file("printer.state")});
    WriteFile(f.settingsPath(), SettingsFor(again.DevicePath()));
    const test::ZelmorResult now =
        test::RunZelmor(ZELMOR_CLI, {"--ini", f.settingsPath(), "settings", "receive"});
    ASSERT_EQ(now.status, 0) << now.err;
    EXPECT_EQ(Values(now.out), house);
}

// While a transfer runs, the File menu offers neither Load nor Compare (the page's values must
// stay as they go out) and gives both back at its end; a number typed into a field marks the
// title as a click does.
TEST(SettingsFilesWindow, ATransferHoldsLoadAndCompareAndATypedEditMarksTheTitle) {
    MainWindowFixture f;
    FileDialogs dialogs(f);
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--silent"}, f.dir.file("printer.log"));
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    f.answer = [](const QString&, ui::MessageButtons buttons) {
        return buttons == ui::MessageButtons::YesNo ? ui::IDYES : ui::IDOK;
    };
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        ASSERT_NE(main.Link(), nullptr);
        QAction* save = MenuItem(main, "&File", "&Save settings as...");
        QAction* load = MenuItem(main, "&File", "&Load settings...");
        QAction* compare = MenuItem(main, "&File", "&Compare with file...");
        EXPECT_TRUE(load->isEnabled());
        EXPECT_TRUE(compare->isEnabled());
        // The silent printer keeps the Receive running for its second.
        ui::PostUserMessage(&main, link::WM_SETTINGS_RECEIVE);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !load->isEnabled(); }, 5000));
        EXPECT_FALSE(compare->isEnabled());
        EXPECT_TRUE(save->isEnabled()) << "saving what the page shows is harmless";
        // The commands themselves take no file while the exchange runs, whoever runs them.
        main.Files().Load();
        main.Files().CompareWithFile();
        EXPECT_TRUE(dialogs.startedAt.isEmpty()) << "a file was asked for during the Receive";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.messages.isEmpty(); }, 10000));
        EXPECT_TRUE(load->isEnabled());
        EXPECT_TRUE(compare->isEnabled());

        CMaintenanceDialog& page = ShowPageLayout(main);
        EXPECT_EQ(main.windowTitle(), "ZelmorMaintenance");
        QWidget* field = page.item(kFirstField);
        test::ClickThrough(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "42");
        EXPECT_EQ(Setting(main, 281).value, 42);
        EXPECT_EQ(main.windowTitle(), "*ZelmorMaintenance");
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

// The category and the option list (4300 + index) that show list setting `number`.
std::pair<int, int> ListOf(int number) {
    for (int category = 0; category < kCategoryCount; ++category) {
        for (int index = 0; index < kBoundOptionLists; ++index) {
            if (OptionListSetting(category, index) == number) {
                return {category, 4300 + index};
            }
        }
    }
    ADD_FAILURE() << "no list shows setting " << number;
    return {0, 0};
}

// The operator's steps on a connected window, each waiting for its message.
struct Operator {
    MainWindowFixture& f;
    FileDialogs& dialogs;
    CMainDialog& main;

    void Post(unsigned message) {
        const auto before = f.messages.size();
        ui::PostUserMessage(&main, message);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.messages.size() > before; }, 20000));
    }
    void Receive() { Post(link::WM_SETTINGS_RECEIVE); }
    void Send() { Post(link::WM_SETTINGS_SEND); }
    void Write() { Post(link::WM_SETTINGS_WRITE); }
    void Load(const std::string& path) {
        const auto before = f.messages.size();
        dialogs.answers.push_back(QString::fromStdString(path));
        ChooseMenuItem(main, "&File", "&Load settings...");
        ASSERT_EQ(f.messages.size(), before + 1);
    }
    void Save(const std::string& path) {
        dialogs.answers.push_back(QString::fromStdString(path));
        ChooseMenuItem(main, "&File", "&Save settings as...");
    }
};

// Every value each offered setting may take, loaded from a file and sent, is what the printer
// then holds; what the printer holds, saved and loaded again, sends nothing; a list value that is
// no code of its list is refused and changes nothing.
TEST(SettingsFilesWindow, EveryAllowedValueLoadedAndSentReachesThePrinterAsWritten) {
    MainWindowFixture f;
    FileDialogs dialogs(f);
    const std::string log = f.dir.file("printer.log");
    const std::string state = f.dir.file("printer.state");
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--state", state}, log);
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    const std::vector<test::OfferedValues> offered = test::EveryOfferedSetting();
    std::size_t passes = 0;
    for (const test::OfferedValues& s : offered) {
        passes = std::max(passes, s.allowed.size());
    }
    const std::string file = f.dir.file("listing.txt");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        Operator op{f, dialogs, main};
        for (std::size_t pass = 0; pass < passes; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            std::string text;
            for (const test::OfferedValues& s : offered) {
                text += test::SettingLine(s.number, s.allowed[pass % s.allowed.size()]) + "\n";
            }
            WriteFile(file, text);
            op.Receive();
            op.Load(file);
            op.Send();
            op.Write();
            ASSERT_TRUE(
                test::WaitForText(log, "values stored", std::chrono::seconds(10), pass + 1));
            const std::map<int, std::int32_t> held = test::StateValues(ReadFile(state));
            for (const test::OfferedValues& s : offered) {
                EXPECT_EQ(held.at(s.number), s.allowed[pass % s.allowed.size()]) << s.number;
            }
        }
        const std::size_t linesBefore = SettingLinesRead(ReadFile(log)).size();
        op.Receive();
        op.Save(file);
        op.Load(file);
        EXPECT_EQ(f.messages.back(), "0 settings changed\n");
        op.Send();
        EXPECT_EQ(f.messages.back(), "Changed Data is Nothing, Finish Send Data");

        // Values that are no code of their list.
        for (const test::OfferedValues& s : offered) {
            if (s.refused.empty()) {
                continue;
            }
            SCOPED_TRACE(s.number);
            std::string text;
            for (const std::int32_t value : s.refused) {
                text += test::SettingLine(s.number, value) + "\n";
            }
            WriteFile(file, text);
            const std::int32_t held = Setting(main, s.number).value;
            op.Load(file);
            EXPECT_TRUE(f.messages.back().startsWith(kWords[1].refused))
                << f.messages.back().toStdString();
            EXPECT_TRUE(f.messages.back().contains(
                QString::fromStdString(SettingName(s.number, Language::English) + " takes ")));
            EXPECT_EQ(Setting(main, s.number).value, held);
        }
        op.Send();
        EXPECT_EQ(f.messages.back(), "Changed Data is Nothing, Finish Send Data");
        main.ClickItem(ui::IDCANCEL);
        printer.Stop();
        EXPECT_EQ(SettingLinesRead(ReadFile(log)).size(), linesBefore);
    };
    RunProgram(f);
}

// A printer that holds, for every list setting, a code its list does not know: the window shows
// it as it is, keeps it through a Send of another edit, and sends a row's code once one is picked.
TEST(SettingsFilesWindow, AnUnknownCodeShowsAsItIsAndGoesOutOnlyWhenARowIsPicked) {
    MainWindowFixture f;
    FileDialogs dialogs(f);
    const std::string log = f.dir.file("printer.log");
    const std::string state = f.dir.file("printer.state");
    std::vector<test::OfferedValues> lists;
    std::string preset;
    for (const test::OfferedValues& s : test::EveryOfferedSetting()) {
        if (!s.refused.empty()) {
            lists.push_back(s);
            preset += test::SettingLine(s.number, test::UnknownCode(s.number)) + "\n";
        }
    }
    WriteFile(state, preset);
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {"--state", state}, log);
    ASSERT_FALSE(printer.DevicePath().empty());
    WriteFile(f.settingsPath(), SettingsFor(printer.DevicePath()));
    const std::string edit = f.dir.file("edit.txt");
    WriteFile(edit, "281,00012\n");
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    f.onMain = [&](CMainDialog& main) {
        Operator op{f, dialogs, main};
        op.Receive();
        main.itemAs<ui::TabControl>(kTabs)->tabBar()->setCurrentIndex(1);
        CMaintenanceDialog& page = *main.MaintenancePage();
        for (const test::OfferedValues& s : lists) {
            SCOPED_TRACE(s.number);
            const auto [category, listId] = ListOf(s.number);
            page.ChooseRow(kCategoryList, category);
            const auto* list = page.itemAs<QComboBox>(listId);
            EXPECT_EQ(list->count(), static_cast<int>(s.allowed.size()) + 1);
            EXPECT_EQ(list->currentIndex(), static_cast<int>(s.allowed.size()));
            EXPECT_EQ(list->currentText().toStdString(),
                      "unknown value " + std::to_string(test::UnknownCode(s.number)));
        }

        // Saved and loaded back, the printer's own values are no change.
        const std::string listing = f.dir.file("listing.txt");
        op.Save(listing);
        EXPECT_NE(ReadFile(listing).find("280,00001  # Paper Type: unknown value 1\n"),
                  std::string::npos);
        op.Load(listing);
        EXPECT_EQ(f.messages.back(), "0 settings changed\n");

        // Another setting edited and sent: the unknown codes stay in the printer.
        op.Load(edit);
        op.Send();
        op.Write();
        ASSERT_TRUE(test::WaitForText(log, "values stored", std::chrono::seconds(10), 1));
        std::map<int, std::int32_t> held = test::StateValues(ReadFile(state));
        EXPECT_EQ(held.at(281), 12);
        for (const test::OfferedValues& s : lists) {
            EXPECT_EQ(held.at(s.number), test::UnknownCode(s.number)) << s.number;
        }
        EXPECT_EQ(SettingLinesRead(ReadFile(log)),
                  (std::vector<std::string>{"281,00012", "999,00000"}));

        // A row picked in each list: its code goes out.
        for (const test::OfferedValues& s : lists) {
            const auto [category, listId] = ListOf(s.number);
            page.ChooseRow(kCategoryList, category);
            page.ChooseRow(listId, static_cast<int>(s.allowed.size()) - 1);
        }
        op.Send();
        op.Write();
        ASSERT_TRUE(test::WaitForText(log, "values stored", std::chrono::seconds(10), 2));
        held = test::StateValues(ReadFile(state));
        for (const test::OfferedValues& s : lists) {
            EXPECT_EQ(held.at(s.number), s.allowed.back()) << s.number;
        }
        main.ClickItem(ui::IDCANCEL);
    };
    RunProgram(f);
}

} // namespace
} // namespace zelmor
