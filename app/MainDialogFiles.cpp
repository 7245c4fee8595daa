// The main window's menu bar (its file commands are CSettingsFileCommands'), the title's mark
// for edits not yet sent, and the question before such edits are lost.
#include "app/AboutDialog.h"
#include "app/MainDialog.h"
#include "app/SettingsFileCommands.h"
#include "customize/SettingsExchange.h"
#include "pages/customize/MaintenanceDialog.h"
#include "platform/text/Catalogue.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace zelmor {

// Runs from OnInitDialog after FitPages and after the status line exists, so every control and
// page created by then moves down with the rest; the lambdas call m_files, which the constructor
// has already made.
void CMainDialog::CreateMenuBar() {
    const text::FileMenuTexts& texts = text::kFileMenuTexts.In(m_settings.language);
    m_pMenuBar = new QMenuBar(this);
    QMenu* file = m_pMenuBar->addMenu(QString::fromUtf8(texts.fileMenu));
    QAction* save =
        file->addAction(QString::fromUtf8(texts.saveAs), this, [this] { m_files->SaveAs(); });
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_pLoadAction =
        file->addAction(QString::fromUtf8(texts.load), this, [this] { m_files->Load(); });
    m_pLoadAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_pCompareAction = file->addAction(QString::fromUtf8(texts.compare), this,
                                       [this] { m_files->CompareWithFile(); });
    file->addSeparator();
    // Quit goes through OnCancel, so it asks the same questions as Escape about a running transfer
    // and unsent edits.
    QAction* quit = file->addAction(QString::fromUtf8(texts.quit), this, [this] { OnCancel(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* help = m_pMenuBar->addMenu(QString::fromUtf8(texts.helpMenu));
    // As in the context menu, an empty About text means no About item.
    if (const QString about = CAboutDialog::MenuItemText(m_settings.language); !about.isEmpty()) {
        help->addAction(about, this, [this] { OnSysCommand(kIdmAboutBox); });
    }

    const int height = m_pMenuBar->sizeHint().height();
    // Child windows are skipped because they are not placed within this window's content. With a
    // menu bar 22 pixels high, a control at y = 3 ends up at y = 25.
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && widget != m_pMenuBar && !widget->isWindow()) {
            widget->move(widget->x(), widget->y() + height);
        }
    }
    // FitPages has already fixed the size; this keeps the width and adds only the menu bar's
    // height.
    setFixedSize(width(), this->height() + height);
    m_pMenuBar->setGeometry(0, 0, width(), height);
    // The unsent mark is always put in front of this title, so the title must be set before this
    // point.
    m_strTitle = windowTitle();
    connect(m_pMaintenanceDlg, &CMaintenanceDialog::valueEdited, this,
            &CMainDialog::UpdateUnsentMark);
    // An empty notice brings back the port text in the status line.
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

void CMainDialog::UpdateUnsentMark() {
    // For example, a title "Setup" becomes "*Setup" while the exchange holds unsent changes, and
    // goes back to "Setup" once it has none.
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

// Only Yes gives true; No, or closing the box, keeps the work.
bool CMainDialog::AskDiscard(const QString& text) {
    // Enter must not throw work away: the question's default is No.
    return ui::ShowMessage(this,
                           ui::MessageRequest{text, QString(), ui::MessageButtons::YesNoDefaultNo,
                                              ui::MessageIcon::Warning}) == ui::IDYES;
}

} // namespace zelmor
