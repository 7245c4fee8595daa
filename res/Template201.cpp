// Customization page: the category list, the three transfer buttons and the pool of controls
// that the category layouts place, caption and show.
#include "res/Templates.h"

#include <array>
#include <cstddef>

namespace zelmor::res {
namespace {

constexpr std::size_t kLabelCount = 32;  // 4000-4031
constexpr std::size_t kFrameCount = 12;  // 4050-4061
constexpr std::size_t kFieldCount = 32;  // 4100-4131, each with spin button 4200 + n
constexpr std::size_t kListCount = 25;   // 4300-4324
constexpr std::size_t kSwitchCount = 32; // 4400-4431
constexpr std::size_t kFixedCount = 7;

constexpr std::size_t kControlCount =
    kFixedCount + kLabelCount + kFrameCount + 2 * kFieldCount + kListCount + kSwitchCount;

// The pool starts hidden at the origin: set-up hides it anyway and every layout moves the
// controls it uses, so these rectangles only give each control a sane default size.
constexpr std::array<ControlTemplate, kControlCount> MakeControls() {
    std::array<ControlTemplate, kControlCount> c{};
    std::size_t i = 0;
    c[i++] = {1, ControlKind::PushButton, "OK", 339, 254, 22, 10, kStyleHidden};
    c[i++] = {2, ControlKind::PushButton, "ｷｬﾝｾﾙ", 363, 254, 25, 10, kStyleHidden};
    c[i++] = {2000, ControlKind::DropDownList, "", 3, 8, 120, 150};
    c[i++] = {2001, ControlKind::PushButton, "送信", 200, 8, 58, 16};
    c[i++] = {2002, ControlKind::PushButton, "受信", 262, 8, 58, 16};
    c[i++] = {2003, ControlKind::PushButton, "メモリ書込", 324, 8, 58, 16};
    c[i++] = {kNoId, ControlKind::GroupBox, "", 3, 30, 382, 230};
    for (std::size_t n = 0; n < kLabelCount; ++n) {
        c[i++] = {4000 + static_cast<int>(n), ControlKind::Static, "", 0, 0, 60, 8, kStyleHidden};
    }
    for (std::size_t n = 0; n < kFrameCount; ++n) {
        c[i++] = {
            4050 + static_cast<int>(n), ControlKind::GroupBox, "", 0, 0, 100, 50, kStyleHidden};
    }
    // A spin button takes the control created just before it as its buddy, so each one
    // directly follows its field.
    for (std::size_t n = 0; n < kFieldCount; ++n) {
        c[i++] = {4100 + static_cast<int>(n),
                  ControlKind::Edit,
                  "",
                  0,
                  0,
                  40,
                  12,
                  kStyleHidden | kStyleBorder | kStyleAlignRight};
        c[i++] = {4200 + static_cast<int>(n), ControlKind::UpDown, "", 0, 0, 10, 12, kStyleHidden};
    }
    for (std::size_t n = 0; n < kListCount; ++n) {
        c[i++] = {4300 + static_cast<int>(n),  ControlKind::DropDownList, "", 0, 0, 80, 96,
                  kStyleHidden | kStyleVScroll};
    }
    for (std::size_t n = 0; n < kSwitchCount; ++n) {
        c[i++] = {4400 + static_cast<int>(n),      ControlKind::PushLikeCheckBox, "", 0, 0, 40, 14,
                  kStyleHidden | kStyleAlignCenter};
    }
    if (i != kControlCount) {
        throw "control count does not match the pool sizes"; // fails the constant evaluation
    }
    return c;
}

constexpr std::array<ControlTemplate, kControlCount> kControls = MakeControls();

} // namespace

const DialogTemplate kTemplate201 = {
    201, 5, 35, 388, 264, "", "ＭＳ ゴシック", 11, kDialogChild, kControls,
};

} // namespace zelmor::res
