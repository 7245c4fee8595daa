// The main window's settings files: Save settings as, Load settings and Compare with file over
// the settings file core, and the folder their dialogs start in.
#include "app/SettingsFileCommands.h"

#include "app/CompareDialog.h"
#include "customize/SettingsExchange.h"
#include "customize/SettingsFile.h"
#include "pages/customize/MaintenanceDialog.h"
#include "platform/profile/ProfileFile.h"
#include "platform/text/Catalogue.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace zelmor {
namespace {

// The section of the program's settings file that remembers where settings files were last.
constexpr const char* kFilesSection = "SettingsFiles";
// The key under kFilesSection that holds the folder of the last settings file saved or opened.
constexpr const char* kFolderKey = "Folder";

// Passes the length explicitly, so the bytes are read as UTF-8 without depending on a terminating
// zero.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// valuesTaken may be empty; TakeFileValues checks it before the call.
CSettingsFileCommands::CSettingsFileCommands(QWidget* window, CMaintenanceDialog* page,
                                             const CSettingsExchange& exchange,
                                             std::function<void()> valuesTaken)
    : m_window(window), m_page(page), m_exchange(exchange), m_valuesTaken(std::move(valuesTaken)) {}

void CSettingsFileCommands::LoadSettings(const profile::ProfileFile& settingsFile) {
    // A missing key leaves the folder empty, which StartPath turns into the home folder.
    m_folder = settingsFile.Find(kFilesSection, kFolderKey).value_or(std::string());
}

void CSettingsFileCommands::SaveSettings(profile::ProfileFile& settingsFile) const {
    // A folder name the file cannot hold on one line is not remembered.
    if (!m_folder.empty()) {
        static_cast<void>(settingsFile.Write(kFilesSection, kFolderKey, m_folder));
    }
}

QString CSettingsFileCommands::StartPath(const QString& name) const {
    // With folder /data/prn and name printer.txt, the start path is /data/prn/printer.txt; an
    // empty name, as Load and Compare pass, gives the folder alone.
    const QString folder = m_folder.empty() ? QDir::homePath() : QString::fromStdString(m_folder);
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void CSettingsFileCommands::RememberFolder(const QString& path) {
    // Keeps the chosen file's folder, made absolute, not the file itself.
    m_folder = QFileInfo(path).absolutePath().toStdString();
}

void CSettingsFileCommands::SaveAs() {
    const text::FileMenuTexts& texts = text::kFileMenuTexts.In(m_language);
    const QString path = ui::GetSaveFileName(
        m_window, StartPath(QString::fromUtf8(texts.defaultName)), QString::fromUtf8(texts.filter));
    // An empty path means the dialog was cancelled: nothing is remembered or written.
    if (path.isEmpty()) {
        return;
    }
    // Remembered before writing, so even after a failed save the next dialog starts in the same
    // folder.
    RememberFolder(path);
    // What the page holds: the values it knows; an offered one it does not know is a comment.
    const std::string text = SettingsListingText(m_page->model(), m_language);
    // The if tests the returned FileFailure as a condition; its text, in the page's language,
    // follows the path in the error box.
    if (const FileFailure failure = profile::ReplaceWholeFile(path.toStdString(), text)) {
        ui::ShowError(m_window, QString::fromUtf8(texts.cannotSave) + path + QStringLiteral("\n") +
                                    Utf8(failure.Text(m_language)));
    }
}

bool CSettingsFileCommands::ReadChosenFile(const QString& path, SettingsFileContents& contents) {
    // Remembered before reading, so an unreadable file still moves the next dialog's start folder.
    RememberFolder(path);
    const SettingsFileRead read = ReadSettingsFile(path.toStdString());
    if (read.failure) {
        ui::ShowError(m_window, QString::fromUtf8(text::kMainTexts.In(m_language).cannotOpenFile) +
                                    path + QStringLiteral("\n") +
                                    Utf8(read.failure.Cause(m_language)));
        return false;
    }
    // Parsing runs only on text that was read, and any parse error refuses the whole file: nothing
    // from it reaches the page.
    contents = ParseSettingsFile(read.text);
    if (!contents.errors.empty()) {
        ShowRefusals(contents.errors);
        return false;
    }
    return true;
}

void CSettingsFileCommands::ShowRefusals(const std::vector<SettingsFileRefusal>& refusals) {
    const text::FileMenuTexts& texts = text::kFileMenuTexts.In(m_language);
    QString text = QString::fromUtf8(texts.refused);
    // Caps the listing: were the limit 10, 14 refusals would list ten lines and end with a line
    // for the 4 others.
    const std::size_t listed = std::min(refusals.size(), kListedRefusals);
    for (std::size_t i = 0; i < listed; ++i) {
        const SettingsFileRefusal& refusal = refusals[i];
        text += QString::fromUtf8(texts.lineRefusal)
                    .arg(refusal.lineNumber)
                    .arg(Utf8(RefusalReason(refusal, m_language)), Utf8(refusal.text)) +
                QStringLiteral("\n");
    }
    if (refusals.size() > listed) {
        text += Utf8(MoreRefusalsText(refusals.size() - listed, m_language)) + QStringLiteral("\n");
    }
    ui::ShowWarning(m_window, text);
}

void CSettingsFileCommands::TakeFileValues(const SettingsFileContents& contents) {
    CSettingsModel& model = m_page->model();
    // Every value is checked against the page's model and limits before any is applied; a single
    // refusal takes none of them.
    const SettingsFileCheck check = CheckSettingsFile(contents.settings, model, m_page->limits());
    if (!check.refusals.empty()) {
        ShowRefusals(check.refusals);
        return;
    }
    // Changes are applied first, so ShowCategory and the valuesTaken callback both see the new
    // values before the message box.
    ApplySettingChanges(model, check.changes);
    m_page->ShowCategory();
    if (m_valuesTaken) {
        m_valuesTaken();
    }
    // The count is the number of changes the check accepted; a file that matches the page reports
    // 0.
    ui::MessageBox(
        m_window,
        QString::fromUtf8(text::kFileMenuTexts.In(m_language).changed).arg(check.changes.size()));
}

bool CSettingsFileCommands::AskForSettingsFile(SettingsFileContents& contents) {
    // While an exchange runs no file dialog opens, and both Load and Compare return without
    // effect.
    if (m_exchange.IsRunning()) {
        return false;
    }
    const QString path =
        ui::GetOpenFileName(m_window, StartPath(QString()),
                            QString::fromUtf8(text::kFileMenuTexts.In(m_language).filter));
    // A cancelled dialog short-circuits, so no folder is remembered and nothing is read.
    return !path.isEmpty() && ReadChosenFile(path, contents);
}

void CSettingsFileCommands::Load() {
    SettingsFileContents contents;
    if (AskForSettingsFile(contents)) {
        TakeFileValues(contents);
    }
}

void CSettingsFileCommands::CompareWithFile() {
    SettingsFileContents contents;
    if (!AskForSettingsFile(contents)) {
        return;
    }
    // The differences are computed before anything changes; on OK the same check as Load decides
    // what is taken.
    CCompareDialog compare(SettingsFileDifferences(contents.settings, m_page->model()), m_language,
                           m_window);
    if (compare.DoModal() == ui::IDOK) {
        TakeFileValues(contents);
    }
}

} // namespace zelmor
