// About box. The icon control names its image by resource number, as the toolkit layer expects.
// The version line has an id so that the box fills in the version the build carries.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

constexpr ControlTemplate kControls[] = {
    {kNoId, ControlKind::Icon, "128", 11, 17, 20, 20},
    {1010, ControlKind::Static, "ZelmorMaintenance Version", 40, 10, 119, 8},
    {1, ControlKind::DefPushButton, "OK", 178, 7, 50, 14, kStyleGroup},
};

} // namespace

const DialogTemplate kTemplate100 = {
    100,
    0,
    0,
    235,
    55,
    "ZelmorMaintenanceのﾊﾞｰｼﾞｮﾝ情報",
    "ＭＳ Ｐゴシック",
    9,
    kDialogCaption | kDialogSysMenu | kDialogCentered,
    kControls,
};

} // namespace zelmor::res
