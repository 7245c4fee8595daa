#include "app/MaintenanceApp.h"

#include "app/ConnectDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct ModalHookGuard {
    explicit ModalHookGuard(ui::DialogBase::ModalHook hook) {
        ui::DialogBase::SetModalHook(std::move(hook));
    }
    ~ModalHookGuard() { ui::DialogBase::SetModalHook({}); }
};

TEST(MaintenanceApp, SettingsFileIsBesideTheExecutableWhateverTheWorkingFolder) {
    TempDir exeDir;
    TempDir elsewhere;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    CMaintenanceApp app(exeDir.path().string(), test::TermiosDrivers());
    std::filesystem::current_path(cwd);
    EXPECT_EQ(app.settingsPath(), exeDir.file("ZelmorMaintenance.ini"));
}

TEST(MaintenanceApp, DialogShowsTheStoredChoiceAndCancelWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    const std::string before = "[InitialConnect]\nLanguage=1\nPORT____=COM3\nBAUDRATE=19200\n"
                               "PARITYBT=1\nSTOP_BIT=2\nDATALENG=7\nBUSYCTRL=2\n"
                               "LPT_____=LPT2\nCOM_____=COM3\n";
    WriteFile(path, before);

    ConnectionSettings shown;
    QString okText;
    ui::SetMessageResponder([](QWidget*, const QString&, ui::MessageButtons) { return ui::IDOK; });
    ModalHookGuard hook([&](ui::DialogBase& dialog) {
        if (auto* connect = dynamic_cast<CConnectDialog*>(&dialog)) {
            shown = connect->m_settings;
            okText = connect->ItemText(ui::IDOK);
            connect->ClickItem(ui::IDCANCEL);
        }
    });
    CMaintenanceApp app(dir.path().string(), test::TermiosDrivers());
    EXPECT_FALSE(app.InitInstance());

    EXPECT_EQ(shown, (ConnectionSettings{"COM3", "LPT2", "COM3", 19200, 1, 2, 7, 2, 1}));
    EXPECT_EQ(okText, "Next");
    ui::SetMessageResponder({});
    EXPECT_EQ(ReadFile(path).substr(0, before.size()), before);
}

} // namespace
} // namespace zelmor
