// Connection settings dialog.
#include "res/Templates.h"

namespace zelmor::res {
namespace {

constexpr ControlTemplate kControls[] = {
    {7001, ControlKind::AutoRadioButton, "シリアル接続", 7, 13, 102, 10, kStyleGroup},
    {7002, ControlKind::GroupBox, "", 19, 23, 165, 141},
    {4001, ControlKind::Static, "ポート", 30, 40, 60, 8},
    {7003, ControlKind::DropDownList, "", 95, 35, 80, 96, kStyleVScroll},
    {4002, ControlKind::Static, "ボーレート", 30, 60, 60, 8},
    {7005, ControlKind::DropDownList, "", 95, 58, 80, 96, kStyleVScroll},
    {4003, ControlKind::Static, "データ長", 30, 80, 60, 8},
    {7006, ControlKind::DropDownList, "", 95, 78, 80, 96, kStyleVScroll},
    {4004, ControlKind::Static, "パリティ", 30, 100, 60, 8},
    {7007, ControlKind::DropDownList, "", 95, 98, 80, 96, kStyleVScroll},
    {4005, ControlKind::Static, "ストップビット", 30, 120, 60, 8},
    {7004, ControlKind::DropDownList, "", 95, 118, 80, 96, kStyleVScroll},
    {4006, ControlKind::Static, "ビジー制御", 30, 140, 60, 8},
    {7008, ControlKind::DropDownList, "", 95, 138, 80, 96, kStyleVScroll},
    {7000, ControlKind::AutoRadioButton, "パラレル接続", 7, 179, 98, 12},
    {10035, ControlKind::GroupBox, "", 20, 191, 165, 28},
    {4007, ControlKind::Static, "ポート", 27, 206, 60, 8},
    {7009, ControlKind::DropDownList, "", 93, 200, 80, 96, kStyleVScroll},
    {1, ControlKind::DefPushButton, "OK", 79, 225, 50, 15},
    {2, ControlKind::PushButton, "Cancel", 135, 225, 50, 15},
};

} // namespace

const DialogTemplate kTemplate202 = {
    202, 0, 0, 205, 253, "Vosk 接続設定", "ＭＳ ゴシック", 9,
    kDialogCaption | kDialogSysMenu | kDialogCentered, kControls,
};

} // namespace zelmor::res
