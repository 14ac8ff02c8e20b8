// Completion of a combo box's typed text by the first history entry that begins with it.
#pragma once

#include <string>
#include <vector>

namespace orv::ui {

struct AutoCompleteResult {
    std::u32string text;  // what the edit field shows
    long selFrom = 0;     // the edit selection afterwards
    long selTo = -1;      // -1: to the end
    int match = -1;       // the entry completed to, -1 for none
};

// Entry and prefix compare case-insensitively (Latin, Greek and Cyrillic letters).
bool StartsWithNoCase(std::u32string_view entry, std::u32string_view prefix);

// One edit update. With complete false (after Delete or Backspace) nothing changes. Otherwise the
// first entry that begins with the typed text replaces it and its added tail is selected; without
// a match the typed text and its selection stay. An empty text is never completed. A caret inside
// the text (selTo before its end) keeps its place.
AutoCompleteResult AutoCompleteStep(const std::vector<std::u32string>& entries, std::u32string_view typed, long selFrom,
                                    long selTo, bool complete);

}  // namespace orv::ui
