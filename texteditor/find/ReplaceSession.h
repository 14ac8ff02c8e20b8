// What the Find, Replace and Go to line dialogs decide, without their windows: the Replace
// dialog's search position, hit and range; the Find dialog's restart after a miss; the line
// number text; and the program-wide history of find and replacement texts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "texteditor/TextBuffer.h"
#include "texteditor/find/FindCommands.h"

namespace orv {

constexpr unsigned IDS_REPLACE_ALL_STOPPED = 33150;      // "Replace All was stopped: %d occurrences of "%s" replaced."
constexpr unsigned IDS_REPLACE_MISSING_GROUP = 33154;    // the replacement names a group the pattern lacks
constexpr unsigned IDS_REPLACE_LONE_BACKSLASH = 33155;   // the replacement ends in a lone backslash
constexpr unsigned IDS_REPLACE_ALL_TOO_COMPLEX = 33156;  // the step budget ran out on a line: nothing replaced

// The texts used in the find and replace fields, per group ("FindText", "ReplaceText"), newest
// first, for as long as the program runs. One object for the program.
class SearchHistoryMap : public FindTextHistory {
public:
    static constexpr size_t kMaxEntries = 64;
    static constexpr const char* kFindGroup = "FindText";
    static constexpr const char* kReplaceGroup = "ReplaceText";

    // Puts a text at the top of its group; an entry equal to it apart from case (Unicode's
    // case folding) goes; the oldest beyond 64 goes. Empty texts and groups change nothing.
    void Add(const std::string& group, const std::string& text);
    const std::vector<std::string>& Entries(const std::string& group) const;
    std::string NewestFindText() const override;

private:
    std::map<std::string, std::vector<std::string>> m_groups;
};

// The Go to line text: relative when it starts with '+' or '-'; the decimal number after an
// optional sign up to the first non-digit (0 without digits), saturated at the int range.
struct LineNumberRequest {
    int number = 0;
    bool relative = false;
};
LineNumberRequest ParseLineNumberText(std::string_view text);

// The Find dialog's Find Next: true on a hit (the dialog closes). A miss shows the message and
// the next search starts at the top.
bool FindDialogFindNext(FindCommands& commands, std::string_view findText, uint32_t flags, TextPos& start);

// The Replace dialog's state and its buttons.
class ReplaceSession {
public:
    ReplaceSession(FindCommands& commands, FindView& view, CCrystalTextBuffer& buffer);

    // Set from the Replace command before the dialog shows.
    std::string findText, newText;
    uint32_t flags = 0;  // SEARCH_MATCH_CASE, SEARCH_WHOLE_WORD, SEARCH_REGEXP
    bool selectionScope = false;
    bool selectionScopeAllowed = true;
    TextPos currentPos, rangeStart, rangeEnd;

    // The state the dialog shows.
    bool found = false;
    TextPos foundPos;
    bool findNextIsDefault = true;  // else Replace is the default button

    void FindNext();
    void Replace();
    // One change of the buffer and one undo step for all replacements; returns how many were made
    // and tells the user (a search without any hit says the text is not found). `progress`, when
    // set, is asked now and then with the replacements so far and the line the run has reached;
    // false stops the run, which keeps what it replaced (as one undo step) and sets `stopped`. A
    // replacement naming a group the pattern does not have, and a line on which the pattern needs
    // more steps than the matcher may take, replace nothing and say why.
    int ReplaceAll();
    std::function<bool(int replaced, int line, int lineCount)> progress;
    bool stopped = false;
    // Return in the dialog: the default button's action.
    void PressReturn() { findNextIsDefault ? FindNext() : Replace(); }
    void Cancel() { found = false; }

private:
    // A miss tells the user the text is not found, unless `tellMiss` is false.
    bool FindAndSelect(bool show = true, bool tellMiss = true);
    // Replaces the selected hit and moves the range and the found position past it; false when
    // the search cannot go on (an empty hit on the last line).
    bool ReplaceFoundAndAdvance();
    // The start of the next search after a hit that stays (Find Next): one character on.
    bool StepPastHit();
    // Replace All from the found hit on, all at once. When the pattern needs too many steps on a
    // line, nothing changes: `complexLine` names the line and `count` the hits found before it.
    void ReplaceAllAtOnce(int& count, int& complexLine);
    // False, after telling the user, when the replacement cannot be made for any hit.
    bool ReplacementUsable();

    FindCommands& m_commands;
    FindView& m_view;
    CCrystalTextBuffer& m_buffer;
    SearchResult m_lastResult = SearchResult::NotFound;
};

// Where a position after the replaced text [start, end) goes when `newEnd` ends the new text:
// positions before the end stay, positions at or after it follow the text.
TextPos PositionAfterReplacement(TextPos pos, TextPos end, TextPos newEnd);

}  // namespace orv
