// Every control that a window shows takes the pointer where it is drawn: the widget under the
// centre of each visible, enabled control is that control or a part of it. A panel lying over
// the pages once took every real click while the window looked right.
#include "app/AboutDialog.h"
#include "app/MaintenanceApp.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/ui/Controls.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/SimProcess.h"

#include <QComboBox>
#include <QTabBar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::ClickThrough;
using test::CoveredControls;
using test::MainWindowFixture;
using testing::IsEmpty;

// Restated so that a change to them shows.
constexpr int kTabs = 1000, kCategories = 2000, kCategoryCount = 6;
constexpr int kAboutCommand = 0x0010;

void RunProgram(MainWindowFixture& f) {
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
}

TEST(PointerReach, EveryControlOfEveryWindowAndPageTakesThePointer) {
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    ASSERT_FALSE(printer.DevicePath().empty());
    MainWindowFixture f;
    f.ChooseCom1(printer.DevicePath());
    f.connectActions.push_back([](CConnectDialog& dialog) {
        EXPECT_THAT(CoveredControls(&dialog), IsEmpty()) << "connection dialog";
        ClickThrough(dialog.item(ui::IDOK));
    });
    int aboutBoxes = 0;
    f.onOther = [&](ui::DialogBase& dialog) {
        if (dynamic_cast<CAboutDialog*>(&dialog) != nullptr) {
            ++aboutBoxes;
            EXPECT_THAT(CoveredControls(&dialog), IsEmpty()) << "About box";
            ClickThrough(dialog.item(ui::IDOK));
        }
    };
    bool ran = false;
    f.onMain = [&](CMainDialog& main) {
        ran = true;
        ASSERT_NE(main.Link(), nullptr) << "no connection to the virtual printer";
        EXPECT_THAT(CoveredControls(&main), IsEmpty()) << "firmware page";

        auto* bar = main.itemAs<ui::TabControl>(kTabs)->findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        ClickThrough(bar, bar->tabRect(1).center());
        ASSERT_TRUE(main.MaintenancePage()->isVisible()) << "the tab did not take the click";
        auto* categories = main.MaintenancePage()->itemAs<QComboBox>(kCategories);
        for (int category = 0; category < kCategoryCount; ++category) {
            test::ChooseWithPointer(categories, category);
            ASSERT_EQ(categories->currentIndex(), category) << "the list did not take the click";
            EXPECT_THAT(CoveredControls(&main), IsEmpty()) << "category " << category;
        }

        main.OnSysCommand(kAboutCommand);
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    EXPECT_TRUE(ran);
    EXPECT_EQ(aboutBoxes, 1);
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(" | ").toStdString();
}

} // namespace
} // namespace zelmor
