/*
 * Builds a QDialog from a resource template found by id. The constructor applies the template's
 * font and measures its base units. Create turns each control's template rectangle into pixels,
 * makes the matching Qt widget, keeps it by id in m_items, and wires its signals to OnCommand with
 * a notification code. The item helpers reach widgets by id, and do nothing or return an empty
 * value for an id that has no widget. DoModal runs Create, then either runs exec or hands the
 * shown dialog to a modal responder. A top-level window too large for its screen moves its
 * controls into a scroll area on first show.
 */
#include "platform/ui/DialogBase.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TabOrder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace zelmor::ui {
namespace {

// A tick, drawn rather than loaded: the program carries no image files.
QIcon OnMark() {
    static const QIcon mark = [] {
        QPixmap pixmap(12, 12);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{QPointF(1.5, 6.5), QPointF(4.5, 9.5), QPointF(10.5, 2.5)});
        return QIcon(pixmap);
    }();
    return mark;
}

// Right is tested first, so a style with both bits aligns right, and a style with neither aligns
// left; every choice also centers vertically.
Qt::Alignment TextAlignment(std::uint32_t style) {
    if (style & res::kStyleAlignRight) {
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    if (style & res::kStyleAlignCenter) {
        return Qt::AlignCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

// An id the resources do not hold leaves m_template null: the dialog keeps its inherited font, and
// Create later returns false.
DialogBase::DialogBase(int templateId, QWidget* parent)
    : QDialog(parent), m_template(res::FindDialogTemplate(templateId)) {
    if (m_template != nullptr) {
        setFont(TemplateFont(m_template->fontFace, m_template->fontPointSize));
    }
    // Measured after the template font is set, so template coordinates scale with that font.
    m_units = MeasureBaseUnits(font());
}

DialogBase::~DialogBase() = default;

bool DialogBase::Create(QWidget* parent) {
    if (m_template == nullptr) {
        return false;
    }
    // A second call returns true without building the controls again.
    if (m_created) {
        return true;
    }
    // A child template becomes a plain widget at its template position inside `parent`. Any other
    // template becomes a fixed-size dialog window, and only the template's style bits add a title
    // bar, system menu or close button.
    const bool child = (m_template->style & res::kDialogChild) != 0;
    if (child) {
        if (parent != nullptr) {
            setParent(parent);
        }
        setWindowFlags(Qt::Widget);
        setGeometry(MapDialogRect(
            QRect(m_template->x, m_template->y, m_template->width, m_template->height)));
    } else {
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
        if (m_template->style & res::kDialogCaption) {
            flags |= Qt::WindowTitleHint;
        }
        if (m_template->style & res::kDialogSysMenu) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
        setWindowFlags(flags);
        setFixedSize(MapDialogRect(QRect(0, 0, m_template->width, m_template->height)).size());
    }
    setWindowTitle(QString::fromUtf8(m_template->caption));

    // Kept across the loop: CreateControl clears it at each group-marked control, and each
    // automatic radio button after that joins the same QButtonGroup.
    QButtonGroup* radioGroup = nullptr;
    QWidget* previous = nullptr;
    for (const res::ControlTemplate& control : m_template->controls) {
        QWidget* widget = CreateControl(control, radioGroup);
        // An up-down attaches to the control made just before it in template order.
        if (auto* spin = qobject_cast<UpDownControl*>(widget); spin && previous) {
            AttachToBuddy(spin, previous);
        }
        // Controls with kNoId are built but cannot be reached through item(). For a repeated id,
        // the later widget wins.
        if (control.id != res::kNoId) {
            m_items[control.id] = widget;
        }
        previous = widget;
    }
    // Every control exists and is in m_items before OnInitDialog runs, so it can fill and set them
    // by id. m_created is set first, so a nested Create returns at once.
    m_created = true;
    OnInitDialog();
    if (child) {
        // A page lies over the controls of the window that holds it (a tab control's panel
        // among them), so that the pointer reaches the page's controls where they are drawn.
        raise();
    } else {
        OrderTabStopsByLayout(this);
    }
    return true;
}

// `radioGroup` belongs to the caller's loop, so automatic radio buttons made by successive calls
// can share one group.
QWidget* DialogBase::CreateControl(const res::ControlTemplate& control, QButtonGroup*& radioGroup) {
    const QString text = QString::fromUtf8(control.text);
    const QRect rect = MapDialogRect(QRect(control.x, control.y, control.width, control.height));
    QWidget* widget = nullptr;
    if (control.style & res::kStyleGroup) {
        radioGroup = nullptr; // a group mark starts a new set of exclusive radio buttons
    }

    switch (control.kind) {
    case res::ControlKind::PushButton:
    case res::ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, this);
        // With autoDefault off, focus never moves the default role. keyPressEvent presses a
        // focused button on Enter itself; otherwise the template's default button answers.
        button->setAutoDefault(false);
        button->setDefault(control.kind == res::ControlKind::DefPushButton);
        widget = button;
        break;
    }
    case res::ControlKind::AutoRadioButton: {
        auto* button = new QRadioButton(text, this);
        if (radioGroup == nullptr) {
            radioGroup = new QButtonGroup(this);
        }
        radioGroup->addButton(button);
        widget = button;
        break;
    }
    // Neither checks itself on a click (PlainRadioButton) nor unchecks its siblings (autoExclusive
    // off); the owner sets its state through CheckItem.
    case res::ControlKind::RadioButton: {
        auto* button = new PlainRadioButton(text, this);
        button->setAutoExclusive(false);
        widget = button;
        break;
    }
    case res::ControlKind::AutoCheckBox:
        widget = new QCheckBox(text, this);
        break;
    case res::ControlKind::PushLikeCheckBox: {
        auto* button = new QPushButton(text, this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        // A switch that is on carries a mark besides its shade: two greys alone are hard to
        // tell apart on many screens and for many eyes.
        connect(button, &QAbstractButton::toggled, button,
                [button](bool on) { button->setIcon(on ? OnMark() : QIcon()); });
        widget = button;
        break;
    }
    case res::ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, this);
        widget = box;
        break;
    }
    case res::ControlKind::Static: {
        auto* label = new QLabel(text, this);
        label->setAlignment(TextAlignment(control.style));
        widget = label;
        break;
    }
    case res::ControlKind::Edit: {
        auto* edit = new QLineEdit(text, this);
        edit->setAlignment(TextAlignment(control.style));
        edit->setReadOnly((control.style & res::kStyleReadOnly) != 0);
        widget = edit;
        break;
    }
    case res::ControlKind::DropDownList: {
        auto* list = new QComboBox(this);
        // The rows come from the template text, one per line, with empty lines dropped. No row is
        // selected at first, so ItemText and GetCurSel report nothing until a row is chosen.
        for (const QString& row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            list->addItem(row);
        }
        list->setCurrentIndex(-1);
        widget = list;
        break;
    }
    case res::ControlKind::TabControl:
        widget = new TabControl(this);
        break;
    case res::ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        widget = bar;
        break;
    }
    case res::ControlKind::UpDown: {
        auto* spin = new UpDownControl(this);
        widget = spin;
        break;
    }
    case res::ControlKind::Icon: {
        auto* icon = new QLabel(this);
        bool isNumber = false;
        // The text names the icon by number; text that is not a number shows the application icon.
        const int iconId = text.toInt(&isNumber);
        icon->setPixmap(IconPixmap(isNumber ? iconId : kIconApplication));
        widget = icon;
        break;
    }
    }

    // The template id goes into the object name: id 1001 gives "item1001".
    widget->setObjectName(QStringLiteral("item%1").arg(control.id));
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // The template height is that of the open list; the closed box is one line high.
        const int rowHeight = list->sizeHint().height();
        list->setGeometry(rect.x(), rect.y(), rect.width(), qMin(rect.height(), rowHeight));
        // The rest of the template height decides how many rows the open list shows, at least one.
        // For example, a 120-pixel place with 24-pixel rows gives (120-24)/24 = 4.
        list->setMaxVisibleItems(qMax(1, (rect.height() - rowHeight) / qMax(1, rowHeight)));
    } else {
        widget->setGeometry(rect);
    }
    if (control.kind == res::ControlKind::GroupBox) {
        widget->lower(); // a frame stays behind the controls it surrounds
    }
    widget->setEnabled((control.style & res::kStyleDisabled) == 0);
    if (control.style & res::kStyleHidden) {
        widget->hide();
    }
    // Each widget reports to OnCommand with its own template id. Labels, group boxes, progress
    // bars and icons match no branch of Connect and report nothing.
    Connect(widget, control);
    return widget;
}

void DialogBase::Connect(QWidget* widget, const res::ControlTemplate& control) {
    const int id = control.id;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, id] { OnCommand(id, BN_CLICKED, 0); });
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // Only `activated` reaches OnCommand, which the user's choice and ChooseRow emit.
        // SetCurSel and AddString change the selection silently.
        connect(list, &QComboBox::activated, this, [this, id] { OnCommand(id, CBN_SELCHANGE, 0); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Every text change sends EN_CHANGE, SetItemText's included. Enter or losing focus sends
        // EN_KILLFOCUS.
        connect(edit, &QLineEdit::textChanged, this, [this, id] { OnCommand(id, EN_CHANGE, 0); });
        connect(edit, &QLineEdit::editingFinished, this,
                [this, id] { OnCommand(id, EN_KILLFOCUS, 0); });
    } else if (auto* tabs = qobject_cast<TabControl*>(widget)) {
        connect(tabs, &TabControl::selChanging, this,
                [this, id] { OnCommand(id, TCN_SELCHANGING, 0); });
        connect(tabs, &TabControl::selChange, this,
                [this, id] { OnCommand(id, TCN_SELCHANGE, 0); });
    } else if (auto* spin = qobject_cast<UpDownControl*>(widget)) {
        // The step's sign travels as the command's parameter: +1 for the up arrow, -1 for the
        // down.
        connect(spin, &UpDownControl::stepped, this,
                [this, id](int delta) { OnCommand(id, UDN_DELTAPOS, delta); });
    }
}

void DialogBase::AttachToBuddy(UpDownControl* spin, QWidget* buddy) {
    // An up-down aligned right sits inside the right end of its buddy's place.
    spin->setBuddy(buddy);
    const QRect place = buddy->geometry();
    // The spin keeps its own width, or the field's height when it has none, but never more than
    // half the field. Example: a 100×20 field with a zero-width spin gives width 20. The field
    // shrinks to 80, and the spin covers x+80 to x+99.
    const int width = qMin(spin->width() > 0 ? spin->width() : place.height(), place.width() / 2);
    buddy->setGeometry(place.x(), place.y(), place.width() - width, place.height());
    spin->setGeometry(place.right() - width + 1, place.y(), width, place.height());
}

int DialogBase::DoModal() {
    if (!Create()) {
        return -1;
    }
    int answer = 0;
    // When a modal responder is registered, the dialog is only shown and the responder runs in
    // place of exec. If the responder returns without ending the dialog, the dialog ends as
    // cancelled, so result() is always set.
    if (const auto responders = RespondersOf(this); responders && responders->modal) {
        m_ended = false;
        show();
        responders->modal(*this);
        if (!m_ended) {
            EndDialog(IDCANCEL);
        }
        answer = result();
    } else {
        answer = exec();
    }
    // Runs on either path after the dialog has ended, before the answer is returned.
    OnDestroy();
    return answer;
}

void DialogBase::EndDialog(int result) {
    // Tells DoModal that the dialog was ended rather than left open by a responder.
    m_ended = true;
    done(result);
}

void DialogBase::OnOK() {
    EndDialog(IDOK);
}

void DialogBase::OnCancel() {
    EndDialog(IDCANCEL);
}

void DialogBase::OnCommand(int id, int code, int /*param*/) {
    // The base class handles only clicks on IDOK and IDCANCEL; every other id and code is ignored
    // here.
    if (code != BN_CLICKED) {
        return;
    }
    if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

void DialogBase::keyPressEvent(QKeyEvent* event) {
    // A page is part of its window: Enter and Escape pressed on it are the window's to handle.
    const bool child = m_template != nullptr && (m_template->style & res::kDialogChild) != 0;
    const int key = event->key();
    // Enter on a focused push button presses that button, as Space does, not the default one.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // Only a visible, enabled button inside this dialog qualifies. Otherwise Enter falls
        // through to the page rule or to QDialog's default-button handling.
        if (button != nullptr && isAncestorOf(button) && button->isEnabled() &&
            button->isVisible()) {
            event->accept();
            button->click();
            return;
        }
    }
    if (child && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // An ignored key event passes on to the parent widget, the window holding the page.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogBase::showEvent(QShowEvent* event) {
    // Done once, on the first show of a top-level dialog, because FitToScreen moves the controls
    // to a new parent.
    if (!m_fitted && isWindow()) {
        m_fitted = true;
        FitToScreen();
    }
    QDialog::showEvent(event);
}

void DialogBase::FitToScreen() {
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) {
        return;
    }
    // The window manager's frame is not known before the first show: leave room for a title
    // bar and borders.
    constexpr int kFrameRoom = 48;
    // Half the frame room comes off the width and all of it off the height. On a 1920×1080 area, a
    // dialog up to 1896×1032 stays as it is.
    const QSize room = shownOn->availableGeometry().size() - QSize(kFrameRoom / 2, kFrameRoom);
    const QSize whole = size();
    if (whole.width() <= room.width() && whole.height() <= room.height()) {
        return;
    }
    auto* body = new QWidget;
    int top = 0;
    QMenuBar* menu = nullptr;
    // In the order of the children, so that what lay above still does.
    const QObjectList children = this->children();
    // The first pass finds the menu bar, which stays on the dialog, and takes the bottom of its
    // row as the body's top.
    for (QObject* object : children) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr || widget->isWindow()) {
            continue;
        }
        if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            menu = bar;
            top = bar->geometry().bottom() + 1;
        }
    }
    for (QObject* object : children) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr || widget->isWindow() || widget == menu) {
            continue;
        }
        const QRect place = widget->geometry();
        const bool hidden = widget->isHidden();
        // Reparenting hides a widget, so its hidden state is read before and put back after. Each
        // widget moves up by the menu's height to match the body's origin.
        widget->setParent(body);
        widget->setGeometry(place.translated(0, -top));
        widget->setHidden(hidden);
    }
    // The body keeps the dialog's full laid-out size less the menu row, so scrolling covers
    // exactly the controls.
    body->setFixedSize(whole.width(), whole.height() - top);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fitToScreen"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The controls take the focus, not the area: Tab walks them and the area follows.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(body);
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Room for a scroll bar is added in each direction, then capped by the screen. Example: a
    // 1000×1200 dialog with a 16-pixel bar, on the area above, shows 1016×1032.
    const QSize shown(qMin(whole.width() + bar, room.width()),
                      qMin(whole.height() + bar, room.height()));
    setFixedSize(shown);
    if (menu != nullptr) {
        menu->setGeometry(0, 0, shown.width(), top);
    }
    scroll->setGeometry(0, top, shown.width(), shown.height() - top);
    scroll->show();
    // Run again now that the controls live under the body.
    OrderTabStopsByLayout(this);
}

void DialogBase::accept() {
    // Escape, the close button and programmatic accept or reject all go through OnOK and OnCancel,
    // so a subclass sees every ending.
    OnOK();
}

void DialogBase::reject() {
    OnCancel();
}

// Null for an unknown id or before Create; the helpers below then do nothing or return an empty
// value.
QWidget* DialogBase::item(int id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

QRect DialogBase::MapDialogRect(const QRect& dlu) const {
    return DluToPixels(dlu, m_units);
}

void DialogBase::EnableItem(int id, bool enable) {
    if (QWidget* w = item(id)) {
        w->setEnabled(enable);
    }
}

bool DialogBase::IsItemEnabled(int id) const {
    const QWidget* w = item(id);
    return w != nullptr && w->isEnabled();
}

void DialogBase::ShowItem(int id, bool show) {
    if (QWidget* w = item(id)) {
        w->setVisible(show);
    }
}

bool DialogBase::IsItemVisible(int id) const {
    const QWidget* w = item(id);
    // Asks only whether the widget was hidden, not whether it is on screen: an item of a dialog
    // not yet shown counts as visible.
    return w != nullptr && !w->isHidden();
}

void DialogBase::SetItemText(int id, const QString& text) {
    // A drop-down list matches no branch and is left unchanged; its rows come from ResetContent
    // and AddString.
    QWidget* w = item(id);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(text);
    }
}

QString DialogBase::ItemText(int id) const {
    const QWidget* w = item(id);
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* box = qobject_cast<const QGroupBox*>(w)) {
        return box->title();
    }
    if (auto* list = qobject_cast<const QComboBox*>(w)) {
        // An empty string when no row is selected.
        return list->currentIndex() < 0 ? QString() : list->currentText();
    }
    return {};
}

void DialogBase::CheckItem(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(item(id));
    if (button == nullptr) {
        return;
    }
    // An exclusive group refuses to uncheck its checked button; unchecking is still asked for.
    QButtonGroup* group = button->group();
    const bool exclusive = group != nullptr && group->exclusive();
    if (exclusive && !checked) {
        group->setExclusive(false);
    }
    button->setChecked(checked);
    if (exclusive && !checked) {
        group->setExclusive(true);
    }
}

bool DialogBase::IsItemChecked(int id) const {
    const auto* button = qobject_cast<const QAbstractButton*>(item(id));
    return button != nullptr && button->isChecked();
}

void DialogBase::ResetContent(int id) {
    if (auto* list = itemAs<QComboBox>(id)) {
        list->clear();
    }
}

int DialogBase::AddString(int id, const QString& text) {
    auto* list = itemAs<QComboBox>(id);
    if (list == nullptr) {
        return -1;
    }
    // QComboBox selects the first row added to an empty box; putting back the earlier index (-1)
    // undoes that.
    const int selected = list->currentIndex();
    list->addItem(text);
    list->setCurrentIndex(selected); // adding a row never selects it
    // The new row's index, counted from zero: the third row gives 2.
    return list->count() - 1;
}

int DialogBase::GetCount(int id) const {
    const auto* list = itemAs<QComboBox>(id);
    return list == nullptr ? 0 : list->count();
}

void DialogBase::SetCurSel(int id, int row) {
    if (auto* list = itemAs<QComboBox>(id)) {
        // A row outside 0..count-1 clears the selection rather than being clamped, and nothing is
        // reported to OnCommand.
        list->setCurrentIndex(row >= 0 && row < list->count() ? row : -1);
    }
}

int DialogBase::GetCurSel(int id) const {
    const auto* list = itemAs<QComboBox>(id);
    return list == nullptr ? -1 : list->currentIndex();
}

QString DialogBase::GetLBText(int id, int row) const {
    const auto* list = itemAs<QComboBox>(id);
    return list == nullptr ? QString() : list->itemText(row);
}

void DialogBase::ClickItem(int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(item(id))) {
        // click() changes a checkable button's state and emits clicked, so OnCommand sees
        // BN_CLICKED as from the pointer.
        button->click();
    }
}

void DialogBase::ChooseRow(int id, int row) {
    auto* list = itemAs<QComboBox>(id);
    // An invalid row does nothing.
    if (list == nullptr || row < 0 || row >= list->count()) {
        return;
    }
    list->setCurrentIndex(row);
    // Emitted by hand, as for a user's choice, so OnCommand receives CBN_SELCHANGE.
    emit list->activated(row);
}

} // namespace zelmor::ui
