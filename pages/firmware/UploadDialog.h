#pragma once

#include "platform/text/Language.h"
#include "platform/ui/DialogBase.h"

#include <cstdint>
#include <string>

class QLabel;

namespace zelmor {

namespace profile {
class ProfileFile;
}

// The firmware loading page behind the main window's first tab (template 200). It only collects
// the image path and shows the transfer's state: Send posts WM_FW_START to the main window,
// Stop posts WM_FW_STOP, and the transfer calls back SetSendState and the progress operations.
//
// WM_FW_START carries in lParam the address of the page's path, a `const std::string*`
// (UTF-8), read as `*reinterpret_cast<const std::string*>(event->lParam())`. The string belongs
// to the page and lives as long as the page; wParam is 0. WM_FW_STOP carries no parameters.
class CUploadDialog : public ui::DialogBase {
    Q_OBJECT
public:
    // `mainWnd` is the main window: the page's parent and the target of its posted messages.
    explicit CUploadDialog(QWidget* mainWnd);

    // Stores the language and captions the page in it; the Send/Stop button gets its idle text.
    void SetTexts(Language language);

    // Reads "UPL_PATH" of section "UploadDialog" (empty when absent) and shows it in 1101.
    void LoadSettings(const profile::ProfileFile& settingsFile);
    // Takes the text of 1101 as the path and writes it as "UPL_PATH" into the file object; a
    // refused write (a path with a line break) is traced.
    void SaveSettings(profile::ProfileFile& settingsFile);

    // `readyToSend` true: the printer is connected and no transfer runs (one ended, or the link
    // was just opened); the button is enabled with its idle text and the page leaves its sending
    // mode. false: a transfer has started; the button offers Stop.
    void SetSendState(bool readyToSend);
    // The link is gone (no connection): the button is disabled with its idle text and the page
    // leaves its sending mode, so that nothing can be started or stopped without a link.
    void LinkGone();

    // Shows the total in 1106 ("%9d") and scales the progress bar's range to at most 65535 by
    // dividing the total by 10 as often as needed. An empty image has nothing left to send: its
    // bar shows full rather than as busy.
    void SetProgressRange(std::int64_t total);
    // Shows the count in 1105 ("%9d/"), moves the bar to the count scaled like the total
    // (kept within the bar's range) and repaints the page at once.
    void SetProgressPos(std::int64_t done);
    // The wait line under the progress: how many times the printer has refused the block being
    // sent, how long it has said nothing, and after a Stop how long until it takes a new load.
    // Each part shows while its number is above 0.
    void SetRefusals(int count);
    void SetSilence(int seconds);
    void SetNewLoadIn(int seconds);
    [[nodiscard]] QString WaitLine() const;

    // Browse and the path field: off while a load runs, so that the page keeps showing the
    // file being loaded.
    void EnableBrowse(bool enable);

    // The path that Send posts: the text of 1101 when Send was pressed.
    [[nodiscard]] const std::string& path() const { return m_strPath; }
    [[nodiscard]] bool isSending() const { return m_bSending; }
    [[nodiscard]] int progressScale() const { return m_nProgressScale; }
    [[nodiscard]] Language language() const { return m_nLanguage; }

protected:
    // Enter and Escape inside the page must never end it.
    void OnOK() override {}
    void OnCancel() override {}
    void OnCommand(int id, int code, int param) override;
    bool OnInitDialog() override;

private:
    void OnBrowse();
    void OnSendStop();
    [[nodiscard]] QString SendText() const;
    [[nodiscard]] QString StopText() const;

    std::string m_strPath;
    QWidget* m_pMainWnd;
    bool m_bSending = false;
    int m_nProgressScale = 0;
    bool m_bEmptyImage = false;
    Language m_nLanguage = Language::Japanese;
    void UpdateWaitLine();

    QLabel* m_pWaitLine = nullptr;
    int m_nRefusals = 0;
    int m_nSilentSeconds = 0;
    int m_nNewLoadIn = 0;
};

} // namespace zelmor
