// The windows at scale factor 2 on a screen of 1280x1000 pixels (640x500 at that scale), where
// the main window's full size would put its bottom rows off the screen: each window fits the
// screen's room, and every control of it (both tabs, every category) can be scrolled into view
// and then takes the pointer where it is drawn.
#include "app/MaintenanceApp.h"
#include "pages/customize/MaintenanceDialog.h"
#include "platform/ui/Controls.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::ClickThrough;
using test::MainWindowFixture;

// Restated so that a change to them shows.
constexpr int kTabs = 1000, kCategories = 2000, kCategoryCount = 6;

// The controls of `window` that cannot be brought under the pointer: each is scrolled into
// view as a user would, then the widget at its centre must be it.
std::vector<std::string> Unreachable(QWidget* window) {
    std::vector<std::string> lost;
    const QRect room = window->screen()->availableGeometry();
    if (!room.contains(window->frameGeometry())) {
        lost.push_back("the window does not fit the screen");
    }
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("fitToScreen"));
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisible() || !control->isEnabled() || !test::IsInputControl(control) ||
            control->window() != window) {
            continue;
        }
        if (scroll != nullptr && scroll->widget()->isAncestorOf(control)) {
            scroll->ensureWidgetVisible(control, 0, 0);
        }
        const QPoint centre = control->mapToGlobal(control->rect().center());
        QWidget* under = QApplication::widgetAt(centre);
        if (under != control && (under == nullptr || !control->isAncestorOf(under))) {
            lost.push_back(std::string(control->metaObject()->className()) + " at " +
                           std::to_string(centre.x()) + "," + std::to_string(centre.y()));
        }
    }
    return lost;
}

TEST(ScreenFit, EveryWindowFitsASmallScreenAtScaleTwoAndEveryControlCanBeReached) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().height(), 500)
        << "the test's screen was not set up";
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    ASSERT_FALSE(printer.DevicePath().empty());
    MainWindowFixture f;
    f.ChooseCom1(printer.DevicePath());
    f.connectActions.push_back([](CConnectDialog& dialog) {
        EXPECT_THAT(Unreachable(&dialog), testing::IsEmpty()) << "connection dialog";
        ClickThrough(dialog.item(ui::IDOK));
    });
    bool ran = false;
    f.onMain = [&](CMainDialog& main) {
        ran = true;
        ASSERT_NE(main.Link(), nullptr) << "no connection to the virtual printer";
        ASSERT_NE(main.findChild<QScrollArea*>(QStringLiteral("fitToScreen")), nullptr)
            << "the window did not need to scroll: the test shows nothing";
        EXPECT_THAT(Unreachable(&main), testing::IsEmpty()) << "firmware page";
        auto* bar = main.itemAs<ui::TabControl>(kTabs)->findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        auto* scroll = main.findChild<QScrollArea*>(QStringLiteral("fitToScreen"));
        scroll->ensureWidgetVisible(bar);
        ClickThrough(bar, bar->tabRect(1).center());
        ASSERT_TRUE(main.MaintenancePage()->isVisible()) << "the tab did not take the click";
        auto* categories = main.MaintenancePage()->itemAs<QComboBox>(kCategories);
        for (int category = 0; category < kCategoryCount; ++category) {
            scroll->ensureWidgetVisible(categories);
            test::ChooseWithPointer(categories, category);
            ASSERT_EQ(categories->currentIndex(), category) << "the list did not take the click";
            EXPECT_THAT(Unreachable(&main), testing::IsEmpty()) << "category " << category;
        }
        main.ClickItem(ui::IDCANCEL);
    };
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace zelmor

// A screen of its own, before the application starts: 1280x1000 pixels at scale factor 2.
int main(int argc, char** argv) {
    const zelmor::test::TempDir dir;
    const std::string config = dir.file("screens.json");
    zelmor::test::WriteFile(config, R"({"screens": [{"name": "small", "x": 0, "y": 0,
        "width": 1280, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmorMaintenance"));
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
