// Connection settings dialog.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

// Wider and taller than the program has always had it: a line under each port list names the
// device that the chosen port maps to, and "Devices..." opens the mapping of ports to devices.
// "Search..." finds the port and line settings a printer answers on; the line under the serial
// group shows its progress.
constexpr ControlTemplate kControls[] = {
    {7001, ControlKind::AutoRadioButton, "シリアル接続", 7, 13, 102, 10, kStyleGroup},
    {7002, ControlKind::GroupBox, "", 19, 23, 205, 153},
    {4001, ControlKind::Static, "ポート", 30, 40, 60, 8},
    {7003, ControlKind::DropDownList, "", 95, 35, 80, 96, kStyleVScroll},
    {7010, ControlKind::Static, "", 30, 52, 190, 8},
    {7013, ControlKind::PushButton, "検索...", 180, 69, 40, 15},
    {4002, ControlKind::Static, "ボーレート", 30, 72, 60, 8},
    {7005, ControlKind::DropDownList, "", 95, 70, 80, 96, kStyleVScroll},
    {4003, ControlKind::Static, "データ長", 30, 92, 60, 8},
    {7006, ControlKind::DropDownList, "", 95, 90, 80, 96, kStyleVScroll},
    {4004, ControlKind::Static, "パリティ", 30, 112, 60, 8},
    {7007, ControlKind::DropDownList, "", 95, 110, 80, 96, kStyleVScroll},
    {4005, ControlKind::Static, "ストップビット", 30, 132, 60, 8},
    {7004, ControlKind::DropDownList, "", 95, 130, 80, 96, kStyleVScroll},
    {4006, ControlKind::Static, "ビジー制御", 30, 152, 60, 8},
    {7008, ControlKind::DropDownList, "", 95, 150, 80, 96, kStyleVScroll},
    {7014, ControlKind::Static, "", 19, 179, 205, 8},
    {7000, ControlKind::AutoRadioButton, "パラレル接続", 7, 191, 98, 12},
    {10035, ControlKind::GroupBox, "", 20, 203, 204, 40},
    {4007, ControlKind::Static, "ポート", 27, 218, 60, 8},
    {7009, ControlKind::DropDownList, "", 93, 212, 80, 96, kStyleVScroll},
    {7011, ControlKind::Static, "", 27, 230, 193, 8},
    {7012, ControlKind::PushButton, "デバイス...", 19, 251, 60, 15},
    {1, ControlKind::DefPushButton, "OK", 119, 251, 50, 15},
    {2, ControlKind::PushButton, "Cancel", 175, 251, 50, 15},
};

} // namespace

const DialogTemplate kTemplate202 = {
    202,
    0,
    0,
    245,
    279,
    "Vosk 接続設定",
    "ＭＳ ゴシック",
    9,
    kDialogCaption | kDialogSysMenu | kDialogCentered,
    kControls,
};

} // namespace zelmor::res
