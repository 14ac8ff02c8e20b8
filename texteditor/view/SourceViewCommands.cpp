// Bookmarks and marks, paired brackets, Go to Line, Toggle Source/Header, the margin and
// word-wrap toggles, font size, first and last page, the status indicators and the repaint.
#include "texteditor/view/SourceViewCommands.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "texteditor/SourceTypes.h"
#include "texteditor/view/CrystalTextView.h"

namespace orv {

namespace {

// The source type whose files have a source/header partner.
constexpr int kSourceTypeC = 4;

// An empty marker has to fail here: a comparison of zero bytes would match at every position.
// Negative positions are refused because MarkerEndsAt can pass them.
bool MarkerStartsAt(std::string_view line, long pos, const std::string& marker) {
    if (marker.empty() || pos < 0 || size_t(pos) + marker.size() > line.size()) return false;
    return strncasecmp(line.data() + pos, marker.data(), marker.size()) == 0;
}

// pos is the marker's last byte, not the one after it: a two-byte marker ending at 5 is compared
// from 4.
bool MarkerEndsAt(std::string_view line, long pos, const std::string& marker) {
    return !marker.empty() && MarkerStartsAt(line, pos + 1 - long(marker.size()), marker);
}

// The size test comes first, so the subtraction cannot reach before the start of the text.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           strncasecmp(text.data() + text.size() - end.size(), end.data(), end.size()) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int BracketKind(char c) {
    static constexpr char kinds[] = "{}()[]<>";
    // strchr also finds the terminating zero, so without the test a zero byte would come out as
    // kind 9.
    const char* p = c ? std::strchr(kinds, c) : nullptr;
    return p ? int(p - kinds) + 1 : 0;
}

// Picks the start bracket, derives its partner's kind, then scans byte by byte, backward for an
// opening partner and forward for a closing one, across lines until the text ends. Only brackets
// of the same pair are counted, so in "f(a[1])" the scan from the "(" at 1 passes "[" and "]" and
// stops at 6. target is written only on success.
bool FindPairedBracket(const SearchLineSource& lines, TextPos caret, const CommentMarkers& markers, TextPos& target) {
    int count = lines.QueryLineCount();
    if (caret.y < 0 || caret.y >= count) return false;
    std::string_view line = lines.QueryLine(caret.y);
    long length = long(line.size());
    long start = -1;
    bool caretOn = false;
    // The bracket under the caret wins over the one before it. At the end of a line only the
    // second test can succeed.
    if (caret.x >= 0 && caret.x < length && BracketKind(line[size_t(caret.x)])) {
        start = caret.x;
        caretOn = true;
    } else if (caret.x > 0 && caret.x <= length && BracketKind(line[size_t(caret.x - 1)])) {
        start = caret.x - 1;
    }
    if (start < 0) return false;
    int startKind = BracketKind(line[size_t(start)]);
    // Partners differ in the lowest bit of kind - 1: "(" is 3, and (2 ^ 1) + 1 gives 4, which is
    // ")".
    int wanted = PartnerBracketKind(startKind);
    // Counts inner brackets of the start's kind that still await their partner; the wanted kind
    // ends the scan only when this is 0.
    int nesting = 0;
    int depth = 0;  // may fall below 0: a scan that starts inside a comment skips to its end
    int y = caret.y;
    // y is captured by reference, so the target gets the line the scan has reached. In "f(a[1])" a
    // caret at 1 goes to 6, and a caret at 2, just after the "(", goes to 7.
    auto found = [&](long i) {
        target = {int(i) + (caretOn ? 0 : 1), y};
        return true;
    };
    if (wanted % 2 == 1) {
        // An opening bracket is wanted: backward.
        long i = start - 1;
        for (;;) {
            while (i >= 0) {
                // Going backward, a comment is entered at its closing marker and left at its
                // opening one, so the signs are the reverse of the forward scan's.
                if (MarkerEndsAt(line, i, markers.open)) {
                    --depth;
                    i -= long(markers.open.size());
                    // Skipping a marker can step off the start of the line, and line[i] below must
                    // not be read there.
                    if (i < 0) break;
                }
                if (MarkerEndsAt(line, i, markers.close)) {
                    ++depth;
                    i -= long(markers.close.size());
                    if (i < 0) break;
                }
                if (depth != 0) {
                    --i;
                    continue;
                }
                if (MarkerEndsAt(line, i, markers.line)) break;
                int kind = BracketKind(line[size_t(i)]);
                if (kind == startKind) {
                    ++nesting;
                } else if (kind == wanted) {
                    if (nesting == 0) return found(i);
                    --nesting;
                }
                --i;
            }
            // Each earlier line is entered at its last byte; an empty one gives i = -1 and is
            // passed over.
            if (--y < 0) return false;
            line = lines.QueryLine(y);
            i = long(line.size()) - 1;
        }
    }
    long i = start + 1;
    for (;;) {
        // Taken again for each line, since line is replaced at the bottom of the loop.
        length = long(line.size());
        while (i < length) {
            if (MarkerStartsAt(line, i, markers.close)) {
                --depth;
                i += long(markers.close.size());
                if (i >= length) break;
            }
            if (MarkerStartsAt(line, i, markers.open)) {
                ++depth;
                i += long(markers.open.size());
                if (i >= length) break;
            }
            // Brackets count only at depth 0, the level the scan began on. Passing the end of a
            // comment it began in makes the depth -1, so the code beyond is ignored until another
            // opening marker brings it back to 0.
            if (depth != 0) {
                ++i;
                continue;
            }
            // The rest of the line is a comment, so the scan goes on with the next line.
            if (MarkerStartsAt(line, i, markers.line)) break;
            int kind = BracketKind(line[size_t(i)]);
            if (kind == startKind) {
                ++nesting;
            } else if (kind == wanted) {
                if (nesting == 0) return found(i);
                --nesting;
            }
            ++i;
        }
        if (++y >= count) return false;
        line = lines.QueryLine(y);
        i = 0;
    }
}

std::string SourceHeaderCandidate(std::string_view path, const PathProbe& probe) {
    // Drops the last k bytes and keeps the dot: "a.cpp" with k = 3 and "h" gives "a.h".
    auto cut = [&](size_t k, const char* add) { return std::string(path.substr(0, path.size() - k)) + add; };
    std::vector<std::string> ladder;
    if (EndsWithNoCase(path, ".c"))
        ladder = {cut(1, "h")};
    else if (EndsWithNoCase(path, ".cpp"))
        ladder = {cut(3, "h")};
    else if (EndsWithNoCase(path, ".inl"))
        ladder = {cut(3, "c"), cut(3, "cpp")};
    else if (EndsWithNoCase(path, ".hpp"))
        ladder = {cut(3, "inl"), cut(3, "c"), cut(3, "cpp")};
    else if (EndsWithNoCase(path, ".h"))
        ladder = {cut(1, "hpp"), cut(1, "inl"), cut(1, "c"), cut(1, "cpp")};
    // The order of the ladder decides when several partners exist: for "a.h", "a.c" is taken
    // before "a.cpp". The reference is not const because the probe may correct the name, and the
    // corrected one is returned.
    for (std::string& candidate : ladder)
        if (probe(candidate)) return candidate;
    return {};
}

// Tries the exact name first and reads the folder only when that fails. If several names differ
// only in case, the first regular file that readdir delivers wins.
bool ProbeFileIgnoringCase(std::string& candidate) {
    if (IsRegularFile(candidate)) return true;
    size_t slash = candidate.rfind('/');
    // A slash at 0 is kept, so "/a.h" is looked up in "/" and not in an empty folder name; a bare
    // name uses the current folder.
    std::string folder = slash == std::string::npos ? "." : candidate.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
    if (name.empty()) return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        // The folder part stays as the caller wrote it, and a bare name gets no "./" in front.
        std::string real =
            slash == std::string::npos ? std::string(entry->d_name) : candidate.substr(0, slash + 1) + entry->d_name;
        // A folder or other non-regular entry of that name does not end the search.
        if (IsRegularFile(real)) {
            candidate = std::move(real);
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// --- the view's handlers -----------------------------------------------------------------------

bool CCrystalTextView::ApplySourceTypeSettings(SourceTypeEntry* row) {
    // The pointer itself is kept, and the margin and word-wrap toggles write through it later, so
    // the row must outlive its use here. It is stored before the null test, so a null row detaches
    // the view from its former type.
    m_sourceType = row;
    if (!row) return false;
    ApplySourceTypeRow(*this, *row);
    return true;
}

// Shared by the bookmark, mark and bracket jumps. Selection and anchor both collapse onto the new
// position, so no earlier selection stays behind.
void CCrystalTextView::GoToPosition(TextPos pos) {
    MoveCaretTo(pos);
    SetSelectionRange(pos, pos);
    SetAnchor(pos);
    EnsurePositionVisible(pos);
}

void CCrystalTextView::OnSetNumberedBookmark(int id) {
    if (!m_buffer) return;
    // m_caret.y is used as a line index below, so the caret is brought into range first.
    ClampCaretState();
    // The offset from the first id is the bookmark's number: 37203 is bookmark 3.
    uint32_t flag = LINE_NUMBERED_BOOKMARK(id - ID_EDIT_SET_BOOKMARK_0);
    bool here = (m_buffer->QueryLineFlags(m_caret.y) & flag) != 0;
    m_buffer->ChangeLineFlag(m_caret.y, flag, !here, true);
}

void CCrystalTextView::OnGoNumberedBookmark(int id) {
    if (!m_buffer) return;
    int line = m_buffer->FindLineWithFlag(LINE_NUMBERED_BOOKMARK(id - ID_EDIT_GO_BOOKMARK_0));
    // A negative line means the bookmark is not set, and the caret stays where it is.
    if (line >= 0) GoToPosition({0, line});
}

void CCrystalTextView::OnClearNumberedBookmarks() {
    if (!m_buffer) return;
    for (int n = 0; n <= 9; ++n) {
        // One line is looked up per number, so this clears everything only as long as no two lines
        // carry the same number.
        int line = m_buffer->FindLineWithFlag(LINE_NUMBERED_BOOKMARK(n));
        if (line >= 0) m_buffer->ChangeLineFlag(line, LINE_NUMBERED_BOOKMARK(n), false, true);
    }
}

void CCrystalTextView::OnToggleMark() {
    if (!m_buffer) return;
    ClampCaretState();
    bool here = (m_buffer->QueryLineFlags(m_caret.y) & LINE_BOOKMARK) != 0;
    m_buffer->ChangeLineFlag(m_caret.y, LINE_BOOKMARK, !here, false);
    // Searched again instead of copied from the toggle, since other marks may remain after this
    // one is cleared. QuerySourceViewCommand enables the mark commands by this flag.
    m_marksPresent = m_buffer->FindLineWithFlag(LINE_BOOKMARK) >= 0;
}

void CCrystalTextView::OnNextMark() {
    if (!m_buffer) return;
    int line = m_buffer->NextBookmarkedLine(m_caret.y);
    if (line >= 0) GoToPosition({0, line});
}

void CCrystalTextView::OnPreviousMark() {
    if (!m_buffer) return;
    int line = m_buffer->PreviousBookmarkedLine(m_caret.y);
    if (line >= 0) GoToPosition({0, line});
}

void CCrystalTextView::OnClearMarks() {
    if (!m_buffer) return;
    for (int line = 0; line < m_buffer->QueryLineCount(); ++line)
        if (m_buffer->QueryLineFlags(line) & LINE_BOOKMARK) m_buffer->ChangeLineFlag(line, LINE_BOOKMARK, false, true);
    // The loop has visited every line, so no search is needed here.
    m_marksPresent = false;
}

void CCrystalTextView::OnGoToPairedBracket() {
    if (!m_buffer) return;
    ClampCaretState();
    CommentMarkers markers;
    // Without a source type the markers stay empty and match nowhere, so brackets inside comments
    // count like any others.
    if (m_sourceType) markers = {m_sourceType->openComment, m_sourceType->closeComment, m_sourceType->lineComment};
    TextPos target;
    if (FindPairedBracket(m_lines, m_caret, markers, target)) GoToPosition(target);
}

void CCrystalTextView::OnSwitchSourceHeader() {
    if (!m_buffer || !m_host || !m_sourceType || m_sourceType->typeId != kSourceTypeC) return;
    // A document without a path gives an empty ladder and so an empty result, and nothing is
    // opened.
    std::string other = SourceHeaderCandidate(m_host->DocumentPath(), ProbeFileIgnoringCase);
    if (!other.empty()) m_host->OpenCurrentFile(other);
}

namespace {

// Sets or clears a flag of the shared source-type row (none: nothing to write).
void WriteSourceTypeFlag(SourceTypeEntry* row, uint32_t flag, bool on) {
    if (!row) return;
    if (on)
        row->flags |= flag;
    else
        row->flags &= ~flag;
}

}  // namespace

void CCrystalTextView::OnToggleMargin() {
    // Both lines negate m_selMarginShown, so the row is written while the member still holds the
    // old state.
    WriteSourceTypeFlag(m_sourceType, SRC_SELECTION_MARGIN, !m_selMarginShown);
    SetSelectionMarginShown(!m_selMarginShown);
}

void CCrystalTextView::OnToggleWordWrap() {
    // Written before the setter for the same reason as in OnToggleMargin.
    WriteSourceTypeFlag(m_sourceType, SRC_WORD_WRAP, !m_wordWrap);
    SetWordWrap(!m_wordWrap);
}

void CCrystalTextView::OnRepaintAll() {
    if (!m_owner) return;
    // Invalidation has to come first, so that the immediate update finds the whole view to redraw.
    InvalidateAll();
    m_owner->UpdateWindowNow();
}

// True means the id belongs to this view, even when the handler had nothing to do, for instance
// without a buffer. False leaves the id to the caller.
bool CCrystalTextView::RunSourceViewCommand(int id) {
    if (id >= ID_EDIT_SET_BOOKMARK_0 && id <= ID_EDIT_SET_BOOKMARK_0 + 9) {
        OnSetNumberedBookmark(id);
        return true;
    }
    if (id >= ID_EDIT_GO_BOOKMARK_0 && id <= ID_EDIT_GO_BOOKMARK_0 + 9) {
        OnGoNumberedBookmark(id);
        return true;
    }
    switch (id) {
    case ID_EDIT_CLEAR_BOOKMARKS: OnClearNumberedBookmarks(); return true;
    case ID_EDIT_TOGGLE_BOOKMARK: OnToggleMark(); return true;
    case ID_EDIT_GOTO_NEXT_BOOKMARK: OnNextMark(); return true;
    case ID_EDIT_GOTO_PREV_BOOKMARK: OnPreviousMark(); return true;
    case ID_EDIT_CLEAR_ALL_BOOKMARKS: OnClearMarks(); return true;
    case ID_EDIT_MATCHBRACE: OnGoToPairedBracket(); return true;
    case ID_EDIT_GOTO_LINE:
        if (m_host) m_host->RunLineNumberDialog(*this);
        return true;
    case ID_EDIT_SWITCH_SOURCE_HEADER: OnSwitchSourceHeader(); return true;
    case ID_VIEW_SELMARGIN: OnToggleMargin(); return true;
    case ID_VIEW_WORDWRAP: OnToggleWordWrap(); return true;
    case ID_VIEW_LARGER_FONT:
    case ID_VIEW_SMALLER_FONT:
        GrowFont(id == ID_VIEW_LARGER_FONT ? 2 : -2);
        // Without a window the font size still changes, but there is nothing to redraw.
        if (HasWindow()) RedrawLineRange(0, -1);
        return true;
    case ID_VIEW_FIRST_PAGE: CaretTextStart(false); return true;
    case ID_VIEW_LAST_PAGE: CaretTextEnd(false); return true;
    case ID_VIEW_REPAINT: OnRepaintAll(); return true;
    default: return false;
    }
}

bool CCrystalTextView::QuerySourceViewCommand(int id, CommandState& state) const {
    // Uses the same two tests as FindPairedBracket's choice of a start, so the command is enabled
    // when a bracket is near, whether or not it has a partner. The caret is not clamped in this
    // const method, hence the range checks before each read.
    auto bracketNearCaret = [this] {
        const char* text = QueryLineText(m_caret.y);
        int length = QueryLineLength(m_caret.y);
        if (!text) return false;
        return (m_caret.x >= 0 && m_caret.x < length && BracketKind(text[m_caret.x])) ||
               (m_caret.x > 0 && m_caret.x <= length && BracketKind(text[m_caret.x - 1]));
    };
    state.handled = true;
    state.enabled = true;
    if ((id >= ID_EDIT_SET_BOOKMARK_0 && id <= ID_EDIT_SET_BOOKMARK_0 + 9) ||
        (id >= ID_EDIT_GO_BOOKMARK_0 && id <= ID_EDIT_GO_BOOKMARK_0 + 9))
        return true;
    switch (id) {
    case ID_EDIT_GOTO_LINE: state.enabled = m_host != nullptr; return true;
    case ID_EDIT_CLEAR_BOOKMARKS:
    case ID_EDIT_TOGGLE_BOOKMARK:
    case ID_VIEW_REPAINT: return true;
    case ID_EDIT_GOTO_NEXT_BOOKMARK:
    case ID_EDIT_GOTO_PREV_BOOKMARK:
    // The cached flag spares a search through the lines on each state query.
    case ID_EDIT_CLEAR_ALL_BOOKMARKS: state.enabled = m_marksPresent; return true;
    case ID_EDIT_MATCHBRACE: state.enabled = bracketNearCaret(); return true;
    case ID_EDIT_SWITCH_SOURCE_HEADER:
        // Only the type is tested here; whether a partner file exists is found out when the
        // command runs.
        state.enabled = m_sourceType && m_sourceType->typeId == kSourceTypeC;
        return true;
    case ID_VIEW_SELMARGIN: state.checked = m_selMarginShown; return true;
    case ID_VIEW_WORDWRAP: state.checked = m_wordWrap; return true;
    case ID_VIEW_LARGER_FONT:
    case ID_VIEW_SMALLER_FONT:
    case ID_VIEW_FIRST_PAGE:
    case ID_VIEW_LAST_PAGE: return true;
    case ID_INDICATOR_CRLF: {
        static constexpr const char* names[] = {"DOS", "UNIX", "MAC"};
        int style = QueryLineEndStyle();
        // The style indexes names directly, so the table must follow the order of the line-end
        // constants, counted from 0. Any other style disables the indicator and leaves its text
        // empty.
        state.enabled = style >= LINE_END_CRLF && style <= LINE_END_CR;
        state.text = state.enabled ? names[style] : "";
        return true;
    }
    case ID_INDICATOR_POSITION: {
        // The column is the caret's place within its screen row, tabs expanded.
        int column = const_cast<CCrystalTextView*>(this)->TextToColumn(m_caret);
        char text[64];
        // Line and column are counted from 0 inside the view and from 1 on display: a caret at the
        // very start shows "Ln 1, Col 1".
        std::snprintf(text, sizeof text, "Ln %d, Col %d", m_caret.y + 1, column + 1);
        state.text = text;
        return true;
    }
    // handled and enabled were set before the switch, so an unknown id has to put the whole state
    // back.
    default: state = CommandState{}; return false;
    }
}

}  // namespace orv
