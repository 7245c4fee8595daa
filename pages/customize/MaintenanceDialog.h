#pragma once

#include "customize/OptionTables.h"
#include "customize/SettingLimits.h"
#include "customize/SettingsModel.h"
#include "pages/customize/InputBindings.h"
#include "pages/customize/NumericEdit.h"
#include "platform/text/Language.h"
#include "platform/ui/DialogBase.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// The customization page behind the main window's second tab (template 201): a category list,
// the Send, Receive and Memory Write buttons, and a pool of hidden controls that the category
// layouts show, move, caption and fill from the settings model. The operator's clicks,
// selections, keys and spin steps go straight into the model; the buttons only ask the main
// window to exchange the model with the printer.
class CMaintenanceDialog : public ui::DialogBase {
    Q_OBJECT
public:
    // `owner` is the main window: the page's requests are posted to it.
    explicit CMaintenanceDialog(QWidget* owner);

    // Installs the six category names and the button captions in `language` and shows the
    // first category.
    void SetupCategories(Language language);

    // Lays out the category selected in list 2000 again from the model; with no selection the
    // pool stays hidden. The settings exchange calls it when a Receive has ended.
    void ShowCategory();

    // Hides the whole pool: labels 4000-4031, frames 4050-4061, fields 4100-4131, spin buttons
    // 4200-4231, lists 4300-4324 and switch buttons 4400-4431.
    void HideAllControls();

    // Enables or disables Send, Receive and Memory Write together; without a link they stay off.
    void EnableTransferButtons(bool enable);

    // The model as the settings exchange sees it: wire values in, wire values out.
    [[nodiscard]] bool GetSetting(int number, std::int32_t& wireValue) const {
        return m_model.GetSetting(number, wireValue);
    }
    void SetSetting(int number, std::int32_t wireValue) { m_model.SetSetting(number, wireValue); }
    [[nodiscard]] CSettingsModel& model() { return m_model; }
    [[nodiscard]] const CSettingsModel& model() const { return m_model; }

    // Reads the limits of every setting from the settings file and pulls each setting's value
    // into them.
    void LoadLimits(const profile::ProfileFile& settingsFile);
    // Writes the limits into the settings file object; a refused write is traced only.
    void SaveLimits(profile::ProfileFile& settingsFile);

    [[nodiscard]] const CSettingLimits& limits() const { return m_limits; }
    [[nodiscard]] bool isEnglish() const { return m_language == Language::English; }
    [[nodiscard]] QWidget* owner() const { return m_pOwner; }

signals:
    // The operator changed a setting's value on the page.
    void valueEdited();
    // A note for the status line: a number pulled into its limits and the value that goes out;
    // empty when there is nothing to note.
    void notice(const QString& text);

protected:
    bool OnInitDialog() override;
    // Enter and Escape inside the page must never end it.
    void OnOK() override {}
    void OnCancel() override {}
    void OnCommand(int id, int code, int param) override;

private:
    // One row of a category: the offered setting's caption and, beside it, its list 43xx or its
    // field 41xx (whose spin button is 100 above).
    struct LayoutRow {
        int controlId;
        int setting;
    };
    struct RowGeometry {
        int labelX;
        int labelWidth;
        int controlX;
        int controlWidth;
        int firstY;
        int rowStep;
    };
    static constexpr int kLabelHeight = 14;

    void LayoutMemorySwitches();
    void LayoutInterface();
    void LayoutMechanical();
    void LayoutCharacter();
    void LayoutPresenter();
    void LayoutPageLayout();
    // Places rows r = 0, 1, ... with label 4000 + r: every label first, then every control,
    // each from the top row down.
    void LayoutRows(const RowGeometry& geometry, std::span<const LayoutRow> rows);

    void PlaceLabel(int id, int x, int y, int width, int height, const QString& text);
    void PlaceCheckBox(int id, int x, int y, int width, bool checked, const QString& text);
    void PlaceOnOffList(int id, int x, int y, int width, int setting);
    void PlaceOptionList(int id, int x, int y, int width, OptionTable options, int setting);
    // Adds the entry of a value no row stands for, when there is one, and selects the value.
    void ShowListValue(int id, int setting);
    void PlaceNumericEdit(int fieldId, int spinId, int x, int y, int width, int setting);
    // Shows a list at x, y with `width`, one row high, dropping down to `dropHeight`.
    void PlaceList(int id, int x, int y, int width, int dropHeight);
    // Widens a filled list whose longest row would be cut off at the layout's width.
    void FitListToRows(int id);

    void OnSwitchBitClicked(int id, int index, int displayId, int bit);
    void OnOptionSelected(int id, int index);
    void OnNumberUpdated(int id, int index);
    // A spin button stepped by `step` (+1 or -1 per click or repeat): its field steps with it.
    void OnVScroll(int spinId, int step);

    [[nodiscard]] int SelectedCategory() const;
    [[nodiscard]] int Value(int setting) const;
    // Stores an edit: `whole` when the user gave the whole value (a row, a number), so that it may
    // go out although the printer has not reported the setting.
    void StoreValue(int setting, int value, bool whole);
    // A memory switch's value label: "0x%02x", or a mark while the byte is not known.
    [[nodiscard]] QString SwitchByteText(int setting) const;
    [[nodiscard]] QString NotReceivedText() const;

    QWidget* m_pOwner;
    Language m_language = Language::Japanese;
    CSettingsModel m_model;
    CSettingLimits m_limits;
    std::array<CNumericEdit, kNumberFieldCount> m_numericEdits;
    // A layout is giving a field its value: the field's update is none of the user's.
    bool m_bPlacing = false;
    // The wire value each option list's entry after its rows stands for, when it has one.
    std::array<std::optional<std::int32_t>, kOptionListCount> m_unknownEntries{};
};

} // namespace zelmor
