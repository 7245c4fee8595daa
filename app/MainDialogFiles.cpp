// The main window's settings files: the menu bar, Save, Load and Compare over the settings file
// core, the title's mark for edits not yet sent, and the question before such edits are lost.
#include "app/AboutDialog.h"
#include "app/CompareDialog.h"
#include "app/MainDialog.h"
#include "customize/OfferedSettings.h"
#include "customize/SettingsExchange.h"
#include "customize/SettingsFile.h"
#include "pages/customize/MaintenanceDialog.h"
#include "platform/profile/ProfileFile.h"
#include "platform/text/Catalogue.h"
#include "platform/ui/MessageBox.h"
#include "res/Strings.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cstring>

namespace zelmor {
namespace {

// The section of the program's settings file that remembers where settings files were last.
constexpr const char* kFilesSection = "SettingsFiles";
constexpr const char* kFolderKey = "Folder";

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void CMainDialog::CreateMenuBar() {
    const text::FileMenuTexts& texts = text::kFileMenuTexts.In(m_settings.language);
    m_pMenuBar = new QMenuBar(this);
    QMenu* file = m_pMenuBar->addMenu(QString::fromUtf8(texts.fileMenu));
    QAction* save =
        file->addAction(QString::fromUtf8(texts.saveAs), this, &CMainDialog::OnSaveSettingsAs);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_pLoadAction =
        file->addAction(QString::fromUtf8(texts.load), this, &CMainDialog::OnLoadSettings);
    m_pLoadAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_pCompareAction =
        file->addAction(QString::fromUtf8(texts.compare), this, &CMainDialog::OnCompareWithFile);
    file->addSeparator();
    QAction* quit = file->addAction(QString::fromUtf8(texts.quit), this, [this] { OnCancel(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* help = m_pMenuBar->addMenu(QString::fromUtf8(texts.helpMenu));
    if (const QString about = CAboutDialog::MenuItemText(m_settings.language); !about.isEmpty()) {
        help->addAction(about, this, [this] { OnSysCommand(kIdmAboutBox); });
    }

    const int height = m_pMenuBar->sizeHint().height();
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && widget != m_pMenuBar && !widget->isWindow()) {
            widget->move(widget->x(), widget->y() + height);
        }
    }
    setFixedSize(width(), this->height() + height);
    m_pMenuBar->setGeometry(0, 0, width(), height);
    m_strTitle = windowTitle();
    connect(m_pMaintenanceDlg, &CMaintenanceDialog::valueEdited, this,
            &CMainDialog::UpdateUnsentMark);
    connect(m_pMaintenanceDlg, &CMaintenanceDialog::notice, this, [this](const QString& text) {
        m_strFieldNotice = text;
        ShowConnectionStatus();
    });
}

void CMainDialog::EnableFileMenu(bool enable) {
    // While a transfer runs the page's values must stay as they go out; saving them is harmless.
    if (m_pLoadAction != nullptr) {
        m_pLoadAction->setEnabled(enable);
        m_pCompareAction->setEnabled(enable);
    }
}

void CMainDialog::LoadFilesSettings(const profile::ProfileFile& settingsFile) {
    m_strSettingsFolder = settingsFile.Find(kFilesSection, kFolderKey).value_or(std::string());
}

void CMainDialog::SaveFilesSettings(profile::ProfileFile& settingsFile) const {
    // A folder name the file cannot hold on one line is not remembered.
    if (!m_strSettingsFolder.empty()) {
        static_cast<void>(settingsFile.Write(kFilesSection, kFolderKey, m_strSettingsFolder));
    }
}

QString CMainDialog::StartPath(const QString& name) const {
    const QString folder = m_strSettingsFolder.empty()
                               ? QDir::homePath()
                               : QString::fromStdString(m_strSettingsFolder);
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void CMainDialog::RememberFolder(const QString& path) {
    m_strSettingsFolder = QFileInfo(path).absolutePath().toStdString();
}

void CMainDialog::OnSaveSettingsAs() {
    const text::FileMenuTexts& texts = text::kFileMenuTexts.In(m_settings.language);
    const QString path = ui::GetSaveFileName(this, StartPath(QString::fromUtf8(texts.defaultName)),
                                             QString::fromUtf8(texts.filter));
    if (path.isEmpty()) {
        return;
    }
    RememberFolder(path);
    // What the page holds: the values it knows; an offered one it does not know is a comment.
    const std::string text = SettingsListingText(m_pMaintenanceDlg->model(), m_settings.language);
    if (const FileFailure failure = profile::ReplaceWholeFile(path.toStdString(), text)) {
        ui::ShowError(this, QString::fromUtf8(texts.cannotSave) + path + QStringLiteral("\n") +
                                Utf8(failure.Text(m_settings.language)));
    }
}

bool CMainDialog::ReadChosenFile(const QString& path, SettingsFileContents& contents) {
    RememberFolder(path);
    const SettingsFileRead read = ReadSettingsFile(path.toStdString());
    if (read.failure) {
        ui::ShowError(this, m_strCannotOpenFile + path + QStringLiteral("\n") +
                                Utf8(read.failure.Cause(m_settings.language)));
        return false;
    }
    contents = ParseSettingsFile(read.text);
    if (!contents.errors.empty()) {
        ShowRefusals(contents.errors);
        return false;
    }
    return true;
}

void CMainDialog::ShowRefusals(const std::vector<SettingsFileRefusal>& refusals) {
    const text::FileMenuTexts& texts = text::kFileMenuTexts.In(m_settings.language);
    QString text = QString::fromUtf8(texts.refused);
    const std::size_t listed = std::min(refusals.size(), kListedRefusals);
    for (std::size_t i = 0; i < listed; ++i) {
        const SettingsFileRefusal& refusal = refusals[i];
        text += QString::fromUtf8(texts.lineRefusal)
                    .arg(refusal.lineNumber)
                    .arg(Utf8(RefusalReason(refusal, m_settings.language)), Utf8(refusal.text)) +
                QStringLiteral("\n");
    }
    if (refusals.size() > listed) {
        text += Utf8(MoreRefusalsText(refusals.size() - listed, m_settings.language)) +
                QStringLiteral("\n");
    }
    ui::ShowWarning(this, text);
}

void CMainDialog::TakeFileValues(const SettingsFileContents& contents) {
    CSettingsModel& model = m_pMaintenanceDlg->model();
    const SettingsFileCheck check =
        CheckSettingsFile(contents.settings, model, m_pMaintenanceDlg->limits());
    if (!check.refusals.empty()) {
        ShowRefusals(check.refusals);
        return;
    }
    ApplySettingChanges(model, check.changes);
    m_pMaintenanceDlg->ShowCategory();
    UpdateUnsentMark();
    ui::MessageBox(this, QString::fromUtf8(text::kFileMenuTexts.In(m_settings.language).changed)
                             .arg(check.changes.size()));
}

bool CMainDialog::AskForSettingsFile(SettingsFileContents& contents) {
    if (m_pExchange->IsRunning()) {
        return false;
    }
    const QString path =
        ui::GetOpenFileName(this, StartPath(QString()),
                            QString::fromUtf8(text::kFileMenuTexts.In(m_settings.language).filter));
    return !path.isEmpty() && ReadChosenFile(path, contents);
}

void CMainDialog::OnLoadSettings() {
    SettingsFileContents contents;
    if (AskForSettingsFile(contents)) {
        TakeFileValues(contents);
    }
}

void CMainDialog::OnCompareWithFile() {
    SettingsFileContents contents;
    if (!AskForSettingsFile(contents)) {
        return;
    }
    CCompareDialog compare(SettingsFileDifferences(contents.settings, m_pMaintenanceDlg->model()),
                           m_settings.language, this);
    if (compare.DoModal() == ui::IDOK) {
        TakeFileValues(contents);
    }
}

void CMainDialog::UpdateUnsentMark() {
    setWindowTitle(m_pExchange->HasUnsentChanges() ? QStringLiteral("*") + m_strTitle : m_strTitle);
}

bool CMainDialog::MayCloseWithUnsentEdits() {
    if (!m_pExchange->HasUnsentChanges()) {
        return true;
    }
    return AskDiscard(QString::fromUtf8(text::kFileMenuTexts.In(m_settings.language).unsentClose));
}

bool CMainDialog::MayReceiveOverUnsentEdits() {
    if (!m_pExchange->HasUnsentChanges()) {
        return true;
    }
    return AskDiscard(
        QString::fromUtf8(text::kFileMenuTexts.In(m_settings.language).unsentReceive));
}

bool CMainDialog::AskDiscard(const QString& text) {
    // Enter must not throw work away: the question's default is No.
    return ui::ShowMessage(this,
                           ui::MessageRequest{text, QString(), ui::MessageButtons::YesNoDefaultNo,
                                              ui::MessageIcon::Warning}) == ui::IDYES;
}

} // namespace zelmor
