// Main window: the tab control that holds the pages and the connection button.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

constexpr ControlTemplate kControls[] = {
    {1000, ControlKind::TabControl, "", 3, 30, 448, 350},
    {1001, ControlKind::PushButton, "接続設定", 0, 0, 50, 14},
    // Never pressed; they exist so that Enter and Escape still raise their commands.
    {1, ControlKind::DefPushButton, "OK", 350, 0, 50, 14, kStyleHidden | kStyleDisabled},
    {2, ControlKind::PushButton, "Cancel", 403, 0, 50, 14, kStyleHidden},
};

} // namespace

const DialogTemplate kTemplate102 = {
    102,
    0,
    0,
    453,
    383,
    "ZelmorMaintenance",
    "ＭＳ Ｐゴシック",
    9,
    kDialogCaption | kDialogSysMenu | kDialogCentered | kDialogAppWindow,
    kControls,
};

} // namespace zelmor::res
