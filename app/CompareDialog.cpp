/*
 * Fills the comparison dialog when it opens. Captions and buttons come from the compare texts of
 * the chosen language, and a read-only table of four columns is laid over the template's framed
 * area, with one row per difference in the order given. OK is enabled only when there is at least
 * one difference, so taking the file's values is never offered for an empty list.
 */
#include "app/CompareDialog.h"

#include "platform/text/Catalogue.h"

#include <QHeaderView>
#include <QTableWidget>

namespace zelmor {
namespace {

// The framed control whose place and size the table takes; it stays in the template but is hidden
// once the table is placed.
constexpr int kTableArea = 1502;

// Passing the explicit length converts the whole std::string as UTF-8, rather than stopping at the
// first null byte.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CCompareDialog::CCompareDialog(std::vector<SettingChange> differences, Language language,
                               QWidget* parent)
    : ui::DialogBase(205, parent), m_differences(std::move(differences)), m_language(language) {}

bool CCompareDialog::OnInitDialog() {
    const text::CompareTexts& texts = text::kCompareTexts.In(m_language);
    setWindowTitle(QString::fromUtf8(texts.caption));
    // The count text's placeholder takes the number of differences: three differences put 3 in its
    // place.
    SetItemText(kCountText, QString::fromUtf8(texts.count).arg(m_differences.size()));
    SetItemText(ui::IDOK, QString::fromUtf8(texts.take));
    SetItemText(ui::IDCANCEL, QString::fromUtf8(texts.close));
    EnableItem(ui::IDOK, !m_differences.empty());

    // The table takes the framed area's place.
    QWidget* area = item(kTableArea);
    // The table is a child of the dialog, which deletes it; table() returns null until this has
    // run.
    m_pTable = new QTableWidget(static_cast<int>(m_differences.size()), 4, this);
    m_pTable->setGeometry(area->geometry());
    area->hide();
    for (int column = 0; column < 4; ++column) {
        m_pTable->setHorizontalHeaderItem(
            column, new QTableWidgetItem(QString::fromUtf8(texts.columns[column])));
    }
    m_pTable->verticalHeader()->hide();
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (std::size_t i = 0; i < m_differences.size(); ++i) {
        const SettingChange& difference = m_differences[i];
        const int row = static_cast<int>(i);
        // %03d pads to three digits, so setting 16 shows as 016 and setting 281 as 281.
        m_pTable->setItem(row, 0,
                          new QTableWidgetItem(QString::asprintf("%03d", difference.number)));
        m_pTable->setItem(row, 1,
                          new QTableWidgetItem(Utf8(SettingName(difference.number, m_language))));
        // A setting the page never received shows the not-received text instead of a value.
        m_pTable->setItem(
            row, 2,
            new QTableWidgetItem(
                Utf8(difference.heldKnown
                         ? ShownSettingValue(difference.number, difference.heldValue, m_language)
                         : NotReceivedText(m_language))));
        m_pTable->setItem(row, 3,
                          new QTableWidgetItem(Utf8(
                              ShownSettingValue(difference.number, difference.value, m_language))));
    }
    // Columns first fit their contents; the last column then stretches over whatever width
    // remains.
    m_pTable->resizeColumnsToContents();
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->show();
    return true;
}

} // namespace zelmor
