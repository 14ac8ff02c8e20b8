// Dialog templates of program files (DLGTEMPLATE and DLGTEMPLATEEX), read for the resource
// viewer's look-alike window: the dialog's style, position and size in dialog units, font and
// caption, and each control's class, text, id, style and rectangle. Nothing here creates a window
// or runs code; the gui turns the controls it knows into inert toolkit controls.
//
// The format: a fixed header, then menu, class and caption (each a UTF-16 string ended by a zero
// unit, or 0xFFFF and an ordinal, or a lone zero for none), the font when the style asks for one,
// then the items, each starting on a 4-byte boundary from the template's start, with its own
// class, text and a counted block of creation data. Every field read is bounded by the bytes; a
// string without its end, an item past the end or more items than kMaxDialogItems fail the parse.
// Tests: tests/docviewers/ResourceViewerTest.cpp (templates compiled by windres from a script).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::docviewers {

// The most controls a template shown here may have.
inline constexpr size_t kMaxDialogItems = 1024;

// A string or an ordinal.
struct NameOrOrdinal {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::string text;
    bool Empty() const { return !isOrdinal && text.empty(); }
};

struct DialogItemTemplate {
    uint32_t helpId = 0, exStyle = 0, style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
    uint16_t extraBytes = 0;
};

struct DialogTemplate {
    bool extended = false;
    uint32_t helpId = 0, exStyle = 0, style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu, windowClass;
    std::string caption;
    bool hasFont = false;
    uint16_t pointSize = 0, weight = 0;
    bool italic = false;
    uint8_t charset = 0;
    std::string face;
    std::vector<DialogItemTemplate> items;
};

inline constexpr uint32_t kDsSetFont = 0x40;
inline constexpr uint32_t kWsCaption = 0x00C00000;
inline constexpr uint32_t kWsDisabled = 0x08000000;
inline constexpr uint32_t kWsVisible = 0x10000000;

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes);

// What a control becomes in the look-alike.
enum class DialogControlKind {
    PushButton,
    DefaultPushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Edit,
    StaticText,
    StaticIcon,
    StaticFrame,
    ListBox,
    ComboBox,
    ScrollBar,
    CommonControl,  // a known common-control class: a framed box labelled with its class
    Unknown,        // a class neither predefined nor a known common control
};
DialogControlKind ControlKindOf(const DialogItemTemplate& item);
// The class's name: the predefined ones by ordinal ("Button" for 0x0080), else the text.
std::string ControlClassName(const NameOrOrdinal& cls);

// False when the look-alike cannot be made: a control class neither predefined nor a known common
// control, a window class of the dialog's own, or a side beyond kMaxDialogUnits (or negative).
inline constexpr int kMaxDialogUnits = 4096;
bool DialogCanBeShown(const DialogTemplate& t);

}  // namespace orv::docviewers
