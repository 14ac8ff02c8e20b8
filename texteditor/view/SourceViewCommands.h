// The source view's own commands besides movement and editing: numbered bookmarks and marks,
// Go to Paired Bracket, Go to Line, Toggle Source/Header, margin and word-wrap toggles, font size,
// first and last page, the status indicators and the repaint request.
//
// Bracket matching and the source/header ladder are plain functions over their inputs; the
// view's handlers (SourceViewCommands.cpp) are thin. What the view cannot do by itself (the
// line-number dialog, opening another document) goes through SourceViewHost.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "texteditor/TextBuffer.h"
#include "texteditor/find/TextSearch.h"

namespace orv {

class CCrystalTextView;

// Command ids of the source view commands.
enum SourceViewCommand : int {
    ID_EDIT_SET_BOOKMARK_0 = 37200,  // 37200-37209
    ID_EDIT_GO_BOOKMARK_0 = 37210,   // 37210-37219
    ID_EDIT_CLEAR_BOOKMARKS = 37220,
    ID_EDIT_TOGGLE_BOOKMARK = 37223,
    ID_EDIT_GOTO_NEXT_BOOKMARK = 37224,
    ID_EDIT_GOTO_PREV_BOOKMARK = 37225,
    ID_EDIT_CLEAR_ALL_BOOKMARKS = 37226,
    ID_EDIT_MATCHBRACE = 37302,
    ID_EDIT_GOTO_LINE = 37308,
    ID_EDIT_SWITCH_SOURCE_HEADER = 37401,
    ID_VIEW_SELMARGIN = 37402,
    ID_VIEW_WORDWRAP = 43411,
    ID_VIEW_LARGER_FONT = 41017,
    ID_VIEW_SMALLER_FONT = 41024,
    ID_VIEW_FIRST_PAGE = 43412,
    ID_VIEW_LAST_PAGE = 43413,
    ID_INDICATOR_CRLF = 37902,
    ID_INDICATOR_POSITION = 37903,
    ID_MAIN_OPEN_CURRENT_FILE = 42752,  // the main frame's open request
};

// What the view asks of the program around it.
class SourceViewHost {
public:
    virtual ~SourceViewHost() = default;
    // The path of the view's document (empty when it has none).
    virtual std::string DocumentPath() const = 0;
    // Opens a file through the main frame (its current path set, then command 42752).
    virtual void OpenCurrentFile(const std::string& path) = 0;
    // Runs the Go to Line dialog for the view, modally; it jumps with JumpToLine.
    virtual void RunLineNumberDialog(CCrystalTextView& view) = 0;
};

// Place in "{}()[]<>" plus 1, 0 for any other byte. Odd kinds open, even kinds close.
int BracketKind(char c);
inline int PartnerBracketKind(int kind) { return ((kind - 1) ^ 1) + 1; }

// Comment markers of a source type; an empty marker never matches. Compared without case.
struct CommentMarkers {
    std::string open, close, line;
};

// The position the caret goes to for Go to Paired Bracket: the bracket at the caret (the caret
// goes to its partner) or else the one before it (the caret goes after its partner). The scan
// follows the comment markers with a signed depth and knows no quotes. False when there is no
// bracket or no partner.
bool FindPairedBracket(const SearchLineSource& lines, TextPos caret, const CommentMarkers& markers, TextPos& target);

// Tells whether a candidate exists; may rewrite it to the name that really exists.
using PathProbe = std::function<bool(std::string& candidate)>;

// The file Toggle Source/Header opens for `path` (endings compared without case): .c and .cpp
// to .h; .inl to .c, .cpp; .hpp to .inl, .c, .cpp; .h to .hpp, .inl, .c, .cpp. The first
// candidate the probe accepts; empty for any other ending or when none exists.
std::string SourceHeaderCandidate(std::string_view path, const PathProbe& probe);

// The file-system probe: a regular file (links followed) by the exact name, else one in the same
// folder whose name differs only in ASCII case (the name found replaces the candidate).
bool ProbeFileIgnoringCase(std::string& candidate);

}  // namespace orv
