/*
 * Checks the resources built into the program. Every dialog template is looked up by id and its
 * controls are checked for unique ids, placement inside the dialog and spin buttons after edit
 * fields. The page templates share one frame, the customization page's pooled ids form complete
 * hidden runs, string lookup answers only known ids, and the icon's XPM data is consistent. The
 * EveryTemplate fixture runs its layout tests once for each id in kTemplateIds.
 */
#include "res/DialogTemplate.h"
#include "res/Icon128.h"
#include "res/Strings.h"
#include "res/Templates.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zelmor::res {
namespace {

// Every template the program carries, restated here so that a lost one is noticed.
const std::vector<int> kTemplateIds = {100, 102, 200, 201, 202, 203, 204, 205, 206};

// A closed drop-down list is as tall as a one-line edit field.
constexpr int kClosedListHeight = 12;

class EveryTemplate : public testing::TestWithParam<int> {
protected:
    // Looks up the template for the current parameter, one id of kTemplateIds.
    const DialogTemplate& Template() const {
        const DialogTemplate* t = FindDialogTemplate(GetParam());
        EXPECT_NE(t, nullptr);
        return *t;
    }
};

TEST_P(EveryTemplate, IsFoundUnderItsIdAndHasControls) {
    const DialogTemplate* t = FindDialogTemplate(GetParam());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, GetParam());
    EXPECT_FALSE(t->controls.empty());
    EXPECT_GT(t->width, 0);
    EXPECT_GT(t->height, 0);
}

TEST_P(EveryTemplate, ControlIdsAreUniqueExceptUnnamedOnes) {
    std::set<int> seen;
    for (const ControlTemplate& c : Template().controls) {
        // Controls with kNoId may repeat, but any other id may appear only once.
        if (c.id != kNoId) {
            EXPECT_TRUE(seen.insert(c.id).second) << "duplicate id " << c.id;
        }
    }
}

TEST_P(EveryTemplate, VisibleControlsLieInsideTheDialog) {
    const DialogTemplate& t = Template();
    // Size and text are required of every control, hidden ones too; position is checked only for
    // visible ones.
    for (const ControlTemplate& c : t.controls) {
        EXPECT_GT(c.width, 0) << "control " << c.id;
        EXPECT_GT(c.height, 0) << "control " << c.id;
        EXPECT_NE(c.text, nullptr) << "control " << c.id;
        if ((c.style & kStyleHidden) != 0) {
            continue;
        }
        EXPECT_GE(c.x, 0) << "control " << c.id;
        EXPECT_GE(c.y, 0) << "control " << c.id;
        EXPECT_LE(c.x + c.width, t.width) << "control " << c.id;
        // A drop-down list's height is that of its dropped list, which may reach past the
        // dialog; only the closed field has to fit.
        const int height = c.kind == ControlKind::DropDownList ? kClosedListHeight : c.height;
        EXPECT_LE(c.y + height, t.height) << "control " << c.id;
    }
}

// Each UpDown must come directly after an Edit in control order, so it can never be the first
// control.
TEST_P(EveryTemplate, EverySpinButtonFollowsAnEditField) {
    const auto controls = Template().controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].kind == ControlKind::UpDown) {
            ASSERT_GT(i, 0u) << "spin button " << controls[i].id << " comes first";
            EXPECT_EQ(controls[i - 1].kind, ControlKind::Edit)
                << "spin button " << controls[i].id << " follows " << controls[i - 1].id;
        }
    }
}

// Names each instance after its id, as in Template201.
INSTANTIATE_TEST_SUITE_P(Res, EveryTemplate, testing::ValuesIn(kTemplateIds),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Template" + std::to_string(info.param);
                         });

TEST(FindDialogTemplate, UnknownIdGivesNothing) {
    EXPECT_EQ(FindDialogTemplate(999), nullptr);
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
    // Zero and kNoId are not template ids either.
    EXPECT_EQ(FindDialogTemplate(kNoId), nullptr);
}

TEST(PageTemplates, AreHiddenChildrenOfTheSameSizeAndPlace) {
    // These pages share one child style, one rectangle and one font, so they can fill the same
    // place in their parent.
    for (int id : {200, 201, 203, 204}) {
        SCOPED_TRACE(id);
        const DialogTemplate* t = FindDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->style, kDialogChild);
        EXPECT_EQ(t->x, 5);
        EXPECT_EQ(t->y, 35);
        EXPECT_EQ(t->width, 388);
        EXPECT_EQ(t->height, 264);
        EXPECT_STREQ(t->fontFace, "ＭＳ ゴシック");
        EXPECT_EQ(t->fontPointSize, 11);
    }
}

// A run of count consecutive ids from first, all of one kind.
struct PoolRange {
    int first;
    int count;
    ControlKind kind;
};

TEST(CustomizationPage, PoolRangesAreCompleteAndHidden) {
    const DialogTemplate* t = FindDialogTemplate(201);
    ASSERT_NE(t, nullptr);
    // For example, the edit pool is ids 4100 to 4131.
    const PoolRange ranges[] = {
        {4000, 32, ControlKind::Static},       {4050, 12, ControlKind::GroupBox},
        {4100, 32, ControlKind::Edit},         {4200, 32, ControlKind::UpDown},
        {4300, 25, ControlKind::DropDownList}, {4400, 32, ControlKind::PushLikeCheckBox},
    };
    // Each id of a run must occur exactly once, be of the run's kind and start hidden.
    for (const PoolRange& r : ranges) {
        for (int id = r.first; id < r.first + r.count; ++id) {
            int found = 0;
            for (const ControlTemplate& c : t->controls) {
                if (c.id == id) {
                    ++found;
                    EXPECT_EQ(c.kind, r.kind) << "control " << id;
                    EXPECT_NE(c.style & kStyleHidden, 0u) << "control " << id;
                }
            }
            EXPECT_EQ(found, 1) << "control " << id;
        }
        // Nothing of the pool's kind right after its last id (the range is not longer).
        for (const ControlTemplate& c : t->controls) {
            // The id just past a run, such as 4132 for edits, must not be used at all.
            EXPECT_NE(c.id, r.first + r.count) << "pool starting at " << r.first;
        }
    }
}

TEST(CustomizationPage, SpinButtonFollowsTheFieldWithTheMatchingNumber) {
    const auto controls = FindDialogTemplate(201)->controls;
    int spins = 0;
    for (std::size_t i = 1; i < controls.size(); ++i) {
        if (controls[i].kind == ControlKind::UpDown) {
            // Edits start at 4100 and spin buttons at 4200, so spin button 4205 must follow field
            // 4105.
            EXPECT_EQ(controls[i - 1].id, controls[i].id - 100);
            ++spins;
        }
    }
    // That makes 32 spin buttons, one per edit field of the pool.
    EXPECT_EQ(spins, 32);
}

TEST(Strings, AboutMenuEntryAndUnknownIds) {
    // Only 101 has a string; its neighbours 100 and 102, and -1, have none.
    ASSERT_NE(LoadStringResource(101), nullptr);
    EXPECT_STREQ(LoadStringResource(101), "ZelmorMaintenance のﾊﾞｰｼﾞｮﾝ情報(&A)...");
    EXPECT_EQ(LoadStringResource(100), nullptr);
    EXPECT_EQ(LoadStringResource(102), nullptr);
    EXPECT_EQ(LoadStringResource(-1), nullptr);
}

TEST(Icon128, XpmHeaderColoursAndRowsAgree) {
    int width = 0;
    int height = 0;
    int colours = 0;
    int charsPerPixel = 0;
    std::istringstream header(kIcon128Xpm[0]);
    // The first line of an XPM gives width, height, colour count and characters per pixel.
    ASSERT_TRUE(header >> width >> height >> colours >> charsPerPixel);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    ASSERT_GE(colours, 2);
    ASSERT_EQ(charsPerPixel, 1);
    // One header line, one line per colour and one per row: with 4 colours that is 1 + 4 + 32 =
    // 37.
    ASSERT_EQ(kIcon128XpmLineCount, static_cast<std::size_t>(1 + colours + height));

    std::set<std::string> keys;
    for (int i = 1; i <= colours; ++i) {
        const std::string line = kIcon128Xpm[i];
        ASSERT_GT(line.size(), static_cast<std::size_t>(charsPerPixel) + 3) << line;
        // Each colour line is its key followed by " c ", and no key may repeat.
        EXPECT_EQ(line.substr(charsPerPixel, 3), " c ") << line;
        EXPECT_TRUE(keys.insert(line.substr(0, charsPerPixel)).second) << line;
    }
    std::set<std::string> used;
    for (int row = 0; row < height; ++row) {
        const char* pixels = kIcon128Xpm[1 + colours + row];
        // Each row must be exactly width × charsPerPixel characters, and each pixel's key must be
        // declared.
        ASSERT_EQ(std::strlen(pixels), static_cast<std::size_t>(width * charsPerPixel))
            << "row " << row;
        for (int x = 0; x < width; ++x) {
            const std::string key(pixels + x * charsPerPixel, charsPerPixel);
            EXPECT_EQ(keys.count(key), 1u) << "row " << row << " column " << x;
            used.insert(key);
        }
    }
    // A deliberate picture uses a handful of colours, all of those it declares.
    EXPECT_EQ(used, keys);
    EXPECT_GE(used.size(), 4u);
}

} // namespace
} // namespace zelmor::res
