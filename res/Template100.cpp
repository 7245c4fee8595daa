// About box. The icon control names its image by resource number, as the toolkit layer expects.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

constexpr ControlTemplate kControls[] = {
    {kNoId, ControlKind::Icon, "128", 11, 17, 20, 20},
    {kNoId, ControlKind::Static, "VoskMaintenance Version 1.0", 40, 10, 119, 8},
    {1, ControlKind::DefPushButton, "OK", 178, 7, 50, 14, kStyleGroup},
};

} // namespace

const DialogTemplate kTemplate100 = {
    100,
    0,
    0,
    235,
    55,
    "VoskMaintenanceのﾊﾞｰｼﾞｮﾝ情報",
    "ＭＳ Ｐゴシック",
    9,
    kDialogCaption | kDialogSysMenu | kDialogCentered,
    kControls,
};

} // namespace zelmor::res
