#include "pages/customize/NumericEdit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace zelmor {
namespace {

// The keys the field tells apart, numbered as the printer's maintenance tools always have.
enum VirtualKey : int {
    kVkOther = 0,
    kVkBack = 8,
    kVkTab = 9,
    kVkEscape = 27,
    kVkUp = 38,
    kVkDown = 40,
    kVkDelete = 46,
    kVk0 = 48,         // "0" to "9" of the main keyboard: 48 to 57
    kVkNumpad0 = 96,   // keypad digits: 96 to 105
    kVkSubtract = 109, // the keypad's minus; the main keyboard's minus does nothing
};

constexpr int kKeyCountCeiling = 65535;

int VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return (keypad ? kVkNumpad0 : kVk0) + (key - Qt::Key_0);
    }
    switch (key) {
    case Qt::Key_Backspace:
        return kVkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return kVkTab;
    case Qt::Key_Escape:
        return kVkEscape;
    case Qt::Key_Up:
        return kVkUp;
    case Qt::Key_Down:
        return kVkDown;
    case Qt::Key_Delete:
        return kVkDelete;
    case Qt::Key_Minus:
        return keypad ? kVkSubtract : kVkOther;
    default:
        return kVkOther;
    }
}

// The digit of a main-keyboard or keypad digit key, or -1.
int DigitOf(int virtualKey) {
    if (virtualKey >= kVk0 && virtualKey <= kVk0 + 9) {
        return virtualKey - kVk0;
    }
    if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9) {
        return virtualKey - kVkNumpad0;
    }
    return -1;
}

// Keys that also type a character. A held key repeats as presses only; the key count returns
// to 0 after each character key, so digits, Backspace and keypad minus act on every repeat,
// while Delete and the arrows (no character) keep counting until they are released.
bool TypesCharacter(const QKeyEvent& event, int virtualKey) {
    if (virtualKey == kVkBack || virtualKey == kVkSubtract || DigitOf(virtualKey) >= 0) {
        return true;
    }
    if (virtualKey == kVkDelete || event.text().isEmpty()) {
        return false;
    }
    const QChar first = event.text().front();
    return first.isPrint();
}

// Step of a held arrow key by the number of presses so far.
int ArrowStep(int keyCount) {
    if (keyCount <= 30) {
        return 1;
    }
    if (keyCount <= 100) {
        return 10;
    }
    if (keyCount <= 200) {
        return 50;
    }
    if (keyCount <= 400) {
        return 100;
    }
    return 500;
}

int Bounded(int value) {
    return std::clamp(value, -CNumericEdit::kValueBound, CNumericEdit::kValueBound);
}

int SaturatedSum(int value, int step) {
    const std::int64_t sum = static_cast<std::int64_t>(value) + step;
    return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

CNumericEdit::~CNumericEdit() {
    if (m_edit != nullptr) {
        m_edit->removeEventFilter(this);
    }
}

void CNumericEdit::SubclassDlgItem(QLineEdit* edit) {
    if (m_edit != nullptr) {
        m_edit->removeEventFilter(this);
    }
    m_edit = edit;
    if (m_edit != nullptr) {
        m_edit->installEventFilter(this);
        // The field shows the number as the printer takes it; no input method composes text.
        m_edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        connect(m_edit, &QObject::destroyed, this, [this] { m_edit = nullptr; });
    }
}

void CNumericEdit::SetValueAndLimits(int value, int lowerLimit, int upperLimit) {
    m_lowerLimit = lowerLimit;
    m_upperLimit = upperLimit;
    m_value = value;
    if (m_value < EffectiveLower()) {
        m_value = EffectiveLower();
    } else if (m_value > EffectiveUpper()) {
        m_value = EffectiveUpper();
    }
    Redisplay();
}

void CNumericEdit::SetUnknown(int startValue, int lowerLimit, int upperLimit) {
    m_lowerLimit = lowerLimit;
    m_upperLimit = upperLimit;
    m_value = startValue;
    m_value = GetBoundedValue();
    m_bUnknown = true;
    m_bReplaceSelection = false;
    m_pulledFrom.reset();
    if (m_edit != nullptr) {
        m_edit->clear();
    }
}

void CNumericEdit::StepBy(int step) {
    m_bUnknown = false;
    m_value = SaturatedSum(m_value, step);
    Redisplay();
}

int CNumericEdit::GetBoundedValue() const {
    if (m_value < EffectiveLower()) {
        return EffectiveLower();
    }
    if (m_value > EffectiveUpper()) {
        return EffectiveUpper();
    }
    return m_value;
}

int CNumericEdit::EffectiveLower() const {
    return Bounded(m_lowerLimit);
}

int CNumericEdit::EffectiveUpper() const {
    return Bounded(m_upperLimit);
}

bool CNumericEdit::IsOutsideLimits() const {
    return m_value < EffectiveLower() || m_value > EffectiveUpper();
}

void CNumericEdit::Redisplay() {
    m_bReplaceSelection = false; // a rewritten text has no selection of the user's
    m_bUnknown = false;
    // What was reached is told before the bounds below cap it.
    const int reached = m_value;
    m_value = Bounded(m_value);
    const int shown = GetBoundedValue();
    m_pulledFrom = reached != shown ? std::optional<int>(reached) : std::nullopt;
    // A number that more digits only take further from the limits becomes the limit, so that the
    // next key works on the number shown; with crossed limits no number is within them.
    const bool ordered = EffectiveLower() <= EffectiveUpper();
    if (ordered && ((m_value > EffectiveUpper() && m_value > 0) ||
                    (m_value < EffectiveLower() && m_value < 0))) {
        m_value = shown;
    }
    if (m_edit == nullptr) {
        return;
    }
    m_edit->setText(QString::number(shown));
    emit updated();
    if (m_edit != nullptr) {
        PlaceSelection();
    }
}

void CNumericEdit::PlaceSelection() {
    const int length = static_cast<int>(m_edit->text().size());
    if (IsOutsideLimits()) {
        m_edit->setSelection(0, length);
    } else {
        m_edit->setCursorPosition(length);
    }
}

bool CNumericEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const int virtualKey = VirtualKeyOf(key);
        if (virtualKey == kVkTab || virtualKey == kVkEscape) {
            HandToPage(key);
            return true;
        }
        if (key.matches(QKeySequence::SelectAll)) {
            SelectAll();
            return true;
        }
        OnKeyDown(virtualKey);
        if (TypesCharacter(key, virtualKey)) {
            OnChar();
        }
        return true;
    }
    case QEvent::KeyRelease:
        // A held key also reports releases between its repeats; only the real release counts.
        if (!static_cast<const QKeyEvent*>(event)->isAutoRepeat()) {
            OnKeyUp();
        }
        return true;
    case QEvent::FocusIn:
        static_cast<QObject*>(m_edit)->event(event);
        OnSetFocus();
        return true;
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
        // The pointer or another control took over: the selection is the line edit's again.
        m_bReplaceSelection = false;
        return false;
    default:
        return false;
    }
}

void CNumericEdit::HandToPage(const QKeyEvent& event) {
    QWidget* page = m_edit->parentWidget();
    if (page == nullptr) {
        return;
    }
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                   static_cast<quint16>(event.count()));
    QCoreApplication::sendEvent(page, &copy);
}

void CNumericEdit::OnKeyDown(int virtualKey) {
    if (m_keyCount < kKeyCountCeiling) {
        ++m_keyCount;
    }
    if (virtualKey == kVkUp || virtualKey == kVkDown) {
        const int step = ArrowStep(m_keyCount);
        m_value = SaturatedSum(m_value, virtualKey == kVkUp ? step : -step);
        Redisplay();
        return;
    }
    // Every other key acts once per press, not while it is held.
    if (m_keyCount > 1) {
        return;
    }
    // A field without a known value starts a typed number from nothing.
    if (m_bUnknown && (virtualKey == kVkBack || virtualKey == kVkDelete ||
                       virtualKey == kVkSubtract || DigitOf(virtualKey) >= 0)) {
        m_value = 0;
    }
    // After Ctrl+A the number typed next replaces the whole of it, as in any text field.
    if (std::exchange(m_bReplaceSelection, false) &&
        (virtualKey == kVkBack || virtualKey == kVkDelete || DigitOf(virtualKey) >= 0)) {
        m_value = 0;
        if (virtualKey == kVkBack || virtualKey == kVkDelete) {
            Redisplay();
            return;
        }
    }
    if (virtualKey == kVkSubtract) {
        m_value = -m_value;
    } else if (virtualKey == kVkBack) {
        m_value /= 10;
    } else if (virtualKey == kVkDelete) {
        m_value = 0;
    } else if (const int digit = DigitOf(virtualKey); digit >= 0) {
        // The digit extends the number in the direction of its sign; the value is within
        // -65535 ... 65535 here, so the product cannot overflow, and Redisplay caps it.
        const int shifted = m_value * 10;
        m_value = shifted < 0 ? shifted - digit : shifted + digit;
    } else {
        return;
    }
    Redisplay();
}

void CNumericEdit::SelectAll() {
    m_edit->selectAll();
    m_bReplaceSelection = true;
}

void CNumericEdit::OnKeyUp() {
    m_keyCount = 0;
}

void CNumericEdit::OnSetFocus() {
    PlaceSelection();
}

} // namespace zelmor
