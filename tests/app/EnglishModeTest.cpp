// English mode is English everywhere: every text a person can see in every window the program
// opens, its menus and its message boxes, holds no Japanese character.
#include "app/AboutDialog.h"
#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "app/MaintenanceApp.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/ui/Controls.h"
#include "tests/app/MainWindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelmor {
namespace {

using test::MainWindowFixture;
using test::WriteFile;

// Control id of the category list on the customization page, and how many categories the test
// walks through.
constexpr int kTabs = 1000, kCategoryList = 2000, kCategories = 6;

// Kana, the CJK ideographs and their punctuation, and the full- and half-width forms.
bool HasJapanese(const QString& text) {
    // Scans UTF-16 code units; one unit in any of these ranges anywhere in the text is enough to
    // flag it.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

class JapaneseFinder {
public:
    // Each offending text with the place it appeared. The texts are collected rather than asserted
    // so that one run reports every place at once.
    std::vector<std::string> found;

    void Check(const QString& where, const QString& text) {
        if (HasJapanese(text)) {
            found.push_back(where.toStdString() + ": \"" + text.toStdString() + "\"");
        }
    }

    // Recurses into submenus, lengthening the location label at each level so that a nested item
    // can be traced.
    void CheckMenu(const QString& where, const QMenu* menu) {
        Check(where, menu->title());
        for (const QAction* action : menu->actions()) {
            Check(where + " item", action->text());
            if (action->menu() != nullptr) {
                CheckMenu(where + " submenu", action->menu());
            }
        }
    }

    // The window's title and what each of its visible widgets shows: texts, captions, list
    // rows, tab captions, tooltips and menus.
    void CheckWindow(const QString& name, QWidget* top) {
        Check(name + " title", top->windowTitle());
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            // isVisibleTo judges against the top window, so widgets on a tab or category not shown
            // are skipped; each one must be shown before its check.
            if (!widget->isVisibleTo(top)) {
                continue;
            }
            const QString where =
                name + " " + widget->metaObject()->className() + " " + widget->objectName();
            // Tooltips are checked for every widget whatever its kind; the casts below then pick
            // one further text source, and the first matching type wins.
            Check(where + " tooltip", widget->toolTip());
            if (const auto* label = qobject_cast<QLabel*>(widget)) {
                Check(where, label->text());
            } else if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
                Check(where, button->text());
            } else if (const auto* group = qobject_cast<QGroupBox*>(widget)) {
                Check(where, group->title());
            } else if (const auto* list = qobject_cast<QComboBox*>(widget)) {
                // Every combo row counts, not only the shown one, since opening the list would
                // show them all.
                for (int row = 0; row < list->count(); ++row) {
                    Check(where + " row", list->itemText(row));
                }
            } else if (const auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    Check(where + " tab", tabs->tabText(tab));
                }
            } else if (const auto* bar = qobject_cast<QMenuBar*>(widget)) {
                for (const QAction* action : bar->actions()) {
                    if (action->menu() != nullptr) {
                        CheckMenu(where, action->menu());
                    }
                }
            }
        }
    }
};

TEST(EnglishMode, NoWindowMenuOrMessageShowsAJapaneseCharacter) {
    MainWindowFixture f;
    // Language=1 in the settings file puts the whole program in English before it starts.
    WriteFile(f.settingsPath(), "[InitialConnect]\nLanguage=1\n");
    JapaneseFinder finder;
    int windows = 0;
    // The connection dialog with its serial and its parallel choice; then no connection.
    f.connectActions.push_back([&](CConnectDialog& dialog) {
        ++windows;
        finder.CheckWindow("connection dialog", &dialog);
        dialog.ClickItem(ui::IDCANCEL);
    });
    f.onOther = [&](ui::DialogBase& dialog) {
        // Only the About box is counted and checked here; other dialogs reaching this hook are
        // left alone.
        if (dynamic_cast<CAboutDialog*>(&dialog) != nullptr) {
            ++windows;
            finder.CheckWindow("About box", &dialog);
            dialog.ClickItem(ui::IDOK);
        }
    };
    f.onMain = [&](CMainDialog& main) {
        ++windows;
        // Each tab is shown before it is checked, since hidden widgets are skipped.
        MainWindowFixture::ShowTab(main, CMainDialog::kTabFirmware);
        finder.CheckWindow("firmware page", &main);
        MainWindowFixture::ShowTab(main, CMainDialog::kTabCustomize);
        auto* categories = main.MaintenancePage()->itemAs<QComboBox>(kCategoryList);
        for (int category = 0; category < kCategories; ++category) {
            // Each category is chosen in turn so that its widgets become visible for the check.
            test::ChooseWithPointer(categories, category);
            finder.CheckWindow("customization page, category " + QString::number(category), &main);
        }
        // The right-click menu: read while it is open, then closed.
        bool menuSeen = false;
        // The timer is queued before the event because the context menu runs its own event loop.
        // The zero timer fires inside that loop while the popup is open, reads the menu and closes
        // it, which lets sendEvent return.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuSeen = true;
                finder.CheckMenu("right-click menu", menu);
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                main.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&main, &event);
        EXPECT_TRUE(menuSeen);
        // Opens the About box, which the onOther hook counts, checks and closes.
        main.OnSysCommand(CMainDialog::kIdmAboutBox);
        main.ClickItem(ui::IDCANCEL);
    };
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    // With every window closed, InitInstance is expected to return false.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(windows, 3) << "the connection dialog, the main window and the About box";
    ASSERT_FALSE(f.messages.isEmpty()) << "the failed connection says so";
    for (const QString& message : f.messages) {
        finder.Check("message box", message);
    }
    // Each text found becomes its own failure, so every offender is listed.
    for (const std::string& text : finder.found) {
        ADD_FAILURE() << text;
    }
}

} // namespace
} // namespace zelmor
