// Find, Find Next, Find Previous and Replace of the source views (see FindCommands.h).
#include "texteditor/find/FindCommands.h"

#include "common/Notifier.h"
#include "common/ResourceText.h"

#include <algorithm>

namespace orv {

namespace {

constexpr uint32_t kFindDialogFlags = SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD | SEARCH_REGEXP | SEARCH_BACKWARD;
// Replace has no backward option, so SEARCH_BACKWARD is masked out of its loaded and saved flags.
constexpr uint32_t kReplaceDialogFlags = SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD | SEARCH_REGEXP;

// The text of a string-table entry with its "%s" replaced by `arg`.
std::string FormatWithText(unsigned id, std::string_view arg) {
    std::string text = LoadResourceText(id);
    // Only the first "%s" is replaced and the inserted text is not scanned again, so a search text
    // that itself holds "%s" or other percent signs appears unchanged.
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    return text;
}

}  // namespace

FindCommands::FindCommands(FindView& view, HREGKEY settingsRoot, std::string keyPath)
    : m_view(view), m_root(settingsRoot), m_keyPath(std::move(keyPath)) {}

uint32_t FindCommands::LoadFlags(const char* name) const {
    uint32_t value = 0;
    // Without a settings root or a readable value the result is 0, which means every option is
    // off.
    if (!m_root || !LoadRegistryNumber(m_root, m_keyPath.c_str(), name, value)) return 0;
    return value;
}

void FindCommands::SaveFlags(const char* name, uint32_t flags) const {
    if (m_root) SaveRegistryNumber(m_root, m_keyPath.c_str(), name, flags);
}

// Both dialogs share lastFindText, but each has its own "has run" flag: the first Replace gets no
// text from here even after a Find, while a later one gets whichever text was used last. The mask
// is applied on both paths, so stray bits in the registry value never reach a dialog.
std::string FindCommands::StartingOptions(bool dialogRan, uint32_t lastFlags, const char* setting, uint32_t mask,
                                          uint32_t& flags) const {
    if (dialogRan) {
        flags = lastFlags & mask;
        return lastFindText;
    }
    flags = LoadFlags(setting) & mask;
    return {};
}

// Only a.y selects the line, so callers check first that both positions are on it. The columns may
// come in either order and are clamped to the line: columns 9 and 3 on a line of 5 bytes give
// bytes 3 and 4.
std::string FindCommands::TextOnLine(TextPos a, TextPos b) const {
    std::string_view line = m_view.SearchLines().QueryLine(a.y);
    int from = std::clamp(std::min(a.x, b.x), 0, int(line.size()));
    int to = std::clamp(std::max(a.x, b.x), 0, int(line.size()));
    return std::string(line.substr(size_t(from), size_t(to - from)));
}

void FindCommands::ShowSearchFailure(SearchResult result, std::string_view findText) {
    // Results other than OutOfSteps share the "not found" text.
    unsigned id = result == SearchResult::OutOfSteps ? IDS_FIND_TOO_COMPLEX : IDS_FIND_NOT_FOUND;
    m_view.ViewNotifier().Show(NoticeKind::Information, FormatWithText(id, findText));
}

SearchResult FindCommands::SearchText(std::string_view findText, TextPos start, uint32_t flags, bool wrap,
                                      TextPos& hit) {
    // The orv:: prefix is needed because the member of the same name hides the free function. The
    // state in search outlives the call: OnFindNext takes the hit's length from it, and
    // ReplaceSelectedText the matched text and groups.
    return orv::SearchText(m_view.SearchLines(), search, findText, start, flags, wrap, hit);
}

SearchResult FindCommands::SearchInRange(std::string_view findText, TextPos start, TextPos rangeStart, TextPos rangeEnd,
                                         uint32_t flags, bool wrap, TextPos& hit) {
    return orv::SearchInRange(m_view.SearchLines(), search, findText, start, rangeStart, rangeEnd, flags, wrap, hit);
}

bool FindCommands::SelectFoundText(TextPos hit, int length, bool caretAtStart, bool show) {
    TextPos end = HitEndPosition(m_view.SearchLines(), hit, length);
    TextPos caret = caretAtStart ? hit : end;
    m_view.MoveCaretTo(caret);
    m_view.SetAnchor(caret);
    m_view.SetSelectionRange(hit, end);
    if (!show) return true;
    m_view.RefreshCaret();
    m_view.EnsurePositionVisible(caret);
    return true;
}

void FindCommands::OnFind(FindDialog& dialog) {
    FindDialogRequest request;
    request.findText = StartingOptions(lastFindValid, lastFindFlags, "FindFlags", kFindDialogFlags, request.flags);
    if (m_view.HasSelection()) {
        TextPos s, e;
        m_view.QuerySelection(s, e);
        // A selection within one line takes precedence over the last find text; one that spans
        // lines leaves that text in place.
        if (s.y == e.y) request.findText = TextOnLine(s, e);
    }
    request.start = m_view.QueryCaretPos();
    dialog.Run(request);
    // Run reports no outcome, so the text and options count as the last ones however the dialog
    // was closed.
    lastFindValid = true;
    lastFindText = request.findText;
    lastFindFlags = request.flags & kFindDialogFlags;
    SaveFlags("FindFlags", lastFindFlags);
}

void FindCommands::OnFindNext(const FindTextHistory* history) {
    std::string findText;
    if (lastFindValid) {
        findText = lastFindText;
    } else if (history) {
        findText = history->NewestFindText();
        size_t lf = findText.find('\n');
        // A history entry may have several lines; only its first is searched, and an empty first
        // line ends the command silently.
        if (lf != std::string::npos) findText.resize(lf);
        if (findText.empty()) return;
    } else {
        return;
    }
    TextPos start = m_view.QueryCaretPos();
    if ((lastFindFlags & SEARCH_BACKWARD) && m_view.HasSelection()) {
        TextPos e;
        // Searching backward starts at the selection's start rather than at the caret, so it makes
        // no difference which end of the selection the caret is on.
        m_view.QuerySelection(start, e);
    }
    TextPos hit;
    SearchResult r = SearchText(findText, start, lastFindFlags, true, hit);
    if (r == SearchResult::Found) {
        SelectFoundText(hit, search.lastMatchLength, (lastFindFlags & SEARCH_BACKWARD) != 0);
        return;
    }
    ShowSearchFailure(r, findText);
}

void FindCommands::OnFindPrevious(const FindTextHistory* history) {
    uint32_t saved = lastFindFlags;
    // OnFindNext reads the direction from lastFindFlags, so it is flipped there for the one call
    // and then put back. After a backward Find this command therefore searches forward.
    lastFindFlags ^= SEARCH_BACKWARD;
    OnFindNext(history);
    lastFindFlags = saved;
}

bool FindCommands::OnUpdateFindNext(const FindTextHistory* history) const {
    if (lastFindValid) return true;
    if (!history) return false;
    std::string text = history->NewestFindText();
    // Mirrors OnFindNext, which cuts the entry at its first line feed: text that begins with one
    // would leave nothing to search for.
    return !text.empty() && text[0] != '\n';
}

void FindCommands::OnReplace(ReplaceDialog& dialog) {
    if (!m_view.CanEdit()) return;
    ReplaceDialogRequest request;
    request.findText =
        StartingOptions(lastReplaceValid, lastReplaceFlags, "ReplaceFlags", kReplaceDialogFlags, request.flags);
    bool parked = false;
    if (m_view.HasSelection()) {
        // The selection is parked in members, not locals, so that OnBufferChanged can move both
        // ends while replacements made from the dialog edit the buffer.
        m_view.QuerySelection(savedSelectionStart, savedSelectionEnd);
        savedSelectionActive = parked = true;
        request.selectionScope = request.offerSelectionScope = true;
        request.start = request.rangeStart = savedSelectionStart;
        request.rangeEnd = savedSelectionEnd;
    } else {
        request.start = m_view.QueryCaretPos();
        TextPos ws, we;
        if (m_view.QueryWordAroundCaret(ws, we) && !(ws == we) && ws.y == we.y) request.findText = TextOnLine(ws, we);
    }
    dialog.Run(request);
    lastReplaceValid = true;
    // Find shares this text, but lastFindValid is not set here: if Find has not run, Find Next
    // still goes to the history.
    lastFindText = request.findText;
    lastReplaceFlags = request.flags & kReplaceDialogFlags;
    if (parked) {
        // These positions have followed the edits made during Run, so the selection covers the
        // same stretch of text even if its length changed.
        m_view.SetSelectionRange(savedSelectionStart, savedSelectionEnd);
        savedSelectionActive = false;
    }
    SaveFlags("ReplaceFlags", lastReplaceFlags);
}

bool FindCommands::ReplaceSelectedText(std::string_view newText, uint32_t flags, bool ownUndoGroup) {
    CCrystalTextBuffer* buffer = m_view.EditBuffer();
    if (!buffer) return true;
    TextBufferView* source = m_view.ChangeSource();
    if (ownUndoGroup) buffer->OpenUndoGroup();
    TextPos at;
    if (m_view.HasSelection()) {
        TextPos s, e;
        m_view.QuerySelection(s, e);
        at = s;
        buffer->DeleteTextRange(source, s.y, s.x, e.y, e.x, UNDO_REPLACE);
    } else {
        at = m_view.QueryCaretPos();
    }
    TextPos end = at;  // where the selection ends when nothing is inserted
    // Declared outside the block below because text is a view into it and is still read by the
    // insertion.
    std::string expanded;
    bool insert = true;
    std::string_view text = newText;
    if (flags & SEARCH_REGEXP) {
        // Group offsets count from the start of matchedText, not of the line: with "ab12" matched
        // and group 1 at 2 to 4, "\1" expands to "12". If there is no matched text or the
        // expansion fails, nothing is inserted and the selection collapses at the start position.
        insert =
            search.hasMatchedText && ExpandReplacement(newText, search.matchedText, search.lastMatch, expanded) == 0;
        text = expanded;
    }
    if (insert) {
        // Counted in bytes. The end position comes from InsertTextAt instead, since inserted text
        // with line breaks ends on another line.
        lastReplaceLength = int(text.size());
        if (!text.empty()) buffer->InsertTextAt(source, at.y, at.x, text, end.y, end.x, UNDO_REPLACE);
    } else {
        lastReplaceLength = 0;
    }
    if (ownUndoGroup) buffer->CloseUndoGroup(source);
    m_view.SetAnchor(end);
    m_view.SetSelectionRange(at, end);
    m_view.MoveCaretTo(end);
    // A caller that groups replacements shows the place once, after the last of them.
    if (ownUndoGroup) m_view.EnsurePositionVisible(end);
    return true;
}

void FindCommands::OnViewCleared() {
    // Only the valid marks are dropped. The dialogs then start from the registry flags again,
    // while Find Next takes its text from the history but still uses lastFindFlags.
    lastFindValid = false;
    lastReplaceValid = false;
}

void FindCommands::OnBufferChanged(const BufferChangeContext* context) {
    // Outside a Replace that began with a selection the saved positions are stale, so they are
    // left alone.
    if (!savedSelectionActive || !context) return;
    context->AdjustPosition(savedSelectionStart);
    context->AdjustPosition(savedSelectionEnd);
}

}  // namespace orv
