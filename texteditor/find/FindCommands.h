// The find and replace commands of a source view: Find, Find Next, Find Previous, Replace, the
// replacement of the selected hit, and the search state they keep per view.
//
// The commands reach the view (caret, selection, buffer, messages), the dialogs and the find-text
// history through interfaces, so they run headless: the editor view model implements FindView,
// the gui implements the dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "texteditor/RegistryAccess.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/find/TextSearch.h"

namespace orv {

class Notifier;

// String-table texts of the commands.
constexpr unsigned IDS_FIND_NOT_FOUND = 470;     // "The search text "%s" is not found."
constexpr unsigned IDS_FIND_TOO_COMPLEX = 8690;  // the search gave up (step budget spent)
constexpr unsigned IDS_REPLACED_ONE = 471;       // "One occurrence of "%s" replaced."
constexpr unsigned IDS_REPLACED_MANY = 473;      // "%d occurrences of "%s" replaced."

// What the commands need of an editor view.
class FindView {
public:
    virtual ~FindView() = default;
    virtual const SearchLineSource& SearchLines() const = 0;
    virtual TextPos QueryCaretPos() const = 0;
    virtual bool HasSelection() const = 0;
    virtual void QuerySelection(TextPos& start, TextPos& end) const = 0;
    virtual void SetAnchor(TextPos pos) = 0;
    virtual void SetSelectionRange(TextPos start, TextPos end) = 0;
    virtual void MoveCaretTo(TextPos pos) = 0;
    virtual void RefreshCaret() {}
    virtual void EnsurePositionVisible(TextPos pos) = 0;
    virtual Notifier& ViewNotifier() = 0;
    // Edit views: whether the text may be changed, the buffer, and the view reported as the
    // source of the changes.
    virtual bool CanEdit() const { return false; }
    virtual CCrystalTextBuffer* EditBuffer() { return nullptr; }
    virtual TextBufferView* ChangeSource() { return nullptr; }
    // The word around the caret (start before, end from the caret); false when there is none.
    virtual bool QueryWordAroundCaret(TextPos& /*start*/, TextPos& /*end*/) const { return false; }
};

// The Find dialog: runs modally, searches by itself, and leaves the user's text and options.
struct FindDialogRequest {
    std::string findText;
    uint32_t flags = 0;  // SEARCH_MATCH_CASE, SEARCH_WHOLE_WORD, SEARCH_REGEXP, SEARCH_BACKWARD
    TextPos start;
};
class FindDialog {
public:
    virtual ~FindDialog() = default;
    virtual void Run(FindDialogRequest& request) = 0;
};

// The Replace dialog: likewise; it replaces through FindCommands::ReplaceSelectedText.
struct ReplaceDialogRequest {
    std::string findText;
    uint32_t flags = 0;  // SEARCH_MATCH_CASE, SEARCH_WHOLE_WORD, SEARCH_REGEXP
    bool selectionScope = false;
    bool offerSelectionScope = false;
    TextPos start, rangeStart, rangeEnd;
};
class ReplaceDialog {
public:
    virtual ~ReplaceDialog() = default;
    virtual void Run(ReplaceDialogRequest& request) = 0;
};

// The program's find-text history: its newest entry (empty when there is none).
class FindTextHistory {
public:
    virtual ~FindTextHistory() = default;
    virtual std::string NewestFindText() const = 0;
};

class FindCommands {
public:
    // `settingsRoot` and `keyPath` locate "FindFlags" and "ReplaceFlags" (root may be null).
    FindCommands(FindView& view, HREGKEY settingsRoot, std::string keyPath);

    // --- commands --------------------------------------------------------------------------
    void OnFind(FindDialog& dialog);
    void OnFindNext(const FindTextHistory* history);
    void OnFindPrevious(const FindTextHistory* history);
    bool OnUpdateFindNext(const FindTextHistory* history) const;
    bool OnUpdateFindPrevious(const FindTextHistory* history) const { return OnUpdateFindNext(history); }
    void OnReplace(ReplaceDialog& dialog);

    // Replaces the selection (or inserts at the caret) by `newText`, expanded against the last
    // regular-expression hit with SEARCH_REGEXP. One undo step, unless `ownUndoGroup` is false
    // (a caller that groups several replacements, such as Replace All, opens the group itself).
    bool ReplaceSelectedText(std::string_view newText, uint32_t flags, bool ownUndoGroup = true);

    // Selects a hit of `length` bytes at `hit`, the caret at its start or its end.
    // `show`: the caret is redrawn and scrolled into view (a run of replacements does that once,
    // after its last hit).
    bool SelectFoundText(TextPos hit, int length, bool caretAtStart, bool show = true);

    // The search of the dialogs and of completion: SearchText with this view's state.
    SearchResult SearchText(std::string_view findText, TextPos start, uint32_t flags, bool wrap, TextPos& hit);
    SearchResult SearchInRange(std::string_view findText, TextPos start, TextPos rangeStart, TextPos rangeEnd,
                               uint32_t flags, bool wrap, TextPos& hit);

    // The view was cleared: the dialogs' texts are forgotten, their flags stay.
    void OnViewCleared();
    // A buffer change: keeps the selection parked during Replace in its place.
    void OnBufferChanged(const BufferChangeContext* context);

    // --- state -----------------------------------------------------------------------------
    bool lastFindValid = false;
    uint32_t lastFindFlags = 0;
    std::string lastFindText;
    bool lastReplaceValid = false;
    uint32_t lastReplaceFlags = 0;
    int lastReplaceLength = 0;
    bool savedSelectionActive = false;
    TextPos savedSelectionStart, savedSelectionEnd;
    SearchState search;

private:
    uint32_t LoadFlags(const char* name) const;
    void SaveFlags(const char* name, uint32_t flags) const;
    void ShowSearchFailure(SearchResult result, std::string_view findText);
    // A dialog's first find text and options: its last run's, else the saved flags and no text.
    std::string StartingOptions(bool dialogRan, uint32_t lastFlags, const char* setting, uint32_t mask,
                                uint32_t& flags) const;
    // The bytes between two positions of one line.
    std::string TextOnLine(TextPos a, TextPos b) const;

    FindView& m_view;
    HREGKEY m_root;
    std::string m_keyPath;
};

}  // namespace orv
