// A toolbar built from a table of buttons rather than a toolbar resource: which buttons show a
// label in each label mode, the label pool, the button width, and the button set the user chose
// (kept in the profile as a list of commands).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Profile;
}

namespace orv::app {

inline constexpr uint16_t kButtonEnabled = 0x04;
inline constexpr uint16_t kButtonSeparator = 0x01;
inline constexpr uint32_t kToolbarListStyle = 0x1000;  // labels right of the icons

struct ToolBarButtonEntry {
    int image = 0;
    int commandId = 0;
    uint16_t state = kButtonEnabled;
    uint16_t style = 0;
    unsigned labelId = 0;    // string-table text; 0 none
    int alwaysLabelled = 0;  // labelled in mode 0 as well
    int labelIndex = 0;      // written when the bar is built: index in the label pool, 0 none
};

struct ToolBarDescriptor {
    uint32_t controlStyle = 0;
    uint32_t controlId = 0;
    uint32_t disabledBitmapId = 0;
    uint32_t bitmapId = 0;
    int initialCount = 0;
    int entryCount = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int indent = 0;
    std::vector<ToolBarButtonEntry> entries;
};

// The navigation toolbar's table.
ToolBarDescriptor NavigationToolBarDescriptor();

// Whether an entry shows its label in `mode` (0 right, only entries always labelled; 1 below,
// all; 2 none).
bool EntryLabelled(const ToolBarButtonEntry& e, int mode);
// Numbers the labels of the entries from 1 in table order, writes each entry's labelIndex, and
// returns the pool: an empty first text, then each label text (index = position).
std::vector<std::string> AssignLabelIndexes(ToolBarDescriptor& d, int mode,
                                            const std::function<std::string(unsigned)>& text);
// The button width: in modes 0 and 1 the label width (from `labelWidth`, called only then) when
// the bar has the list style or an image width, else 44; in mode 2, 30.
int ToolButtonWidth(const ToolBarDescriptor& d, int mode, const std::function<int()>& labelWidth);
// The widest label plus the border and 8.
int LabelButtonWidth(int widestLabel, int border);
// The customise dialog may insert or delete buttons only while the bar is docked.
inline bool MayChangeButtons(bool floating) { return !floating; }

// A button set: every entry of the table once, in the user's order, each shown or not.
struct ButtonSetItem {
    int entry;  // index into the descriptor's entries
    bool shown;
    bool operator==(const ButtonSetItem&) const = default;
};
using ButtonSet = std::vector<ButtonSetItem>;
// The set the bar starts with: the first initialCount entries shown, the rest hidden.
ButtonSet DefaultButtonSet(const ToolBarDescriptor& d);
// "43385,10834,-43865": commands in order, a minus sign before a hidden one.
std::string FormatButtonSet(const ToolBarDescriptor& d, const ButtonSet& set);
// The set of a stored text: unknown or repeated commands are skipped and entries the text does
// not name follow, hidden. An empty or unreadable text gives the default set.
ButtonSet ParseButtonSet(const ToolBarDescriptor& d, std::string_view text);

// Where the navigation toolbar's button set is kept.
inline constexpr const char kNavButtonsSection[] = "Toolbars\\Navigation";
inline constexpr const char kNavButtonsKey[] = "Buttons";
ButtonSet LoadButtonSet(const plat::Profile& p, const ToolBarDescriptor& d, const char* section, const char* key);
// The default set removes the key, so a later program's defaults apply.
bool SaveButtonSet(plat::Profile& p, const ToolBarDescriptor& d, const ButtonSet& set, const char* section,
                   const char* key);

}  // namespace orv::app
