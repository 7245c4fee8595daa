// Firmware loading page.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

// The two right-aligned statics 1105 and 1106 sit side by side at y 160, and their start texts
// read as a count over a total.
constexpr ControlTemplate kControls[] = {
    {4000, ControlKind::GroupBox, "ＲＯＭ送信", 3, 10, 382, 250},
    {4001, ControlKind::Static, "送信ファイルのパス", 15, 80, 74, 10},
    {1101, ControlKind::Edit, "", 105, 78, 190, 12, kStyleBorder | kStyleAutoHScroll},
    {1102, ControlKind::PushButton, "参照", 305, 77, 50, 14},
    {4002, ControlKind::Static, "送信状況", 20, 130, 40, 8},
    {1104, ControlKind::ProgressBar, "", 80, 130, 215, 26},
    {1103, ControlKind::PushButton, "送信", 305, 133, 50, 20},
    {1105, ControlKind::Static, "         0/", 195, 160, 50, 8, kStyleAlignRight},
    {1106, ControlKind::Static, "         0", 245, 160, 50, 8, kStyleAlignRight},
    {1, ControlKind::PushButton, "OK", 339, 254, 25, 10, kStyleHidden},
    {2, ControlKind::PushButton, "Cancel", 363, 254, 25, 10, kStyleHidden},
};

} // namespace

// A child page placed at 5, 35 in dialog units inside its parent, with no caption. It uses the
// same size and font as the customization page.
const DialogTemplate kTemplate200 = {
    200, 5, 35, 388, 264, "", "ＭＳ ゴシック", 11, kDialogChild, kControls,
};

} // namespace zelmor::res
