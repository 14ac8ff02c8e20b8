/*
 * Translates a source type's flags word into option-page control values and back. Reading decodes
 * one table row; writing turns the controls into a keep mask and a set mask and applies both to
 * the selected rows, so bits that no control governs survive. A separate search matches a key to a
 * page caption.
 */
#include "texteditor/EditorOptionsModel.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "texteditor/SourceTypes.h"

namespace orv {

namespace {

int Bit(uint32_t flags, uint32_t bit) { return (flags & bit) ? 1 : 0; }

}  // namespace

EditorPageControls ControlsFromFlags(uint32_t flags, int tabSize) {
    EditorPageControls c;
    c.keepTabs = (flags & 0x1) ? 0 : 1;
    // The lowest set bit wins: 0x60 reads as 1, and writing that back clears 0x40.
    c.indent = (flags & 0x20) ? 1 : (flags & 0x40) ? 2 : 0;
    c.endOfLine = (flags & 0x80) ? 1 : (flags & 0x100) ? 2 : (flags & 0x200) ? 3 : 0;
    c.showTabs = Bit(flags, 0x2);
    c.autoIndent = Bit(flags, 0x10);
    c.backspace = Bit(flags, 0x4);
    c.selectionMargin = Bit(flags, 0x8);
    c.wordWrap = Bit(flags, 0x800);
    c.spaceBeforeParen = Bit(flags, 0x400);
    c.tabSize = tabSize;
    return c;
}

EditorPageControls ControlsForSelection(const SourceTypeTable& table, const std::vector<int>& rows) {
    if (rows.size() > 1) {
        EditorPageControls c;
        c.keepTabs = c.indent = c.endOfLine = -1;
        c.showTabs = c.autoIndent = c.backspace = c.selectionMargin = c.wordWrap = c.spaceBeforeParen = 2;
        c.tabSize = 0;
        return c;
    }
    const int row = rows.empty() ? 0 : rows.front();
    // A row outside the table yields the default control values.
    if (row < 0 || row >= table.RowCount()) return {};
    return ControlsFromFlags(table.Row(row).flags, table.Row(row).tabSize);
}

void EditorPageMasks(const EditorPageControls& c, uint32_t& keep, uint32_t& set) {
    keep = ~0u;
    set = 0;
    auto group = [&](int index, uint32_t governs, std::initializer_list<uint32_t> bits) {
        if (index < 0) return;
        // The whole group is cleared before one bit is set, keeping its choices exclusive: indent
        // 2 turns flags 0x21 into 0x41.
        keep &= ~governs;
        if (size_t(index) < bits.size()) set |= *(bits.begin() + index);
    };
    auto box = [&](int value, uint32_t bit) {
        // The mixed value 2 leaves both masks alone, so each row keeps its own bit.
        if (value != 0 && value != 1) return;
        keep &= ~bit;
        if (value) set |= bit;
    };
    group(c.keepTabs, 0x1, {0x1, 0});
    group(c.indent, 0x60, {0, 0x20, 0x40});
    group(c.endOfLine, 0x380, {0, 0x80, 0x100, 0x200});
    box(c.showTabs, 0x2);
    box(c.autoIndent, 0x10);
    box(c.backspace, 0x4);
    box(c.selectionMargin, 0x8);
    box(c.wordWrap, 0x800);
    box(c.spaceBeforeParen, 0x400);
}

int ClampTabSize(int size) { return std::clamp(size, kTabSizeMin, kTabSizeMax); }

void ApplyEditorPage(SourceTypeTable& table, const std::vector<int>& rows, const EditorPageControls& c) {
    uint32_t keep = 0, set = 0;
    EditorPageMasks(c, keep, set);
    // With several rows the control holds 0, which clamping would turn into a tab size of 1 for
    // them all.
    if (rows.size() == 1 && rows.front() >= 0 && rows.front() < table.RowCount())
        table.Row(rows.front()).tabSize = ClampTabSize(c.tabSize);
    for (int r : rows)
        if (r >= 0 && r < table.RowCount()) table.Row(r).flags = (table.Row(r).flags & keep) | set;
}

int FindMnemonicPage(const std::vector<std::string>& captions, int key) {
    if (key <= 0x20 || key > 0x7F) return -1;
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    const char wanted[2] = {'&', upper(char(key))};
    for (size_t i = 0; i < captions.size(); ++i) {
        std::string text = captions[i].substr(0, 79);
        // Only a to z are folded, matching the treatment of the key; other bytes must match
        // exactly.
        for (char& c : text) c = upper(c);
        // The explicit length is needed because the two-character array has no terminating null.
        if (text.find(std::string_view(wanted, 2)) != std::string::npos) return int(i);
    }
    return -1;
}

}  // namespace orv
