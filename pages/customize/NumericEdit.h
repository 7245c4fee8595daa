#pragma once

#include <QObject>
#include <optional>

class QKeyEvent;
class QLineEdit;

namespace zelmor {

// The numeric field of the customization page. It takes over an edit control of the page
// (SubclassDlgItem) and keeps the number itself: the user changes it only with keys and the
// spin button beside it, never by editing the text, which is rewritten after every change.
// Digits are appended arithmetically, Backspace drops the last digit, keypad minus negates,
// Delete clears, the arrow keys step with acceleration while held. Ctrl+A selects the whole
// number, and the digit typed next starts a new one. The text always shows the value that the
// page stores and the printer would get: a number reached outside the limits shows as the limit
// (fully selected), and PulledFrom tells what was reached. A number that more digits cannot
// bring back within the limits (past the upper one, or a negative one past the lower one)
// becomes the limit at once, so Backspace works on what is shown; a number that more digits
// may still bring up to the lower limit is kept while it is typed. Every rewrite of the text
// announces itself with `updated`, upon which the page stores GetBoundedValue in its model.
// A field whose value is not known (SetUnknown) shows no number until the user gives one.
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
    // Stores the limits and shows no number (the placeholder text shows): the value is not known.
    // Nothing is announced. The arrow keys and StepBy then start from `startValue` pulled into
    // the limits, a digit, Backspace, Delete or keypad minus from 0.
    void SetUnknown(int startValue, int lowerLimit, int upperLimit);
    [[nodiscard]] bool IsUnknown() const { return m_bUnknown; }
    // The number the latest rewrite reached before it was pulled into the limits, when it was
    // outside them; nothing when the shown value is the one reached.
    [[nodiscard]] std::optional<int> PulledFrom() const { return m_pulledFrom; }
    // Adds `step` without any limit test (the mark shows the result), and redisplays.
    void StepBy(int step);
    // The value pulled into the limits: the lower limit when below it, else the upper limit
    // when above it, else the value itself.
    [[nodiscard]] int GetBoundedValue() const;
    // Rewrites the text from the value: GetBoundedValue, the whole text selected when the value
    // reached lies outside the limits, else the caret after it.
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
    bool m_bUnknown = false;
    std::optional<int> m_pulledFrom;
};

} // namespace zelmor
