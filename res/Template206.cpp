// Port device mapping dialog: one row per port name, each with the devices found.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

// Row n (0..10) has its label 7120 + n and its list 7100 + n, 16 units below the row before.
constexpr ControlTemplate kControls[] = {
    {7119, ControlKind::Static, "ポートごとのデバイス", 7, 7, 296, 8},
    {7120, ControlKind::Static, "COM1", 7, 24, 30, 8},
    {7100, ControlKind::DropDownList, "", 40, 22, 263, 96, kStyleVScroll},
    {7121, ControlKind::Static, "COM2", 7, 40, 30, 8},
    {7101, ControlKind::DropDownList, "", 40, 38, 263, 96, kStyleVScroll},
    {7122, ControlKind::Static, "COM3", 7, 56, 30, 8},
    {7102, ControlKind::DropDownList, "", 40, 54, 263, 96, kStyleVScroll},
    {7123, ControlKind::Static, "COM4", 7, 72, 30, 8},
    {7103, ControlKind::DropDownList, "", 40, 70, 263, 96, kStyleVScroll},
    {7124, ControlKind::Static, "COM5", 7, 88, 30, 8},
    {7104, ControlKind::DropDownList, "", 40, 86, 263, 96, kStyleVScroll},
    {7125, ControlKind::Static, "COM6", 7, 104, 30, 8},
    {7105, ControlKind::DropDownList, "", 40, 102, 263, 96, kStyleVScroll},
    {7126, ControlKind::Static, "COM7", 7, 120, 30, 8},
    {7106, ControlKind::DropDownList, "", 40, 118, 263, 96, kStyleVScroll},
    {7127, ControlKind::Static, "COM8", 7, 136, 30, 8},
    {7107, ControlKind::DropDownList, "", 40, 134, 263, 96, kStyleVScroll},
    {7128, ControlKind::Static, "LPT1", 7, 152, 30, 8},
    {7108, ControlKind::DropDownList, "", 40, 150, 263, 96, kStyleVScroll},
    {7129, ControlKind::Static, "LPT2", 7, 168, 30, 8},
    {7109, ControlKind::DropDownList, "", 40, 166, 263, 96, kStyleVScroll},
    {7130, ControlKind::Static, "LPT3", 7, 184, 30, 8},
    {7110, ControlKind::DropDownList, "", 40, 182, 263, 96, kStyleVScroll},
    {1, ControlKind::DefPushButton, "OK", 197, 204, 50, 15},
    {2, ControlKind::PushButton, "Cancel", 253, 204, 50, 15},
};

} // namespace

// A centered, captioned dialog, 310 by 226 units, with eleven rows under heading 7119. COM1 to
// COM8 are rows 0 to 7, and LPT1 to LPT3 are rows 8 to 10. For LPT1, row 8, the label is 7128 at y
// 24 + 8 × 16 = 152, and its list 7108 sits two units higher at 150. OK and Cancel follow at y
// 204, below the last row at 182.
const DialogTemplate kTemplate206 = {
    206,
    0,
    0,
    310,
    226,
    "デバイスの割り当て",
    "ＭＳ ゴシック",
    9,
    kDialogCaption | kDialogSysMenu | kDialogCentered,
    kControls,
};

} // namespace zelmor::res
