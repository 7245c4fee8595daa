// ROM conversion page.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

// Ids 1202, 1203, 1209, 1210 and 1211 are the ones CConvertDialog reads and writes. The three
// format buttons form one group starting at 1206, so only one of them can be checked. OK (1) and
// Cancel (2) sit at x 400 and 430, beyond the page's width of 388.
constexpr ControlTemplate kControls[] = {
    {kNoId, ControlKind::GroupBox, "ROM変換", 3, 0, 382, 260},
    {kNoId, ControlKind::GroupBox, "変換形式", 10, 25, 110, 75},
    {1206, ControlKind::AutoRadioButton, "モトローラ形式", 20, 40, 65, 8, kStyleGroup},
    {1207, ControlKind::AutoRadioButton, "インテレックＨＥＸ", 20, 60, 81, 8},
    {1208, ControlKind::AutoRadioButton, "バイナリ", 20, 80, 65, 8},
    {kNoId, ControlKind::GroupBox, "オプション（アドレス変更）", 10, 110, 110, 90},
    {1209, ControlKind::AutoCheckBox, "アドレス変更", 20, 128, 53, 14},
    {1210, ControlKind::Edit, "", 20, 148, 61, 12, kStyleBorder | kStyleAutoHScroll},
    {1211, ControlKind::AutoCheckBox, "サムチェック有り", 20, 178, 70, 14},
    {kNoId, ControlKind::Static, "変換元ファイルのパス", 130, 33, 100, 8},
    {1202, ControlKind::Edit, "", 130, 45, 190, 12, kStyleBorder | kStyleAutoHScroll},
    {1204, ControlKind::PushButton, "参照", 325, 43, 50, 14},
    {kNoId, ControlKind::Static, "変換後ファイルの出力先", 130, 73, 100, 8},
    {1203, ControlKind::Edit, "", 130, 85, 190, 12, kStyleBorder | kStyleAutoHScroll},
    {1205, ControlKind::PushButton, "参照", 325, 83, 50, 14},
    {1201, ControlKind::ProgressBar, "", 140, 150, 165, 25},
    {1200, ControlKind::PushButton, "変換開始", 320, 150, 50, 25},
    // Kept off the page so that they can never be reached, even by accident.
    {1, ControlKind::PushButton, "OK", 400, 0, 25, 10, kStyleHidden},
    {2, ControlKind::PushButton, "Cancel", 430, 0, 25, 10, kStyleHidden},
};

} // namespace

// A child page at 5, 35 with no caption. Template 204 has the same place and size, so the two
// pages fill one area.
const DialogTemplate kTemplate203 = {
    203, 5, 35, 388, 264, "", "ＭＳ ゴシック", 11, kDialogChild, kControls,
};

} // namespace zelmor::res
