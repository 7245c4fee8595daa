#include "platform/ui/Controls.h"

#include <QTabBar>
#include <QToolButton>

namespace zelmor::ui {

TabControl::TabControl(QWidget* parent)
    : QWidget(parent), m_tabs(new QTabBar(this)), m_frame(new QFrame(this)) {
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->lower();
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    connect(m_tabs, &QTabBar::currentChanged, this, &TabControl::onCurrentChanged);
}

int TabControl::insertItem(int index, const QString& text) {
    m_programmatic = true;
    const int at = m_tabs->insertTab(index, text);
    m_programmatic = false;
    m_current = m_tabs->currentIndex();
    layoutParts();
    return at;
}

void TabControl::setCurSel(int index) {
    m_programmatic = true;
    m_tabs->setCurrentIndex(index);
    m_programmatic = false;
    m_current = m_tabs->currentIndex();
}

int TabControl::itemCount() const {
    return m_tabs->count();
}

QString TabControl::itemText(int index) const {
    return m_tabs->tabText(index);
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void TabControl::layoutParts() {
    const QSize tabs = m_tabs->sizeHint();
    m_tabs->setGeometry(0, 0, qMin(width(), tabs.width()), tabs.height());
    // The frame starts under the tabs, so the selected tab opens into it.
    const int top = qMax(0, tabs.height() - 1);
    m_frame->setGeometry(0, top, width(), height() - top);
}

void TabControl::onCurrentChanged(int index) {
    if (m_programmatic) {
        return;
    }
    emit selChanging(); // curSel() still answers with the tab being left
    m_current = index;
    emit selChange();
}

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    // The field beside steps with its own arrow keys: the buttons are for the pointer only, so
    // that a numeric field is a single tab stop.
    setFocusPolicy(Qt::NoFocus);
    m_up->setFocusPolicy(Qt::NoFocus);
    m_down->setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

void UpDownControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace zelmor::ui
