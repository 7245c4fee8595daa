#pragma once

#include <cstdint>
#include <span>

namespace zelmor::res {

// The kinds of control that the dialog templates use.
enum class ControlKind {
    PushButton,
    DefPushButton,
    AutoRadioButton,
    RadioButton, // plain: the owner checks it itself
    AutoCheckBox,
    PushLikeCheckBox, // an automatic check box drawn as a push button
    GroupBox,
    Static,
    Edit,
    DropDownList,
    TabControl,
    ProgressBar,
    UpDown, // spin button; buddies the control created just before it
    Icon,
};

// Style bits that change how a control looks or behaves.
enum ControlStyle : std::uint32_t {
    kStyleNone = 0,
    kStyleHidden = 1u << 0,
    kStyleDisabled = 1u << 1,
    kStyleGroup = 1u << 2,      // starts a new group of radio buttons
    kStyleAlignRight = 1u << 3, // static text and edit
    kStyleAlignCenter = 1u << 4,
    kStyleAutoHScroll = 1u << 5,
    kStyleBorder = 1u << 6,
    kStyleVScroll = 1u << 7,
    kStyleReadOnly = 1u << 8,
};

// A control that has no id of its own in the template (a frame, a fixed label).
inline constexpr int kNoId = -1;

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text; // UTF-8; for a list, its rows separated by '\n'; may be empty
    int x, y, width, height; // dialog units
    std::uint32_t style = kStyleNone;
};

// Style bits of the dialog itself.
enum DialogStyle : std::uint32_t {
    kDialogChild = 1u << 0,   // a page placed inside another window
    kDialogCaption = 1u << 1, // title bar
    kDialogSysMenu = 1u << 2,
    kDialogCentered = 1u << 3,
    kDialogAppWindow = 1u << 4, // shown in the task bar
};

struct DialogTemplate {
    int id;
    int x, y, width, height; // dialog units; x, y only for child pages
    const char* caption;
    const char* fontFace; // as the template names it; the platform maps it to an installed font
    int fontPointSize;
    std::uint32_t style;
    std::span<const ControlTemplate> controls;
};

// The templates of the program, by resource id; nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);

} // namespace zelmor::res
