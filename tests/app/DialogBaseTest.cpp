#include "platform/ui/DialogBase.h"

#include "app/ConnectDialog.h"
#include "tests/app/MainWindowFixture.h"

#include <QFontInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace zelmor::ui {
namespace {

// Sizes measured with the IPA fonts at 96 dpi, the way the dialog manager converts units.
TEST(DialogBase, TemplatesConvertDialogUnitsWithTheirFont) {
    struct Case {
        int templateId;
        QSize pixels;
        const char* family;
    };
    const Case cases[] = {
        {202, {368, 453}, "IPAGothic"},  // "ＭＳ ゴシック" 9 pt, base 6 × 13
        {102, {793, 622}, "IPAPGothic"}, // "ＭＳ Ｐゴシック" 9 pt, base 7 × 13
        {201, {776, 528}, "IPAGothic"},  // "ＭＳ ゴシック" 11 pt, base 8 × 16
    };
    for (const Case& c : cases) {
        DialogBase dialog(c.templateId);
        ASSERT_TRUE(dialog.Create()) << c.templateId;
        EXPECT_EQ(dialog.size(), c.pixels) << c.templateId;
        EXPECT_EQ(QFontInfo(dialog.font()).family(), c.family) << c.templateId;
    }
}

TEST(DialogBase, ControlsAreReachedByIdAtTheirPlaces) {
    DialogBase dialog(202);
    ASSERT_TRUE(dialog.Create());
    // 7005 sits at 95,70 dialog units: 95 × 6 / 4 and 70 × 13 / 8, rounded.
    ASSERT_NE(dialog.item(7005), nullptr);
    EXPECT_EQ(dialog.item(7005)->pos(), QPoint(143, 114));
    EXPECT_EQ(dialog.item(424242), nullptr);
    // Asking about a control that does not exist is harmless.
    dialog.EnableItem(424242, false);
    EXPECT_FALSE(dialog.IsItemChecked(424242));
    EXPECT_EQ(dialog.GetCurSel(424242), -1);
}

TEST(DialogBase, UnknownTemplateCannotBeCreated) {
    DialogBase dialog(999);
    EXPECT_FALSE(dialog.Create());
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(DialogBase, EnterAcceptsAndEscapeCancels) {
    for (const auto& [key, expected] :
         {std::pair{Qt::Key_Return, IDOK}, {Qt::Key_Escape, IDCANCEL}}) {
        int result = 0;
        CConnectDialog dialog;
        test::HandModal(dialog, [&, key = key](DialogBase& shown) {
            QTest::keyClick(&shown, key);
            result = shown.result();
        });
        dialog.m_settings = ConnectionSettings{};
        EXPECT_EQ(dialog.DoModal(), expected);
        EXPECT_EQ(result, expected);
    }
}

// Responders answer for the window they were handed to and the windows it owns, nowhere else.
TEST(Responders, AnswerForTheirWindowAndWhatItOwnsOnly) {
    QWidget handed;
    QWidget owned(&handed);
    QWidget other;
    auto responders = std::make_shared<Responders>();
    QStringList asked;
    responders->message = [&](QWidget*, const MessageRequest& request) {
        asked.append(request.text);
        return IDYES;
    };
    HandResponders(handed, responders);
    // Asserted: a box the responders do not answer would wait for a person.
    ASSERT_EQ(RespondersOf(&owned), responders);
    EXPECT_EQ(RespondersOf(&other), nullptr);
    EXPECT_EQ(MessageBox(&owned, QStringLiteral("go on?"), MessageButtons::YesNo), IDYES);
    EXPECT_EQ(asked, QStringList{QStringLiteral("go on?")});
    HandResponders(handed, nullptr);
    EXPECT_EQ(RespondersOf(&owned), nullptr);
}

TEST(DialogBase, ModalRunWithoutAnAnswerEndsCancelled) {
    CConnectDialog dialog;
    test::HandModal(dialog, [](DialogBase&) {});
    dialog.m_settings = ConnectionSettings{};
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

} // namespace
} // namespace zelmor::ui
