#include "pages/customize/MaintenanceDialog.h"

#include "customize/OfferedSettings.h"
#include "customize/SettingEncoding.h"
#include "link/LinkMessages.h"
#include "platform/profile/ProfileFile.h"
#include "platform/text/Catalogue.h"
#include "platform/trace/Trace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TabOrder.h"
#include "platform/ui/UserMessage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace zelmor {
namespace {

enum ControlId : int {
    kCategoryList = 2000,
    kSendButton = 2001,
    kReceiveButton = 2002,
    kWriteButton = 2003,
    kFirstLabel = 4000,
    kFirstField = 4100,
    kFirstSpin = 4200,
    kFirstList = 4300,
    kFirstSwitch = 4400,
};

constexpr int kTransferButtons[] = {kSendButton, kReceiveButton, kWriteButton};

// First and last id of each part of the control pool, in the order they are hidden.
struct PoolRange {
    int first;
    int last;
};
constexpr PoolRange kPool[] = {
    {4000, 4031}, // labels
    {4050, 4061}, // frames
    {4100, 4131}, // numeric fields
    {4200, 4231}, // spin buttons
    {4300, 4324}, // option lists
    {4400, 4431}, // switch buttons
};

// Heights of the placed controls, in pixels of the page.
constexpr int kSwitchHeight = 30;
constexpr int kOnOffDropHeight = 300;
constexpr int kOptionDropHeight = 250;
constexpr int kFieldHeight = 20;
constexpr int kSpinWidth = 10;

// The width at which a closed list shows its longest row whole, arrow and frame included.
int ListWidthForRows(const QComboBox& list) {
    int textWidth = 0;
    for (int row = 0; row < list.count(); ++row) {
        // The blanks that pad a row at its end show nothing and may be cut.
        QString text = list.itemText(row);
        while (text.endsWith(QLatin1Char(' '))) {
            text.chop(1);
        }
        textWidth = qMax(textWidth, list.fontMetrics().horizontalAdvance(text));
    }
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.editable = false;
    option.frame = list.hasFrame();
    const QSize contents(textWidth, list.fontMetrics().height());
    return list.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &list).width();
}

bool InRange(int id, int first, int count) {
    return id >= first && id < first + count;
}

} // namespace

CMaintenanceDialog::CMaintenanceDialog(QWidget* owner)
    : ui::DialogBase(201, owner), m_pOwner(owner) {
    m_limits.SetTarget(
        [this](int setting, int lower, int upper) { m_model.SetLimits(setting, lower, upper); });
}

bool CMaintenanceDialog::OnInitDialog() {
    for (int i = 0; i < kNumberFieldCount; ++i) {
        CNumericEdit& field = m_numericEdits[static_cast<std::size_t>(i)];
        field.SubclassDlgItem(itemAs<QLineEdit>(kFirstField + i));
        connect(&field, &CNumericEdit::updated, this,
                [this, i] { OnNumberUpdated(kFirstField + i, i); });
    }
    return true;
}

void CMaintenanceDialog::SetupCategories(Language language) {
    m_language = language;
    const text::MaintenanceTexts& texts = text::kMaintenanceTexts.In(m_language);
    static_assert(std::tuple_size_v<decltype(texts.categories)> == kCategoryCount);

    ResetContent(kCategoryList);
    for (const char* category : texts.categories) {
        AddString(kCategoryList, QString::fromUtf8(category));
    }
    for (size_t i = 0; i < texts.buttons.size(); ++i) {
        SetItemText(kTransferButtons[i], QString::fromUtf8(texts.buttons[i]));
    }
    HideAllControls();
    LayoutMemorySwitches();
    SetCurSel(kCategoryList, static_cast<int>(SettingsCategory::MemorySwitch));
}

void CMaintenanceDialog::ShowCategory() {
    // A note about a field of the category shown so far no longer applies.
    emit notice(QString());
    setUpdatesEnabled(false);
    HideAllControls();
    switch (GetCurSel(kCategoryList)) {
    case static_cast<int>(SettingsCategory::MemorySwitch):
        LayoutMemorySwitches();
        break;
    case static_cast<int>(SettingsCategory::Interface):
        LayoutInterface();
        break;
    case static_cast<int>(SettingsCategory::Mechanical):
        LayoutMechanical();
        break;
    case static_cast<int>(SettingsCategory::Character):
        LayoutCharacter();
        break;
    case static_cast<int>(SettingsCategory::Presenter):
        LayoutPresenter();
        break;
    case static_cast<int>(SettingsCategory::PageLayout):
        LayoutPageLayout();
        break;
    default:
        break; // no category: the pool stays hidden
    }
    setUpdatesEnabled(true);
    // The category's controls take their tab stops where they now stand.
    ui::OrderTabStopsByLayout(window());
    if (m_pOwner != nullptr) {
        m_pOwner->update();
    }
}

void CMaintenanceDialog::HideAllControls() {
    for (const PoolRange& range : kPool) {
        for (int id = range.first; id <= range.last; ++id) {
            ShowItem(id, false);
        }
    }
}

void CMaintenanceDialog::EnableTransferButtons(bool enable) {
    for (const int id : kTransferButtons) {
        EnableItem(id, enable);
    }
}

void CMaintenanceDialog::LoadLimits(const profile::ProfileFile& settingsFile) {
    m_limits.LoadLimits(settingsFile);
}

void CMaintenanceDialog::SaveLimits(profile::ProfileFile& settingsFile) {
    if (!m_limits.SaveLimits(settingsFile)) {
        Trace("MaintenanceDialog: the setting limits could not all be written to " +
              settingsFile.Path() + "\n");
    }
}

void CMaintenanceDialog::OnCommand(int id, int code, int param) {
    if (id == kCategoryList && code == ui::CBN_SELCHANGE) {
        ShowCategory();
    } else if (id == kSendButton && code == ui::BN_CLICKED) {
        ui::PostUserMessage(m_pOwner, link::WM_SETTINGS_SEND, 0, 0);
    } else if (id == kReceiveButton && code == ui::BN_CLICKED) {
        ui::PostUserMessage(m_pOwner, link::WM_SETTINGS_RECEIVE, 0, 0);
    } else if (id == kWriteButton && code == ui::BN_CLICKED) {
        ui::PostUserMessage(m_pOwner, link::WM_SETTINGS_WRITE, 0, 0);
    } else if (InRange(id, kFirstSwitch, kSwitchButtonCount) && code == ui::BN_CLICKED) {
        const SwitchBit* entry = FindSwitchBit(id - kFirstSwitch);
        OnSwitchBitClicked(id, id - kFirstSwitch, entry->displayId, entry->bit);
    } else if (InRange(id, kFirstList, kOptionListCount) && code == ui::CBN_SELCHANGE) {
        OnOptionSelected(id, id - kFirstList);
    } else if (InRange(id, kFirstSpin, kNumberFieldCount) && code == ui::UDN_DELTAPOS) {
        OnVScroll(id, param);
    } else {
        // The numeric fields report through their own update notification, not the edit's.
        ui::DialogBase::OnCommand(id, code, param);
    }
}

int CMaintenanceDialog::SelectedCategory() const {
    return GetCurSel(kCategoryList);
}

int CMaintenanceDialog::Value(int setting) const {
    const SettingValue* record = m_model.Find(setting);
    return record == nullptr ? 0 : record->value;
}

void CMaintenanceDialog::StoreValue(int setting, int value, bool whole) {
    SettingValue* record = m_model.Find(setting);
    if (record == nullptr || (record->value == value && (!whole || record->chosen))) {
        return;
    }
    if (whole) {
        m_model.Choose(setting, value);
    } else {
        record->value = value;
    }
    emit valueEdited();
}

void CMaintenanceDialog::OnSwitchBitClicked(int id, int index, int displayId, int bit) {
    const bool checked = IsItemChecked(id);
    if (SelectedCategory() != static_cast<int>(SettingsCategory::MemorySwitch)) {
        return;
    }
    const int setting = kSwitchBitTable[static_cast<std::size_t>(index)].setting;
    const auto mask = static_cast<std::uint32_t>(1u << bit);
    auto value = static_cast<std::uint32_t>(Value(setting));
    value = checked ? (value | mask) : (value & ~mask);
    StoreValue(setting, static_cast<int>(value), false);
    SetItemText(displayId, SwitchByteText(setting));
}

void CMaintenanceDialog::OnOptionSelected(int id, int index) {
    const int category = SelectedCategory();
    if (category < 0 || category == static_cast<int>(SettingsCategory::MemorySwitch)) {
        return;
    }
    const int setting = OptionListSetting(category, index);
    if (setting == 0) {
        return;
    }
    // The entry after the rows stands for the printer's value that no row stands for.
    if (const std::optional<WireCode> code = RowToWire(setting, ListRow{GetCurSel(id)})) {
        StoreValue(setting, code->value, true);
    } else if (const std::optional<std::int32_t>& unknown =
                   m_unknownEntries[static_cast<std::size_t>(index)]) {
        StoreValue(setting, *unknown, true);
    }
}

void CMaintenanceDialog::OnNumberUpdated(int /*id*/, int index) {
    const int setting = NumberFieldSetting(SelectedCategory(), index);
    if (setting == 0) {
        return;
    }
    const CNumericEdit& field = m_numericEdits[static_cast<std::size_t>(index)];
    // A layout pulling a value into the limits is no choice of the user's.
    StoreValue(setting, field.GetBoundedValue(), !m_bPlacing);
    if (m_bPlacing) {
        return;
    }
    const text::MaintenanceTexts& texts = text::kMaintenanceTexts.In(m_language);
    const SettingValue* record = m_model.Find(setting);
    if (const std::optional<int> reached = field.PulledFrom(); reached && record != nullptr) {
        emit notice(QString::fromUtf8(texts.pulledIntoLimits)
                        .arg(*reached)
                        .arg(record->lowerLimit)
                        .arg(record->upperLimit)
                        .arg(field.GetBoundedValue()));
    } else {
        emit notice(QString());
    }
}

QString CMaintenanceDialog::SwitchByteText(int setting) const {
    const SettingValue* record = m_model.Find(setting);
    if (record == nullptr || !record->Known()) {
        return QString::fromUtf8(text::kMaintenanceTexts.In(m_language).unknownByte);
    }
    return QString::asprintf("0x%02x", static_cast<unsigned>(record->value));
}

QString CMaintenanceDialog::NotReceivedText() const {
    return QString::fromUtf8(text::kMaintenanceTexts.In(m_language).notReceived);
}

void CMaintenanceDialog::OnVScroll(int spinId, int step) {
    const auto* spin = itemAs<ui::UpDownControl>(spinId);
    if (spin == nullptr) {
        return;
    }
    for (CNumericEdit& field : m_numericEdits) {
        if (field.edit() != nullptr && field.edit() == spin->buddy()) {
            field.StepBy(step);
            return;
        }
    }
}

void CMaintenanceDialog::PlaceLabel(int id, int x, int y, int width, int height,
                                    const QString& text) {
    QWidget* label = item(id);
    label->show();
    // A label is never shorter than a line of the page's font: the layouts' 14 pixels would cut
    // off the descenders of the 11-point font.
    if (qobject_cast<QLabel*>(label) != nullptr) {
        height = qMax(height, label->fontMetrics().height());
    }
    label->setGeometry(x, y, width, height);
    SetItemText(id, text);
}

void CMaintenanceDialog::PlaceCheckBox(int id, int x, int y, int width, bool checked,
                                       const QString& text) {
    QWidget* button = item(id);
    button->show();
    button->setGeometry(x, y, width, kSwitchHeight);
    SetItemText(id, text);
    CheckItem(id, checked);
}

void CMaintenanceDialog::PlaceList(int id, int x, int y, int width, int dropHeight) {
    auto* list = itemAs<QComboBox>(id);
    list->show();
    // The given height is that of the dropped-down list; the closed box is one row high.
    const int rowHeight = list->sizeHint().height();
    list->setGeometry(x, y, width, rowHeight);
    list->setMaxVisibleItems(qMax(1, (dropHeight - rowHeight) / qMax(1, rowHeight)));
}

void CMaintenanceDialog::FitListToRows(int id) {
    auto* list = itemAs<QComboBox>(id);
    const int needed = ListWidthForRows(*list);
    if (list->width() < needed) {
        list->resize(needed, list->height());
    }
}

void CMaintenanceDialog::PlaceOnOffList(int id, int x, int y, int width, int setting) {
    PlaceList(id, x, y, width, kOnOffDropHeight);
    // Filling a list is no choice of the user's: the model hears only of `activated`.
    ResetContent(id);
    AddString(id, QStringLiteral("OFF"));
    AddString(id, QStringLiteral("ON "));
    ShowListValue(id, setting);
}

void CMaintenanceDialog::PlaceOptionList(int id, int x, int y, int width, OptionTable options,
                                         int setting) {
    PlaceList(id, x, y, width, kOptionDropHeight);
    ResetContent(id);
    for (const OptionEntry& entry : options) {
        if (entry.label.empty()) {
            break;
        }
        AddString(
            id, QString::fromUtf8(entry.label.data(), static_cast<qsizetype>(entry.label.size())));
    }
    ShowListValue(id, setting);
}

void CMaintenanceDialog::ShowListValue(int id, int setting) {
    const SettingValue* record = m_model.Find(setting);
    if (record == nullptr || !InRange(id, kFirstList, kOptionListCount)) {
        return;
    }
    auto* list = itemAs<QComboBox>(id);
    // Shown while no row is selected: the value is not known until the printer reports it.
    list->setPlaceholderText(NotReceivedText());
    if (!record->Known()) {
        m_unknownEntries[static_cast<std::size_t>(id - kFirstList)].reset();
        FitListToRows(id);
        SetCurSel(id, -1);
        return;
    }
    // A value that no row stands for (the printer reported it) is an entry of its own after the
    // rows: shown as it is, never as a row, and picked again after a row was tried. It stays
    // while the printer's value is one, so that the user can go back to it.
    const std::optional<ListRow> row = WireToRow(setting, WireCode{record->value});
    std::optional<std::int32_t> unknown;
    if (!row) {
        unknown = record->value;
    } else if (record->received && !WireToRow(setting, WireCode{record->exchangedValue})) {
        unknown = record->exchangedValue;
    }
    m_unknownEntries[static_cast<std::size_t>(id - kFirstList)] = unknown;
    if (unknown) {
        AddString(id, QString::fromStdString(UnknownValueText(*unknown, m_language)));
    }
    FitListToRows(id);
    SetCurSel(id, row ? row->index : static_cast<int>(ListCodes(setting).size()));
}

void CMaintenanceDialog::PlaceNumericEdit(int fieldId, int spinId, int x, int y, int width,
                                          int setting) {
    const SettingValue* record = m_model.Find(setting);
    if (record == nullptr || !InRange(fieldId, kFirstField, kNumberFieldCount)) {
        return;
    }
    // The field's update notification stores its bounded value: a value outside the limits is
    // pulled into them as soon as it is shown.
    CNumericEdit& field = m_numericEdits[static_cast<std::size_t>(fieldId - kFirstField)];
    const text::MaintenanceTexts& texts = text::kMaintenanceTexts.In(m_language);
    auto* edit = itemAs<QLineEdit>(fieldId);
    edit->setPlaceholderText(NotReceivedText());
    edit->setToolTip(
        QString::fromUtf8(texts.limits).arg(record->lowerLimit).arg(record->upperLimit));
    m_bPlacing = true;
    if (record->Known()) {
        field.SetValueAndLimits(record->value, record->lowerLimit, record->upperLimit);
    } else {
        field.SetUnknown(record->value, record->lowerLimit, record->upperLimit);
    }
    m_bPlacing = false;
    auto* spin = itemAs<ui::UpDownControl>(spinId);
    edit->show();
    spin->show();
    edit->setGeometry(x, y, width, kFieldHeight);
    spin->setGeometry(x + width, y, kSpinWidth, kFieldHeight);
    spin->setBuddy(edit);
}

} // namespace zelmor
