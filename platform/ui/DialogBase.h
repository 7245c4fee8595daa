#pragma once

#include "platform/ui/DialogUnits.h"
#include "res/DialogTemplate.h"

#include <QDialog>
#include <functional>
#include <map>

class QButtonGroup;

namespace zelmor::ui {

class UpDownControl;

// Dialog results and button answers, with the values callers have always compared against.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Notification codes a control reports to its dialog with OnCommand.
enum Notification : int {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    TCN_SELCHANGING = -552,
    TCN_SELCHANGE = -551,
    UDN_DELTAPOS = -722,
};

// A dialog window built from a control template: its controls are created at the template's
// places, converted from dialog units with the template font, and are reached by id.
// Top-level templates run modally with DoModal; child templates become pages inside a parent.
class DialogBase : public QDialog {
    Q_OBJECT
public:
    explicit DialogBase(int templateId, QWidget* parent = nullptr);
    ~DialogBase() override;

    // Builds the controls from the template and runs OnInitDialog once. A child template is
    // placed inside `parent` (or the constructor's parent) at its template position.
    // Returns false for an unknown template.
    bool Create(QWidget* parent = nullptr);

    // Creates the dialog when needed and runs it modally; returns the value given to EndDialog
    // (IDCANCEL when the window is closed without one). Where the dialog or a window owning it
    // was handed responders with a modal one (HandResponders), that one works the shown dialog
    // in place of the loop.
    int DoModal();
    void EndDialog(int result);

    [[nodiscard]] QWidget* item(int id) const;
    template <class T>
    [[nodiscard]] T* itemAs(int id) const {
        return qobject_cast<T*>(item(id));
    }

    void EnableItem(int id, bool enable);
    [[nodiscard]] bool IsItemEnabled(int id) const;
    void ShowItem(int id, bool show);
    [[nodiscard]] bool IsItemVisible(int id) const;
    void SetItemText(int id, const QString& text);
    [[nodiscard]] QString ItemText(int id) const;
    void CheckItem(int id, bool checked);
    [[nodiscard]] bool IsItemChecked(int id) const;

    // Lists (drop-down lists).
    void ResetContent(int id);
    int AddString(int id, const QString& text);
    [[nodiscard]] int GetCount(int id) const;
    // Selects `row`; a row outside the list leaves the list with no selection.
    void SetCurSel(int id, int row);
    // The selected row, or -1 when none is selected.
    [[nodiscard]] int GetCurSel(int id) const;
    [[nodiscard]] QString GetLBText(int id, int row) const;

    // Presses a control as the user would: a button is clicked, with the same notification.
    void ClickItem(int id);
    // Chooses a row of a list as the user would, with its CBN_SELCHANGE.
    void ChooseRow(int id, int row);

    [[nodiscard]] BaseUnits baseUnits() const { return m_units; }
    [[nodiscard]] QRect MapDialogRect(const QRect& dlu) const;
    [[nodiscard]] const res::DialogTemplate* dialogTemplate() const { return m_template; }

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK();
    virtual void OnCancel();
    // The window's last act after its modal run has ended: where a window saves its state.
    virtual void OnDestroy() {}
    // Every control notification arrives here; the default routes buttons 1 and 2 to OnOK and
    // OnCancel. `param` carries the step of UDN_DELTAPOS.
    virtual void OnCommand(int id, int code, int param);

    void accept() override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A window larger than the room its screen leaves (a high scale factor, a small screen)
    // shows its controls in a scroll area of the size that fits, so that every one of them can
    // still be reached; the menu bar stays above it. Done once, at the first show.
    void FitToScreen();

    QWidget* CreateControl(const res::ControlTemplate& control, QButtonGroup*& radioGroup);
    static void AttachToBuddy(UpDownControl* spin, QWidget* buddy);
    void Connect(QWidget* widget, const res::ControlTemplate& control);

    const res::DialogTemplate* m_template;
    BaseUnits m_units;
    std::map<int, QWidget*> m_items;
    bool m_created = false;
    bool m_ended = false;
    bool m_fitted = false;
};

} // namespace zelmor::ui
