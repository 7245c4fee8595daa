#pragma once

#include <QFrame>
#include <QRadioButton>
#include <QWidget>

class QTabBar;
class QToolButton;

namespace zelmor::ui {

// A tab control as the dialogs know it: a row of tabs over a frame, with no pages of its own
// (the owner places its pages over the frame). It announces a change twice: `selChanging` while
// `curSel()` still reports the old tab, then `selChange` with the new one.
class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    int insertItem(int index, const QString& text);
    [[nodiscard]] int curSel() const { return m_current; }
    void setCurSel(int index); // no notification, as for a program's own selection
    [[nodiscard]] int itemCount() const;
    [[nodiscard]] QString itemText(int index) const;
    [[nodiscard]] QTabBar* tabBar() const { return m_tabs; }

signals:
    void selChanging();
    void selChange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onCurrentChanged(int index);
    void layoutParts();

    QTabBar* m_tabs;
    QFrame* m_frame;
    int m_current = -1;
    bool m_programmatic = false;
};

// A radio button that the owner checks itself: a click is reported but changes nothing.
class PlainRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

// An up-down (spin) button pair. It keeps no value: each press reports a step of +1 or -1,
// and the owner decides what the step does to the field it belongs to.
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);

    void setBuddy(QWidget* buddy) { m_buddy = buddy; }
    [[nodiscard]] QWidget* buddy() const { return m_buddy; }

signals:
    void stepped(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QWidget* m_buddy = nullptr;
};

} // namespace zelmor::ui
