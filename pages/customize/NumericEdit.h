#pragma once

#include <QObject>

class QKeyEvent;
class QLineEdit;

namespace zelmor {

// The numeric field of the customization page. It takes over an edit control of the page
// (SubclassDlgItem) and keeps the number itself: the user changes it only with keys and the
// spin button beside it, never by editing the text, which is rewritten after every change.
// Digits are appended arithmetically, Backspace drops the last digit, keypad minus negates,
// Delete clears, the arrow keys step with acceleration while held. Ctrl+A selects the whole
// number, and the digit typed next starts a new one. A value outside the limits
// is shown with a leading "*" and fully selected. Every rewrite of the text announces itself
// with `updated`, upon which the page stores GetBoundedValue in its model.
class CNumericEdit : public QObject {
    Q_OBJECT
public:
    // The field never shows or hands on a number beyond this, whatever its limits say.
    static constexpr int kValueBound = 65535;

    CNumericEdit() = default;
    ~CNumericEdit() override;

    // Takes over `edit`: from now on its key and focus events come here. `edit` must outlive
    // this object or be destroyed with the same page.
    void SubclassDlgItem(QLineEdit* edit);
    [[nodiscard]] QLineEdit* edit() const { return m_edit; }

    // Stores the limits, takes `value` pulled into them, and redisplays.
    void SetValueAndLimits(int value, int lowerLimit, int upperLimit);
    // Adds `step` without any limit test (the mark shows the result), and redisplays.
    void StepBy(int step);
    // The value pulled into the limits: the lower limit when below it, else the upper limit
    // when above it, else the value itself.
    [[nodiscard]] int GetBoundedValue() const;
    // Rewrites the text from the value: "*" when it lies outside the limits, the value bounded
    // to -65535 ... 65535, the whole text selected when out of range, else the caret after it.
    void Redisplay();

signals:
    // The text was rewritten; the page reads GetBoundedValue now.
    void updated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnKeyDown(int virtualKey);
    void OnKeyUp();
    void OnChar() { OnKeyUp(); }
    void OnSetFocus();
    void SelectAll();

    void HandToPage(const QKeyEvent& event);
    // The limits as the field applies them: each one bounded to -65535 ... 65535, so that a
    // limit beyond that range cannot be handed on as a value the field could never show.
    [[nodiscard]] int EffectiveLower() const;
    [[nodiscard]] int EffectiveUpper() const;
    [[nodiscard]] bool IsOutsideLimits() const;
    void PlaceSelection();

    QLineEdit* m_edit = nullptr;
    int m_value = 0;
    int m_lowerLimit = 0;
    int m_upperLimit = 0;
    // Key presses since the last release or character key; decides the arrow keys' step.
    int m_keyCount = 0;
    // Ctrl+A selected the whole number: the next digit, Backspace or Delete replaces it.
    bool m_bReplaceSelection = false;
};

} // namespace zelmor
