#pragma once

#include "platform/text/Language.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace zelmor {

namespace profile {
class ProfileFile;
}
class CMaintenanceDialog;
class CSettingsExchange;
struct SettingsFileContents;
struct SettingsFileRefusal;

// The main window's settings files: Save settings as, Load settings and Compare with file over
// the settings file core, and the folder the file dialogs start in, which the program's settings
// file remembers. The window owns it, runs its commands from the menu and learns through
// `valuesTaken` when a file's values became the page's edits.
class CSettingsFileCommands {
public:
    // `window` is the parent of every dialog and message; `page` holds the values saved and
    // taken; no file is taken while `exchange` runs.
    CSettingsFileCommands(QWidget* window, CMaintenanceDialog* page,
                          const CSettingsExchange& exchange, std::function<void()> valuesTaken);

    void SetLanguage(Language language) { m_language = language; }

    // The remembered folder, from the program's settings file and back into it.
    void LoadSettings(const profile::ProfileFile& settingsFile);
    void SaveSettings(profile::ProfileFile& settingsFile) const;

    // The menu's commands, as its items and keys run them.
    void SaveAs();
    void Load();
    void CompareWithFile();

private:
    // Reads the chosen settings file; false (the user told why) when it cannot be used.
    bool ReadChosenFile(const QString& path, SettingsFileContents& contents);
    // Asks for a settings file and reads it; false when none was chosen or it cannot be used.
    bool AskForSettingsFile(SettingsFileContents& contents);
    // Takes the file's values as the user's edits, or shows the bad lines and changes nothing.
    void TakeFileValues(const SettingsFileContents& contents);
    void ShowRefusals(const std::vector<SettingsFileRefusal>& refusals);
    // The folder the file dialogs start in; remembered from the last file chosen.
    [[nodiscard]] QString StartPath(const QString& name) const;
    void RememberFolder(const QString& path);

    QWidget* m_window;
    CMaintenanceDialog* m_page;
    const CSettingsExchange& m_exchange;
    std::function<void()> m_valuesTaken;
    Language m_language = Language::Japanese;
    std::string m_folder;
};

} // namespace zelmor
