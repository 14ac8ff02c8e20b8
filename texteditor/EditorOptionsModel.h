// What the editor's option page ("Tab and Indent" and "Compatibility") shows for the selected
// source types and what it writes back: each control governs some bits of a type's flags word;
// a control left mixed (several types selected, not touched) changes none of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class SourceTypeTable;

constexpr int kTabSizeMin = 1;
constexpr int kTabSizeMax = 64;

struct EditorPageControls {
    // Radio groups: the chosen index, -1 for none (mixed).
    int keepTabs = 0;   // 0 keep tabs (0x1), 1 insert spaces
    int indent = 0;     // 0 none, 1 inside braces (0x20), 2 braces (0x40)
    int endOfLine = 0;  // 0 none, 1 CR LF (0x80), 2 LF (0x100), 3 CR (0x200)
    // Three-state boxes: 0, 1, or 2 for mixed.
    int showTabs = 0, autoIndent = 1, backspace = 1, selectionMargin = 1, wordWrap = 0, spaceBeforeParen = 0;
    int tabSize = 4;  // 0 while several types are selected
};

EditorPageControls ControlsFromFlags(uint32_t flags, int tabSize);
// The controls for the selected rows: one row's values, the mixed state for several, row 0's
// values (for disabled controls) for none.
EditorPageControls ControlsForSelection(const SourceTypeTable& table, const std::vector<int>& rows);
// The keep mask (bits kept) and set mask (bits set) of the controls.
void EditorPageMasks(const EditorPageControls& c, uint32_t& keep, uint32_t& set);
// A tab size typed into the page, brought into 1..64.
int ClampTabSize(int size);
// Writes the page to the selected rows: flags = (flags & keep) | set; the tab size only when one
// row is selected.
void ApplyEditorPage(SourceTypeTable& table, const std::vector<int>& rows, const EditorPageControls& c);

// The page an Alt+`key` selects in a sheet: the first caption that holds "&" and the key,
// compared in capitals over the caption's first 79 characters; -1 when none does.
int FindMnemonicPage(const std::vector<std::string>& captions, int key);

}  // namespace orv
