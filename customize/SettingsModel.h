#pragma once

#include "customize/SettingNumbers.h"
#include "customize/SettingValue.h"

#include <array>
#include <cstdint>

namespace zelmor {

// The tool's copy of the printer's 214 settings, one record per setting number, each value as
// the printer holds it (its wire value; a list's rows exist on the page only). The page edits
// the records, the settings exchange reads and stores wire values through GetSetting and
// SetSetting, and the limits file sets each record's limits at start-up. Numbers that are not
// settings (0, 5, 999, anything above 287, negatives) are ignored everywhere.
class CSettingsModel {
public:
    // Every field of every record is 0.
    CSettingsModel() = default;

    // For a setting: writes its wire value to `wireValue` and returns whether it is to be sent
    // (its value differs from the exchanged one, or it went out since the printer's value was
    // last stored; before the printer reported it, only when the user chose the whole value). For a
    // counter-reset setting: wire value 0 and true while its reset request is raised, otherwise
    // false. For any other number: false, `wireValue` left as it was.
    [[nodiscard]] bool GetSetting(int number, std::int32_t& wireValue) const;

    // Stores a value received from the printer as both the edited and the exchanged value, not
    // clamped to the limits, and marks the setting received. A counter-reset setting keeps its
    // request flag and takes the value only. Any other number changes nothing. While a reception
    // that keeps the user's choices runs (BeginReceive), a chosen value stays the edited one and
    // the printer's becomes its exchanged value.
    void SetSetting(int number, std::int32_t wireValue);

    // The user gave the whole value of a setting: it may go out before the printer's value is
    // known. Other numbers change nothing.
    void Choose(int number, std::int32_t value);

    // A reception starts: every setting counts as not received until the printer reports it
    // again, since the printer may have changed (or been swapped) since its last answer. Values
    // stay; with `keepChoices` the values the user chose stay the edited ones.
    void BeginReceive(bool keepChoices);

    // A new connection: no value is the printer's any more. The values the user chose stay
    // chosen (their edits are not lost), nothing counts as sent or delivered.
    void ForgetPrinter();

    // How many settings the printer reported since the last BeginReceive or ForgetPrinter.
    [[nodiscard]] int ReceivedCount() const;

    // Sets the limits of one setting (SettingValue::SetLimits); other numbers change nothing.
    // A list setting's limits bound its rows: its value becomes the code of the row they pull
    // the value's row into (the first row for a value no row stands for).
    void SetLimits(int number, std::int32_t lower, std::int32_t upper);

    // Records that the setting's current value has been handed to the printer link, so that it
    // counts as changed until the printer's value is stored again.
    void MarkSent(int number);

    // Records that a Send which carried `value` (an edited value) has finished.
    void MarkDelivered(int number, std::int32_t value);

    // The record of `number`, or null when the number is not a setting.
    [[nodiscard]] SettingValue* Find(int number);
    [[nodiscard]] const SettingValue* Find(int number) const;

private:
    std::array<SettingValue, kSettingCount> m_settings{};
    bool m_bKeepChoices = false;
};

} // namespace zelmor
