#pragma once

#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/TempDir.h"

#include <QStringList>
#include <QTabBar>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace zelmor::test {

// The program's own drivers: the termios backend.
inline comm::CommDriverFactory TermiosDrivers() {
    return [](const comm::PortDevices& devices) {
        return std::make_unique<comm::TermiosDriver>(devices);
    };
}

// Hands `window` responders with only a modal one: every dialog it or a window it owns runs
// modally is worked by `modal`.
inline void HandModal(QWidget& window, std::function<void(ui::DialogBase&)> modal) {
    auto responders = std::make_shared<ui::Responders>();
    responders->modal = std::move(modal);
    ui::HandResponders(window, std::move(responders));
}

// Runs the program's start-up in a temporary executable folder with scripted answers, handed to
// the program as its responders: each connection dialog takes the next scripted action, the
// main window runs `onMain`, every message box is recorded and answered by `answer` (OK when
// there is none), and each file dialog by `fileAnswer` (Cancel when there is none).
class MainWindowFixture {
public:
    using ConnectAction = std::function<void(CConnectDialog&)>;
    using MainAction = std::function<void(CMainDialog&)>;

    MainWindowFixture() {
        auto scripted = std::make_shared<ui::Responders>();
        scripted->message = [this](QWidget*, const ui::MessageRequest& request) {
            messages.append(request.text);
            details.append(request.detail);
            icons.push_back(request.icon);
            buttons.push_back(request.buttons);
            return answer ? answer(request.text, request.buttons) : ui::IDOK;
        };
        scripted->file = [this](QWidget*, ui::FileDialogKind kind, const QString& initial,
                                const QString&) {
            return fileAnswer ? fileAnswer(kind, initial) : QString();
        };
        scripted->modal = [this](ui::DialogBase& dialog) { Dispatch(dialog); };
        responders = std::move(scripted);
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    [[nodiscard]] std::string settingsPath() const { return dir.file("ZelmorMaintenance.ini"); }

    // A settings file that chooses COM1 mapped to `device`, without parity (a pseudo-terminal
    // takes none).
    void ChooseCom1(const std::string& device) const {
        WriteFile(settingsPath(), "[PortDevices]\nCOM1=" + device +
                                      "\n[InitialConnect]\nPORT____=COM1\nPARITYBT=3\n"
                                      "COM_____=COM1\n");
    }

    // The user clicks `button` of the connection dialog where it is drawn.
    static ConnectAction Press(int button) {
        return [button](CConnectDialog& dialog) { ClickThrough(dialog.item(button)); };
    }

    // The user clicks tab `index` of the main window's tab bar.
    static void ShowTab(CMainDialog& main, int index) {
        auto* bar = main.itemAs<ui::TabControl>(1000)->tabBar();
        if (main.itemAs<ui::TabControl>(1000)->curSel() != index) {
            ClickThrough(bar, bar->tabRect(index).center());
        }
    }

    TempDir dir;
    QStringList messages;
    QStringList details;                // each message box's detail text, empty where it had none
    std::vector<ui::MessageIcon> icons; // each message box's icon
    std::vector<ui::MessageButtons> buttons; // and its buttons
    std::deque<ConnectAction> connectActions;
    MainAction onMain;
    std::function<int(const QString& text, ui::MessageButtons buttons)> answer;
    std::function<QString(ui::FileDialogKind kind, const QString& initialPath)> fileAnswer;
    // What the fixture hands to the program (CMaintenanceApp) or to a window it makes itself.
    std::shared_ptr<const ui::Responders> responders;
    // The drivers the main window connects with.
    comm::CommDriverFactory makeDriver = TermiosDrivers();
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
