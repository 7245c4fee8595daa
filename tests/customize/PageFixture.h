// A customization page inside a stand-in main window, worked as the operator works it: real
// mouse clicks through the window and key presses on its categories, switch buttons, lists, fields
// and spin buttons.
#pragma once

#include "pages/customize/MaintenanceDialog.h"
#include "platform/profile/ProfileFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserMessage.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zelmor::pagetest {

using test::TempDir;
using test::WriteFile;

// Ids and positions restated so that a change to them shows.
constexpr int kCategories = 2000;
enum Category { kMemorySwitch, kInterface, kMechanical, kCharacter, kPresenter, kPageLayout };

// The main window as the page sees it: it only collects the page's requests.
class Owner : public QWidget {
public:
    struct Message {
        unsigned number;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;

protected:
    bool event(QEvent* event) override {
        if (event->type() == ui::UserMessageEvent::EventType()) {
            const auto* m = static_cast<ui::UserMessageEvent*>(event);
            messages.push_back({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QWidget::event(event);
    }
};

struct Page {
    // `limits` is the text of section MaintenanceDialog of the settings file.
    explicit Page(int language = 0, const std::string& limits = {}) {
        owner.resize(820, 620);
        EXPECT_TRUE(page.Create(&owner));
        page.SetupCategories(LanguageFromCode(language));
        WriteFile(settings, "[MaintenanceDialog]\n" + limits);
        page.LoadLimits(profile::ProfileFile(settings));
        owner.show();
    }

    // Moves through list 2000 with the keyboard, as an operator with the list focused would.
    void Choose(int category) { ChooseRow(kCategories, category); }
    void ChooseRow(int listId, int row) {
        auto* list = page.itemAs<QComboBox>(listId);
        QTest::keyClick(list, Qt::Key_Home);
        for (int n = 0; n < row; ++n) {
            QTest::keyClick(list, Qt::Key_Down);
        }
    }
    // A click where the control is drawn, through the window: whatever lies there takes it.
    void Click(int id) { test::ClickThrough(page.item(id)); }
    void Type(int fieldId, const std::vector<Qt::Key>& keys) {
        for (const Qt::Key key : keys) {
            QTest::keyClick(page.item(fieldId), key);
        }
    }
    // Clicks the upper (+1) or lower (-1) arrow of a spin button.
    void Spin(int spinId, int direction) {
        const auto arrows = page.item(spinId)->findChildren<QToolButton*>();
        QToolButton* arrow = nullptr;
        for (QToolButton* candidate : arrows) {
            if (candidate->arrowType() == (direction > 0 ? Qt::UpArrow : Qt::DownArrow)) {
                arrow = candidate;
            }
        }
        ASSERT_NE(arrow, nullptr);
        test::ClickThrough(arrow);
    }

    // As after a Receive in which the printer reported every value the page now holds.
    void ReceiveAll() {
        for (const int number : kSettingNumbers) {
            page.SetSetting(number, page.model().Find(number)->value);
        }
        page.ShowCategory();
    }

    [[nodiscard]] int Value(int setting) const { return page.model().Find(setting)->value; }
    [[nodiscard]] bool Changed(int setting) const {
        std::int32_t wire = 0;
        return page.GetSetting(setting, wire);
    }
    [[nodiscard]] QString Text(int id) const { return page.ItemText(id); }
    [[nodiscard]] bool Visible(int id) const { return page.IsItemVisible(id); }
    [[nodiscard]] QRect Place(int id) const { return page.item(id)->geometry(); }
    [[nodiscard]] QStringList Rows(int listId) const {
        QStringList rows;
        for (int row = 0; row < page.GetCount(listId); ++row) {
            rows << page.GetLBText(listId, row);
        }
        return rows;
    }
    [[nodiscard]] std::vector<int> VisiblePool() const {
        std::vector<int> shown;
        for (const auto& [first, last] :
             {std::pair{4000, 4031}, std::pair{4050, 4061}, std::pair{4100, 4131},
              std::pair{4200, 4231}, std::pair{4300, 4324}, std::pair{4400, 4431}}) {
            for (int id = first; id <= last; ++id) {
                if (Visible(id)) {
                    shown.push_back(id);
                }
            }
        }
        return shown;
    }

    TempDir dir;
    std::string settings = dir.file("ZelmorMaintenance.ini");
    Owner owner;
    CMaintenanceDialog page{&owner};
};

// Width of the text part of a closed list, between its frame and its arrow.
inline int TextFieldWidth(const QComboBox& list) {
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.rect = list.rect();
    return list.style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list)
        .width();
}

// Width of the list's longest row as it shows, blanks at its end aside.
inline int LongestRowWidth(const QComboBox& list) {
    int widest = 0;
    for (int row = 0; row < list.count(); ++row) {
        QString text = list.itemText(row);
        while (text.endsWith(' ')) {
            text.chop(1);
        }
        widest = std::max(widest, list.fontMetrics().horizontalAdvance(text));
    }
    return widest;
}

inline std::vector<int> Ids(int first, int count) {
    std::vector<int> ids;
    for (int n = 0; n < count; ++n) {
        ids.push_back(first + n);
    }
    return ids;
}

inline std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace zelmor::pagetest
