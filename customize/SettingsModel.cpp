#include "customize/SettingsModel.h"

#include "customize/SettingEncoding.h"

namespace zelmor {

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
    if (IsCounterResetSetting(number)) {
        if (setting->exchangedValue == 0) {
            return false;
        }
        wireValue = 0;
        return true;
    }
    wireValue = EncodeWireValue(number, setting->value);
    return setting->ValueDiffers() || setting->sentSinceExchange;
}

void CSettingsModel::SetSetting(int number, std::int32_t wireValue) {
    SettingValue* setting = Find(number);
    if (setting == nullptr) {
        return;
    }
    const std::int32_t value = DecodeWireValue(number, wireValue);
    setting->value = value;
    setting->received = true;
    if (IsCounterResetSetting(number)) {
        return;
    }
    setting->exchangedValue = value;
    setting->sentSinceExchange = false;
    setting->delivered = false;
}

void CSettingsModel::SetLimits(int number, std::int32_t lower, std::int32_t upper) {
    if (SettingValue* setting = Find(number)) {
        setting->SetLimits(lower, upper);
    }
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
