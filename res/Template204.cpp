// Checksum tool page.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

// Bordered, right-aligned edits for the four number fields: range start 1312, range end 1313,
// target 1314 and store address 1210. Id 1210 also names an edit on template 203, but that is a
// separate dialog.
constexpr std::uint32_t kNumberEdit = kStyleBorder | kStyleAlignRight;

// The radio buttons are plain: the page keeps the data unit and the byte order itself and
// checks the matching button.
constexpr ControlTemplate kControls[] = {
    {kNoId, ControlKind::GroupBox, "チェックサム計算", 3, 10, 382, 155},
    {kNoId, ControlKind::Static, "チェックファイル", 15, 30, 69, 8},
    {1303, ControlKind::Edit, "", 90, 28, 200, 12, kStyleBorder},
    {1304, ControlKind::PushButton, "参照", 300, 27, 65, 14},
    {kNoId, ControlKind::GroupBox, "チェック範囲", 15, 50, 170, 60},
    {kNoId, ControlKind::Static, "開始位置", 25, 71, 44, 8},
    {1312, ControlKind::Edit, "", 25, 85, 60, 12, kNumberEdit},
    {kNoId, ControlKind::Static, "終了位置", 105, 71, 37, 8},
    {1313, ControlKind::Edit, "", 105, 85, 60, 12, kNumberEdit},
    {kNoId, ControlKind::GroupBox, "データ単位", 193, 50, 80, 60},
    {1307, ControlKind::RadioButton, "バイト", 198, 66, 54, 8, kStyleGroup},
    {1308, ControlKind::RadioButton, "ワード", 198, 81, 58, 8},
    {1309, ControlKind::RadioButton, "ロング", 198, 95, 64, 8},
    {kNoId, ControlKind::GroupBox, "データ取得方式", 283, 50, 80, 60},
    {1311, ControlKind::RadioButton, "Big", 288, 73, 50, 8, kStyleGroup},
    {1310, ControlKind::RadioButton, "Little", 288, 90, 50, 8},
    {kNoId, ControlKind::Static, "チェックサム目標値", 15, 135, 70, 8},
    {1314, ControlKind::Edit, "", 90, 133, 100, 12, kNumberEdit},
    {1300, ControlKind::PushButton, "チェックサム計算", 300, 120, 65, 20},
    {1302, ControlKind::Static, "", 300, 145, 65, 15, kStyleAlignCenter},
    {kNoId, ControlKind::GroupBox, "サム値 書込み", 3, 170, 382, 90},
    {kNoId, ControlKind::Static, "サム書込ファイル", 15, 195, 69, 8},
    {1305, ControlKind::Edit, "", 90, 193, 200, 12, kStyleBorder},
    {1306, ControlKind::PushButton, "参照", 300, 192, 65, 14},
    {kNoId, ControlKind::Static, "格納アドレス", 15, 220, 70, 8},
    {1210, ControlKind::Edit, "", 90, 218, 100, 12, kNumberEdit},
    {1301, ControlKind::PushButton, "サム値 書込み", 300, 220, 65, 30},
    {1, ControlKind::PushButton, "OK", 341, 0, 22, 10, kStyleHidden},
    {2, ControlKind::PushButton, "Cancel", 363, 0, 25, 10, kStyleHidden},
};

} // namespace

// Used by CCheckSumDialog, whose control ids must match those here. That class ignores Enter and
// Escape, so the hidden OK (1) and Cancel (2) at the top right never end the page. The template
// shares its place and size with template 203.
const DialogTemplate kTemplate204 = {
    204, 5, 35, 388, 264, "", "ＭＳ ゴシック", 11, kDialogChild, kControls,
};

} // namespace zelmor::res
