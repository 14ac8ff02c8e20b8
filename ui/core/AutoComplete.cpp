/*
 * Completes typed text to the first matching entry, comparing code points after folding them to
 * lower case by ranges, independent of the locale. AutoCompleteStep keeps no state: it takes the
 * text and selection and returns what the field should show.
 */
#include "ui/core/AutoComplete.h"

namespace orv::ui {

namespace {

char32_t Fold(char32_t c) {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;      // Latin-1
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138) {  // Latin Extended-A pairs
        // Capitals are even in most of this block but odd in these two ranges: 0x100 folds to
        // 0x101, and 0x139 to 0x13A.
        bool evenUpper = !(c >= 0x139 && c <= 0x148) && !(c >= 0x179 && c <= 0x17E);
        return ((c % 2 == 0) == evenUpper) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace

bool StartsWithNoCase(std::u32string_view entry, std::u32string_view prefix) {
    if (prefix.size() > entry.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold(entry[i]) != Fold(prefix[i])) return false;
    return true;
}

AutoCompleteResult AutoCompleteStep(const std::vector<std::u32string>& entries, std::u32string_view typed, long selFrom,
                                    long selTo, bool complete) {
    AutoCompleteResult r;
    r.text = typed;
    r.selFrom = selFrom;
    r.selTo = selTo;
    if (!complete || typed.empty()) return r;
    const long length = static_cast<long>(typed.size());
    const bool validSel = selFrom >= 0 && selTo >= selFrom && selTo <= length;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (StartsWithNoCase(entries[i], typed)) {
            r.text = entries[i];
            r.match = static_cast<int>(i);
            break;
        }
    }
    if (validSel && selTo < length) return r;  // editing inside the text: the caret stays
    // Typing "ab" against "Abcd" shows "Abcd", in the entry's own case, with "cd" selected, so the
    // next typed character replaces the tail.
    r.selFrom = length;
    r.selTo = -1;
    return r;
}

}  // namespace orv::ui
