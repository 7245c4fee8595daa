#pragma once

#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace zelmor::test {

// Runs the program's start-up in a temporary executable folder with scripted answers: each
// connection dialog takes the next scripted action, the main window runs `onMain`, and every
// message box is recorded and answered with OK.
class MainWindowFixture {
public:
    using ConnectAction = std::function<void(CConnectDialog&)>;
    using MainAction = std::function<void(CMainDialog&)>;

    MainWindowFixture() {
        ui::SetMessageResponder([this](QWidget*, const QString& text, ui::MessageButtons) {
            messages.append(text);
            return ui::IDOK;
        });
        ui::DialogBase::SetModalHook([this](ui::DialogBase& dialog) { Dispatch(dialog); });
    }
    ~MainWindowFixture() {
        ui::DialogBase::SetModalHook({});
        ui::SetMessageResponder({});
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    [[nodiscard]] std::string settingsPath() const { return dir.file("ZelmorMaintenance.ini"); }

    static ConnectAction Press(int button) {
        return [button](CConnectDialog& dialog) { dialog.ClickItem(button); };
    }

    TempDir dir;
    QStringList messages;
    std::deque<ConnectAction> connectActions;
    MainAction onMain;
    std::function<void(ui::DialogBase&)> onOther;

private:
    void Dispatch(ui::DialogBase& dialog) {
        if (auto* connect = dynamic_cast<CConnectDialog*>(&dialog)) {
            ASSERT_FALSE(connectActions.empty()) << "unexpected connection dialog";
            ConnectAction action = std::move(connectActions.front());
            connectActions.pop_front();
            action(*connect);
        } else if (auto* main = dynamic_cast<CMainDialog*>(&dialog)) {
            if (onMain) {
                onMain(*main);
            }
        } else if (onOther) {
            onOther(dialog);
        }
    }
};

} // namespace zelmor::test
