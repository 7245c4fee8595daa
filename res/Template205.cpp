// Comparison of the customization page with a settings file. The table of differences has no
// control kind of its own: the dialog places it over the framed area.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

constexpr ControlTemplate kControls[] = {
    {1501, ControlKind::Static, "", 7, 7, 306, 8},
    {1502, ControlKind::GroupBox, "", 7, 18, 306, 154},
    {1, ControlKind::PushButton, "ファイルの値を取り込む", 7, 178, 110, 14},
    {2, ControlKind::DefPushButton, "閉じる", 263, 178, 50, 14},
};

} // namespace

const DialogTemplate kTemplate205 = {
    205,
    0,
    0,
    320,
    198,
    "ファイルと比較",
    "ＭＳ Ｐゴシック",
    9,
    kDialogCaption | kDialogSysMenu | kDialogCentered,
    kControls,
};

} // namespace zelmor::res
