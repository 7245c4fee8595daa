#include "pages/firmware/UploadDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UserMessage.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Message numbers and control ids, restated so that a change to them shows.
constexpr unsigned kFwStart = 1044, kFwStop = 1047;
constexpr int kFrame = 4000, kPathLabel = 4001, kStatusLabel = 4002, kPathEdit = 1101,
              kBrowse = 1102, kSendStop = 1103, kBar = 1104, kDone = 1105, kTotal = 1106;

// One user message as it reached the main window: its number and both parameters, copied out of
// the event.
struct Posted {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// Stands in for the main window: records the user messages posted to it.
class MainWindow : public QWidget {
public:
    // Filled by event in the order of delivery and emptied by Take.
    std::vector<Posted> posted;

    // Delivers what the page has posted so far; posting is asynchronous.
    std::vector<Posted> Take() {
        // Delivers only this widget's queued user messages, so they reach event before the swap.
        // Without it Take would return nothing, since the page posts rather than sends.
        QCoreApplication::sendPostedEvents(this, ui::UserMessageEvent::EventType());
        return std::exchange(posted, {});
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == ui::UserMessageEvent::EventType()) {
            const auto* m = static_cast<ui::UserMessageEvent*>(e);
            posted.push_back({m->message(), m->wParam(), m->lParam()});
            // Returning true marks the event handled, so QWidget::event never sees it.
            return true;
        }
        return QWidget::event(e);
    }
};

// mainWindow is declared before page, so it is built first and its address is valid when page
// takes it as parent; it is also destroyed after the page.
struct Page {
    explicit Page(int language = 0) {
        // EXPECT rather than ASSERT, so a failed Create reports but the test goes on.
        EXPECT_TRUE(page.Create(&mainWindow));
        page.SetTexts(LanguageFromCode(language));
    }
    // The file dialogs the page opens answer through `file`.
    void AnswerFiles(decltype(ui::Responders::file) file) {
        auto responders = std::make_shared<ui::Responders>();
        responders->file = std::move(file);
        // The answers are handed to the main window, the page's parent; Browse is expected to open
        // its dialog through them.
        ui::HandResponders(mainWindow, std::move(responders));
    }
    QProgressBar* bar() const { return page.itemAs<QProgressBar>(kBar); }
    void Type(const QString& text) {
        auto* edit = page.itemAs<QLineEdit>(kPathEdit);
        edit->clear();
        // Clearing first and then typing key by key changes the field by key events, as a user
        // would, rather than by setting its text.
        QTest::keyClicks(edit, text);
    }
    MainWindow mainWindow;
    CUploadDialog page{&mainWindow};
};

std::string PostedPath(const Posted& posted) {
    // The start message's lParam is the address of the page's own path string (checked at 273), so
    // this is valid only while that page lives.
    return *reinterpret_cast<const std::string*>(posted.lParam);
}

TEST(UploadDialog, SavedPathIsShownAndIsWhatSendPosts) {
    TempDir dir;
    const std::string ini = dir.file("ZelmorMaintenance.ini");
    // A path with non-ASCII characters and a space checks that loading keeps the text intact.
    WriteFile(ini, "[UploadDialog]\nUPL_PATH=/firmware/ファーム v2.bin\n");
    Page p;
    p.page.LoadSettings(profile::ProfileFile(ini));
    // True is the connected, idle state in which Send can be pressed; after LinkGone the button is
    // disabled.
    p.page.SetSendState(true);
    EXPECT_EQ(p.page.ItemText(kPathEdit), "/firmware/ファーム v2.bin");

    p.page.ClickItem(kSendStop);
    std::vector<Posted> posted = p.mainWindow.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, kFwStart);
    EXPECT_EQ(posted[0].wParam, 0u);
    // The pointer is to the page's path member itself, so the receiver reads whatever the page
    // holds when it handles the message.
    EXPECT_EQ(reinterpret_cast<const std::string*>(posted[0].lParam), &p.page.path());
    EXPECT_EQ(PostedPath(posted[0]), "/firmware/ファーム v2.bin");
    // isSending turns true on the press itself, although the button keeps its Send text until
    // SetSendState(false).
    EXPECT_TRUE(p.page.isSending());

    p.page.ClickItem(kSendStop);
    posted = p.mainWindow.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, kFwStop);
    EXPECT_EQ(posted[0].wParam, 0u);
    // Stop carries no path: both parameters are zero, and isSending is cleared at once.
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_FALSE(p.page.isSending());
}

TEST(UploadDialog, MissingSettingsGiveAnEmptyPath) {
    TempDir dir;
    Page p;
    p.page.LoadSettings(profile::ProfileFile(dir.file("ZelmorMaintenance.ini")));
    // A missing ini file leaves both the field and path() empty.
    EXPECT_EQ(p.page.ItemText(kPathEdit), "");
    EXPECT_EQ(p.page.path(), "");
}

TEST(UploadDialog, TypedPathIsWhatSendLoadsAndIsSavedAtClose) {
    TempDir dir;
    const std::string ini = dir.file("ZelmorMaintenance.ini");
    WriteFile(ini, "[UploadDialog]\nUPL_PATH=/old.bin\n");
    Page p;
    p.page.LoadSettings(profile::ProfileFile(ini));
    p.page.SetSendState(true);
    // The typed text replaces the loaded /old.bin before the press.
    p.Type("/typed.bin");

    p.page.ClickItem(kSendStop);
    const std::vector<Posted> posted = p.mainWindow.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(PostedPath(posted[0]), "/typed.bin") << "the field shows what loads";

    {
        // The ProfileFile is scoped so that it is destroyed before the file is read back.
        profile::ProfileFile file(ini);
        p.page.SaveSettings(file);
        ASSERT_FALSE(file.Save());
    }
    EXPECT_EQ(ReadFile(ini), "[UploadDialog]\nUPL_PATH=/typed.bin\n");
    EXPECT_EQ(p.page.path(), "/typed.bin");

    // A second page loading the same file sees the saved path, which shows that save and load
    // round-trip.
    Page next;
    next.page.LoadSettings(profile::ProfileFile(ini));
    EXPECT_EQ(next.page.path(), "/typed.bin");
}

TEST(UploadDialog, BrowseTakesTheChosenFileAndCancelChangesNothing) {
    Page p;
    p.page.SetSendState(true);
    std::vector<std::pair<ui::FileDialogKind, QString>> asked;
    QStringList openedAt;
    QString answer = "/images/chosen.bin";
    // The responder records each dialog's kind, filter and starting path and returns `answer`; the
    // test changes `answer` between clicks, and an empty answer stands for Cancel.
    p.AnswerFiles(
        [&](QWidget*, ui::FileDialogKind kind, const QString& initial, const QString& filter) {
            asked.emplace_back(kind, filter);
            openedAt << initial;
            return answer;
        });

    p.page.ClickItem(kBrowse);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, ui::FileDialogKind::Open);
    EXPECT_EQ(asked[0].second, "Bin File(*.bin);;ALL File(*)");
    EXPECT_EQ(p.page.ItemText(kPathEdit), "/images/chosen.bin");
    EXPECT_EQ(p.page.path(), "/images/chosen.bin");

    p.Type("/typed/by/hand.bin");
    answer.clear(); // the user cancels
    p.page.ClickItem(kBrowse);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(p.page.ItemText(kPathEdit), "/typed/by/hand.bin");
    // After the cancel the field and path() differ: the field keeps the typed text, while path()
    // keeps the last chosen file.
    EXPECT_EQ(p.page.path(), "/images/chosen.bin");
    // Browsing, chosen or cancelled, posts nothing.
    EXPECT_TRUE(p.mainWindow.Take().empty());
    // The dialog opens at the file the field shows, in its folder.
    EXPECT_EQ(openedAt, (QStringList{"", "/typed/by/hand.bin"}));
}

TEST(UploadDialog, SendStateFollowsTheTransferInEachLanguage) {
    // The texts expected for one language code; codes 1 and 2 expect the same English texts.
    struct Case {
        int language;
        const char* send;
        const char* stop;
        const char* frame;
        const char* pathLabel;
        const char* statusLabel;
        const char* browse;
    };
    const Case cases[] = {
        {0, "送信", "停止", "ＲＯＭ送信", "送信ファイルのパス", "送信状況", "参照"},
        {1, "Send", "Stop", "Send ROM", "Firmware File", "Status", "Browse"},
        {2, "Send", "Stop", "Send ROM", "Firmware File", "Status", "Browse"},
    };
    for (const Case& c : cases) {
        Page p(c.language);
        EXPECT_EQ(p.page.language(), LanguageFromCode(c.language));
        EXPECT_EQ(p.page.ItemText(kFrame), c.frame);
        EXPECT_EQ(p.page.ItemText(kPathLabel), c.pathLabel);
        EXPECT_EQ(p.page.ItemText(kStatusLabel), c.statusLabel);
        EXPECT_EQ(p.page.ItemText(kBrowse), c.browse);
        EXPECT_EQ(p.page.ItemText(kSendStop), c.send);

        // Not connected: the button cannot be pressed.
        p.page.LinkGone();
        EXPECT_FALSE(p.page.IsItemEnabled(kSendStop));
        EXPECT_EQ(p.page.ItemText(kSendStop), c.send);

        // Connected, then a press and the transfer's start: the button offers Stop.
        p.page.SetSendState(true);
        EXPECT_TRUE(p.page.IsItemEnabled(kSendStop));
        p.page.ClickItem(kSendStop);
        EXPECT_EQ(p.page.ItemText(kSendStop), c.send) << "only the transfer switches to Stop";
        // False is the running state: the button stays enabled and reads Stop.
        p.page.SetSendState(false);
        EXPECT_TRUE(p.page.IsItemEnabled(kSendStop));
        EXPECT_EQ(p.page.ItemText(kSendStop), c.stop);
        EXPECT_TRUE(p.page.isSending());

        // The transfer ends by itself: back to idle.
        p.page.SetSendState(true);
        EXPECT_EQ(p.page.ItemText(kSendStop), c.send);
        EXPECT_FALSE(p.page.isSending());
        p.page.ClickItem(kSendStop);
        // back() takes the last message posted; the checks only need the newest one.
        EXPECT_EQ(p.mainWindow.Take().back().message, kFwStart) << "a new press starts again";

        // The link goes while the page waits to send: nothing can be started or stopped.
        p.page.LinkGone();
        EXPECT_FALSE(p.page.IsItemEnabled(kSendStop));
        EXPECT_EQ(p.page.ItemText(kSendStop), c.send);
        EXPECT_FALSE(p.page.isSending());
        p.page.SetSendState(true);
        p.page.ClickItem(kSendStop);
        EXPECT_EQ(p.mainWindow.Take().back().message, kFwStart) << "a new link starts afresh";
    }
}

// SetSendState(false) with no press still turns the button into Stop, and pressing it posts the
// stop message, so the button follows the reported state and not the page's own presses.
TEST(UploadDialog, ATransferStartedElsewhereStillOffersStop) {
    Page p;
    p.page.SetSendState(true);
    p.page.SetSendState(false);
    EXPECT_TRUE(p.page.IsItemEnabled(kSendStop));
    EXPECT_EQ(p.page.ItemText(kSendStop), "停止");
    p.page.ClickItem(kSendStop);
    EXPECT_EQ(p.mainWindow.Take().back().message, kFwStop);
}

// The cases show the scale as the smallest power of ten that brings the total to 65535 or below.
// For example, 1000000 / 10 = 100000 is still too large, so the scale is 2 and the maximum is
// 1000000 / 100 = 10000. The total text is right-aligned in nine columns, and a ten-digit total is
// shown whole.
TEST(UploadDialog, ProgressRangeIsScaledToSixteenBits) {
    struct Case {
        std::int64_t total;
        int scale;
        int maximum;
        const char* shown;
    };
    const Case cases[] = {
        {50000, 0, 50000, "    50000"},     {65535, 0, 65535, "    65535"},
        {65536, 1, 6553, "    65536"},      {1000000, 2, 10000, "  1000000"},
        {123456789, 4, 12345, "123456789"}, {1234567890, 5, 12345, "1234567890"},
    };
    for (const Case& c : cases) {
        Page p;
        p.page.SetProgressRange(c.total);
        EXPECT_EQ(p.page.progressScale(), c.scale) << c.total;
        EXPECT_EQ(p.bar()->minimum(), 0);
        EXPECT_EQ(p.bar()->maximum(), c.maximum) << c.total;
        EXPECT_EQ(p.page.ItemText(kTotal), c.shown);

        p.page.SetProgressPos(c.total);
        // A position equal to the total puts the bar at its maximum, whatever the scale.
        EXPECT_EQ(p.bar()->value(), c.maximum) << "the bar fills to its end";
    }
}

TEST(UploadDialog, AnEmptyImageShowsAFullBar) {
    Page p;
    // A total of 0 must not leave the bar at 0 ... 0; the checks below require a positive maximum
    // with the value set to it.
    p.page.SetProgressRange(0);
    p.page.SetProgressPos(0);
    EXPECT_EQ(p.page.ItemText(kTotal), "        0");
    EXPECT_EQ(p.page.ItemText(kDone), "        0/");
    // A range of 0 ... 0 is Qt's busy animation; nothing is left to send.
    EXPECT_GT(p.bar()->maximum(), p.bar()->minimum());
    EXPECT_EQ(p.bar()->value(), p.bar()->maximum());

    // The next range replaces the full-bar setting, so the value falls back to 0.
    p.page.SetProgressRange(1000);
    p.page.SetProgressPos(0);
    EXPECT_EQ(p.bar()->maximum(), 1000);
    EXPECT_EQ(p.bar()->value(), 0) << "the next image starts empty";
}

TEST(UploadDialog, ProgressPositionIsScaledLikeTheTotal) {
    Page p;
    // Before any range is set, both texts are padded one column wider than the texts the setters
    // write.
    EXPECT_EQ(p.page.ItemText(kDone), "         0/");
    EXPECT_EQ(p.page.ItemText(kTotal), "         0");

    // A total of 1000000 gives scale 2, so positions are divided by 100: 123456 shows 1234 and 128
    // shows 1.
    p.page.SetProgressRange(1000000);
    struct Case {
        std::int64_t done;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {0, 0, "        0/"},           {128, 1, "      128/"},
        {123456, 1234, "   123456/"},   {1000000, 10000, "  1000000/"},
        {1000064, 10000, "  1000064/"}, // a padded last block passes the total
        {-5, 0, "       -5/"},
    };
    for (const Case& c : cases) {
        p.page.SetProgressPos(c.done);
        EXPECT_EQ(p.bar()->value(), c.value) << c.done;
        EXPECT_EQ(p.page.ItemText(kDone), c.shown);
    }
}

TEST(UploadDialog, EnterAndEscapeLeaveThePageOpen) {
    Page p;
    p.mainWindow.show();
    p.page.show();
    // Neither key closes the page or posts anything, as dialog pages might otherwise do on Escape
    // or Return.
    QTest::keyClick(&p.page, Qt::Key_Escape);
    QTest::keyClick(&p.page, Qt::Key_Return);
    EXPECT_TRUE(p.page.isVisible());
    EXPECT_TRUE(p.mainWindow.Take().empty());
}

} // namespace
} // namespace zelmor
