/*
 * Keeps one SettingValue record per setting and decides from its flags what goes out. SetSetting
 * stores the printer's values as the exchanged values and marks them received, Choose marks values
 * the user gave whole, and GetSetting compares and reads the send flags. MarkSent and
 * MarkDelivered record a send. BeginReceive and ForgetPrinter clear the received flags before a
 * new answer, and the keep-choices flag set by BeginReceive lets SetSetting leave chosen values as
 * the edited ones.
 */
#include "customize/SettingsModel.h"

#include "customize/SettingEncoding.h"

#include <algorithm>

namespace zelmor {

// A negative index means the number is no setting; callers of Find check for null and ignore such
// numbers.
SettingValue* CSettingsModel::Find(int number) {
    const int index = SettingIndex(number);
    return index < 0 ? nullptr : &m_settings[static_cast<std::size_t>(index)];
}

const SettingValue* CSettingsModel::Find(int number) const {
    const int index = SettingIndex(number);
    return index < 0 ? nullptr : &m_settings[static_cast<std::size_t>(index)];
}

bool CSettingsModel::GetSetting(int number, std::int32_t& wireValue) const {
    const SettingValue* setting = Find(number);
    if (setting == nullptr) {
        return false;
    }
    // A counter-reset setting goes out only while exchangedValue is nonzero, and then always as 0,
    // whatever its value field holds.
    if (IsCounterResetSetting(number)) {
        if (setting->exchangedValue == 0) {
            return false;
        }
        wireValue = 0;
        return true;
    }
    wireValue = setting->value;
    if (!setting->received) {
        // The tool's start value, or a part of one edited, would overwrite what the printer
        // holds with guesses.
        return setting->chosen;
    }
    // A received value goes out while it differs from the exchanged one or was sent since the
    // printer's value was last stored, since SetSetting is what clears sentSinceExchange.
    return setting->ValueDiffers() || setting->sentSinceExchange;
}

void CSettingsModel::SetSetting(int number, std::int32_t wireValue) {
    SettingValue* setting = Find(number);
    if (setting == nullptr) {
        return;
    }
    const std::int32_t value = wireValue;
    // A kept choice leaves value and chosen alone, while exchangedValue still takes the printer's
    // value below, so the choice can count as a change. Counter-reset settings are never kept.
    const bool keep = m_bKeepChoices && setting->chosen && !IsCounterResetSetting(number);
    if (!keep) {
        setting->value = value;
        setting->chosen = false;
    }
    setting->received = true;
    // Returning here leaves exchangedValue, which GetSetting reads as the reset request, as it
    // was.
    if (IsCounterResetSetting(number)) {
        return;
    }
    // Storing the printer's value clears both send flags, so an earlier send no longer makes the
    // setting count as changed.
    setting->exchangedValue = value;
    setting->sentSinceExchange = false;
    setting->delivered = false;
}

void CSettingsModel::Choose(int number, std::int32_t value) {
    if (SettingValue* setting = Find(number); setting != nullptr) {
        setting->value = value;
        setting->chosen = true;
    }
}

void CSettingsModel::BeginReceive(bool keepChoices) {
    m_bKeepChoices = keepChoices;
    for (SettingValue& setting : m_settings) {
        setting.received = false;
    }
}

void CSettingsModel::ForgetPrinter() {
    // Clearing the flag means a later SetSetting outside a BeginReceive overwrites chosen values
    // again.
    m_bKeepChoices = false;
    for (SettingValue& setting : m_settings) {
        setting.received = false;
        setting.sentSinceExchange = false;
        setting.delivered = false;
    }
}

int CSettingsModel::ReceivedCount() const {
    return static_cast<int>(
        std::count_if(m_settings.begin(), m_settings.end(),
                      [](const SettingValue& setting) { return setting.received; }));
}

void CSettingsModel::SetLimits(int number, std::int32_t lower, std::int32_t upper) {
    SettingValue* setting = Find(number);
    if (setting == nullptr) {
        return;
    }
    if (!IsListSetting(number)) {
        setting->SetLimits(lower, upper);
        return;
    }
    // A list's limits bound its rows, as the page counts them; the start value is the code of the
    // row they pull the held one into (the lower limit wins when the two cross).
    const ListRow held = WireToRow(number, WireCode{setting->value}).value_or(ListRow{0});
    const ListRow bounded{std::max(std::min(held.index, upper), lower)};
    const WireCode code = RowToWire(number, bounded).value_or(WireCode{setting->value});
    setting->lowerLimit = lower;
    setting->upperLimit = upper;
    setting->value = code.value;
    // The new value is also stored as the exchanged one with sentSinceExchange cleared, so value
    // and exchanged value agree after limits are set.
    setting->exchangedValue = code.value;
    setting->sentSinceExchange = false;
}

void CSettingsModel::MarkSent(int number) {
    if (SettingValue* setting = Find(number);
        setting != nullptr && !IsCounterResetSetting(number)) {
        setting->sentSinceExchange = true;
    }
}

void CSettingsModel::MarkDelivered(int number, std::int32_t value) {
    if (SettingValue* setting = Find(number);
        setting != nullptr && !IsCounterResetSetting(number)) {
        setting->delivered = true;
        setting->deliveredValue = value;
    }
}

} // namespace zelmor
