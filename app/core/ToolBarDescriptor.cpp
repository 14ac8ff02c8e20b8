/*
 * Builds the navigation toolbar's table, works out labels and button widths for a label mode, and
 * converts the user's button arrangement to and from text. In memory a button set refers to
 * entries by table index, while the stored text names them by command, so a saved arrangement
 * still fits after the table is reordered. LoadButtonSet and SaveButtonSet put the parser and the
 * formatter around a profile.
 */
#include "app/core/ToolBarDescriptor.h"

#include <algorithm>
#include <charconv>

#include "platform/profile/Profile.h"

namespace orv::app {

ToolBarDescriptor NavigationToolBarDescriptor() {
    ToolBarDescriptor d;
    d.controlStyle = 0x8800;
    d.controlId = 43033;
    d.disabledBitmapId = 298;
    d.bitmapId = 288;
    d.imageWidth = 22;
    d.imageHeight = 20;
    const struct {
        int image, command;
        unsigned label;
    } rows[] = {{46, 43385, 42910}, {48, 10834, 47934}, {45, 43865, 47935}, {22, 10880, 48370}, {57, 43547, 65481}};
    for (const auto& r : rows) {
        ToolBarButtonEntry e;
        e.image = r.image;
        e.commandId = r.command;
        e.labelId = r.label;
        e.alwaysLabelled = 1;  // labelled in every mode but "no text"
        d.entries.push_back(e);
    }
    // Both counts equal the table size, so the default set shows all of these buttons.
    d.initialCount = d.entryCount = static_cast<int>(d.entries.size());
    return d;
}

bool EntryLabelled(const ToolBarButtonEntry& e, int mode) {
    if (e.style & kButtonSeparator || e.labelId == 0 || mode == 2) return false;
    // Mode 0 looks only at the low byte of the flag.
    return mode != 0 || (e.alwaysLabelled & 0xFF) != 0;
}

std::vector<std::string> AssignLabelIndexes(ToolBarDescriptor& d, int mode,
                                            const std::function<std::string(unsigned)>& text) {
    // The empty text takes position 0, so index 0 can mean "no label". The navigation table in
    // mode 0 gets indexes 1 to 5 and a pool of six texts.
    std::vector<std::string> pool{std::string()};
    for (ToolBarButtonEntry& e : d.entries) {
        if (EntryLabelled(e, mode)) {
            e.labelIndex = static_cast<int>(pool.size());
            pool.push_back(text(e.labelId));
        } else {
            // Clears the index left by an earlier call with another mode.
            e.labelIndex = 0;
        }
    }
    return pool;
}

int LabelButtonWidth(int widestLabel, int border) { return widestLabel + border + 8; }

int ToolButtonWidth(const ToolBarDescriptor& d, int mode, const std::function<int()>& labelWidth) {
    if (mode == 2) return 30;
    if ((d.controlStyle & kToolbarListStyle) || d.imageWidth != 0) return labelWidth();
    return 44;
}

ButtonSet DefaultButtonSet(const ToolBarDescriptor& d) {
    ButtonSet set;
    for (int i = 0; i < static_cast<int>(d.entries.size()); ++i) set.push_back({i, i < d.initialCount});
    return set;
}

std::string FormatButtonSet(const ToolBarDescriptor& d, const ButtonSet& set) {
    std::string text;
    for (const ButtonSetItem& item : set) {
        // An index outside the table is skipped before the comma is written, so it leaves no empty
        // field.
        if (item.entry < 0 || item.entry >= static_cast<int>(d.entries.size())) continue;
        if (!text.empty()) text += ',';
        if (!item.shown) text += '-';
        text += std::to_string(d.entries[static_cast<size_t>(item.entry)].commandId);
    }
    return text;
}

ButtonSet ParseButtonSet(const ToolBarDescriptor& d, std::string_view text) {
    ButtonSet set;
    std::vector<bool> used(d.entries.size(), false);
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t comma = text.find(',', start);
        std::string_view field = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        bool shown = true;
        if (!field.empty() && field[0] == '-') {
            shown = false;
            field.remove_prefix(1);
        }
        int command = 0;
        auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), command);
        // The whole field must be a positive number: "12a", an empty field and "--5" are all
        // passed over.
        if (ec == std::errc() && p == field.data() + field.size() && command > 0) {
            // Each entry is taken at most once. If two entries share a command, a second mention
            // of it takes the second entry.
            for (size_t i = 0; i < d.entries.size(); ++i)
                if (!used[i] && d.entries[i].commandId == command && !(d.entries[i].style & kButtonSeparator)) {
                    used[i] = true;
                    set.push_back({static_cast<int>(i), shown});
                    break;
                }
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (set.empty()) return DefaultButtonSet(d);
    // Completes the set so that it covers the whole table. For the navigation table,
    // "10834,-43385" gives entry 1 shown, entry 0 hidden, then entries 2, 3 and 4 hidden.
    for (size_t i = 0; i < d.entries.size(); ++i)
        if (!used[i]) set.push_back({static_cast<int>(i), false});
    return set;
}

ButtonSet LoadButtonSet(const plat::Profile& p, const ToolBarDescriptor& d, const char* section, const char* key) {
    return ParseButtonSet(d, p.GetString(section, key));
}

bool SaveButtonSet(plat::Profile& p, const ToolBarDescriptor& d, const ButtonSet& set, const char* section,
                   const char* key) {
    // The comparison covers order as well as visibility, so a set that is merely rearranged is
    // still written.
    if (set == DefaultButtonSet(d)) return p.DeleteValue(section, key);
    return p.WriteString(section, key, FormatButtonSet(d, set));
}

}  // namespace orv::app
