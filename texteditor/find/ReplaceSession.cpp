#include "texteditor/find/ReplaceSession.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/TextFold.h"

namespace orv {

namespace {

std::string WithFindText(unsigned id, std::string_view findText) {
    std::string text = LoadResourceText(id);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, findText);
    return text;
}

std::string NotFoundText(std::string_view findText) { return WithFindText(IDS_FIND_NOT_FOUND, findText); }

std::string ReplacedText(int count, std::string_view findText) {
    if (count == 1) return WithFindText(IDS_REPLACED_ONE, findText);
    std::string text = WithFindText(IDS_REPLACED_MANY, findText);
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

bool Before(TextPos a, TextPos b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

}  // namespace

// --- history ---------------------------------------------------------------------------------

void SearchHistoryMap::Add(const std::string& group, const std::string& text) {
    if (group.empty() || text.empty()) return;
    auto& entries = m_groups[group];
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (EqualNoCase(*it, text)) {
            entries.erase(it);
            break;
        }
    entries.insert(entries.begin(), text);
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
}

const std::vector<std::string>& SearchHistoryMap::Entries(const std::string& group) const {
    static const std::vector<std::string> none;
    auto it = m_groups.find(group);
    return it == m_groups.end() ? none : it->second;
}

std::string SearchHistoryMap::NewestFindText() const {
    const auto& entries = Entries(kFindGroup);
    return entries.empty() ? std::string() : entries.front();
}

// --- Go to line ------------------------------------------------------------------------------

LineNumberRequest ParseLineNumberText(std::string_view text) {
    LineNumberRequest r;
    r.relative = !text.empty() && (text[0] == '+' || text[0] == '-');
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT_MAX);  // saturates
    r.number = static_cast<int>(negative ? -value : value);
    return r;
}

// --- Find dialog -----------------------------------------------------------------------------

bool FindDialogFindNext(FindCommands& commands, std::string_view findText, uint32_t flags, TextPos& start) {
    TextPos hit;
    const SearchResult result = commands.SearchText(findText, start, flags, true, hit);
    if (result == SearchResult::Found) {
        commands.SelectFoundText(hit, commands.search.lastMatchLength, (flags & SEARCH_BACKWARD) != 0);
        return true;
    }
    start = {0, 0};
    return false;
}

// --- Replace dialog --------------------------------------------------------------------------

TextPos PositionAfterReplacement(TextPos pos, TextPos end, TextPos newEnd) {
    if (Before(pos, end)) return pos;
    if (pos.y == end.y) return {newEnd.x + (pos.x - end.x), newEnd.y};
    return {pos.x, pos.y + (newEnd.y - end.y)};
}

ReplaceSession::ReplaceSession(FindCommands& commands, FindView& view, CCrystalTextBuffer& buffer)
    : m_commands(commands), m_view(view), m_buffer(buffer) {}

bool ReplaceSession::FindAndSelect(bool show, bool tellMiss) {
    const uint32_t searchFlags = flags & (SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD | SEARCH_REGEXP);
    TextPos hit;
    SearchResult result;
    if (selectionScope)
        result = m_commands.SearchInRange(findText, foundPos, rangeStart, rangeEnd, searchFlags, false, hit);
    else
        result = m_commands.SearchText(findText, foundPos, searchFlags, false, hit);
    if (result == SearchResult::Found) {
        foundPos = hit;
        m_commands.SelectFoundText(hit, m_commands.search.lastMatchLength, false, show);
        return true;
    }
    if (tellMiss) m_view.ViewNotifier().Show(NoticeKind::Information, NotFoundText(findText));
    currentPos = selectionScope ? rangeStart : TextPos{0, 0};
    return false;
}

bool ReplaceSession::StepPastHit() {
    if (m_commands.search.lastMatchLength == 0) {
        if (foundPos.y + 1 >= m_buffer.QueryLineCount()) return false;
        foundPos = {0, foundPos.y + 1};
        return true;
    }
    // One character on, never into the middle of a UTF-8 sequence.
    const int length = m_buffer.QueryLineLength(foundPos.y);
    if (foundPos.x >= length) {
        if (foundPos.y + 1 >= m_buffer.QueryLineCount()) return false;
        foundPos = {0, foundPos.y + 1};
        return true;
    }
    int x = foundPos.x + 1;
    while (x < length && m_buffer.IsTrailByteAt(foundPos.y, x)) ++x;
    foundPos.x = x;
    return true;
}

void ReplaceSession::FindNext() {
    if (!found) {
        foundPos = currentPos;
    } else if (!StepPastHit()) {
        found = false;
        return;
    }
    found = FindAndSelect();
    findNextIsDefault = !found;
}

bool ReplaceSession::ReplaceFoundAndAdvance() {
    TextPos hitStart, hitEnd;
    m_view.QuerySelection(hitStart, hitEnd);
    const bool emptyHit = m_commands.search.lastMatchLength == 0;
    m_commands.ReplaceSelectedText(newText, flags & SEARCH_REGEXP, false);
    const TextPos newEnd = m_view.QueryCaretPos();
    // The range follows the change wherever its ends lie, also when the new text has line breaks.
    if (selectionScopeAllowed) {
        if (Before(hitStart, rangeStart)) rangeStart = PositionAfterReplacement(rangeStart, hitEnd, newEnd);
        rangeEnd = PositionAfterReplacement(rangeEnd, hitEnd, newEnd);
    }
    if (emptyHit) {
        if (newEnd.y + 1 >= m_buffer.QueryLineCount()) return false;
        foundPos = {0, newEnd.y + 1};
    } else {
        foundPos = newEnd;
    }
    return true;
}

void ReplaceSession::Replace() {
    if (!found) {
        FindNext();
        return;
    }
    m_buffer.OpenUndoGroup();
    const bool goOn = ReplaceFoundAndAdvance();
    m_buffer.CloseUndoGroup(m_view.ChangeSource());
    found = goOn && FindAndSelect();
}

namespace {

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// Plain text without the whole-word test, replaced by text without line breaks: each search
// after a replacement starts behind it and never sees replaced text, so the hits are those of one
// left-to-right scan of the text as it is, and the stretch from the first hit to the end of the
// last one is rebuilt in one go (one or two undo records, not two per hit). A search without case
// compares folded copies; there ASCII find and replacement texts keep the folding of the rest of a
// line as it is. Lines holding a CR of their own are left to the hit-by-hit way.
bool ReplaceSession::ReplaceAllPlain(int& count) {
    const bool matchCase = (flags & SEARCH_MATCH_CASE) != 0;
    if ((flags & (SEARCH_REGEXP | SEARCH_WHOLE_WORD)) || selectionScope || findText.empty() ||
        newText.find_first_of("\r\n") != std::string::npos || (!matchCase && !(IsAscii(findText) && IsAscii(newText))))
        return false;
    std::string find(findText);
    if (!matchCase) FoldSearchCaseInPlace(find);
    const TextPos first = foundPos;
    const int lineCount = m_buffer.QueryLineCount();
    const int grow = int(newText.size()) - int(find.size());

    std::string replaced;  // the new text from the first hit on, lines joined by CR LF
    size_t kept = 0;       // its length up to the end of the last hit
    std::string folded;
    TextPos lastEnd{-1, -1};
    TextPos start = rangeStart, end = rangeEnd;
    int hits = 0;
    for (int y = first.y; y < lineCount; ++y) {
        const std::string_view line = m_buffer.QueryLine(y);
        if (std::memchr(line.data(), '\r', line.size())) return false;
        std::string_view hay = line;
        if (!matchCase) {
            folded.assign(line);
            FoldSearchCaseInPlace(folded);
            hay = folded;
        }
        if (y > first.y) replaced += "\r\n";
        size_t from = y == first.y ? size_t(std::min<int>(first.x, int(line.size()))) : 0;
        int shift = 0;  // what the replacements so far moved this line's rest by
        for (size_t pos = from; hay.size() - pos >= find.size();) {
            const void* p = memmem(hay.data() + pos, hay.size() - pos, find.data(), find.size());
            if (!p) break;
            const size_t h = size_t(static_cast<const char*>(p) - hay.data());
            if (hits == 0 && (h != size_t(first.x) || y != first.y)) return false;  // not the hit that is selected
            replaced.append(line.data() + from, h - from);
            replaced += newText;
            kept = replaced.size();
            ++hits;
            pos = from = h + find.size();
            lastEnd = {int(pos), y};
            // The selection range follows each replacement, as one by one.
            const TextPos hitStart{int(h) + shift, y}, hitEnd{int(pos) + shift, y};
            const TextPos newEnd{hitStart.x + int(newText.size()), y};
            if (selectionScopeAllowed) {
                if (Before(hitStart, start)) start = PositionAfterReplacement(start, hitEnd, newEnd);
                end = PositionAfterReplacement(end, hitEnd, newEnd);
            }
            shift += grow;
        }
        replaced.append(line.data() + from, line.size() - from);
    }
    if (hits == 0) return false;
    replaced.resize(kept);

    TextBufferView* source = m_view.ChangeSource();
    TextPos newEnd = lastEnd;
    if (grow != 0 || !m_buffer.OverwriteTextRange(source, first, lastEnd, replaced, UNDO_REPLACE)) {
        m_buffer.DeleteTextRange(source, first.y, first.x, lastEnd.y, lastEnd.x, UNDO_REPLACE);
        newEnd = first;
        if (!replaced.empty())
            m_buffer.InsertTextAt(source, first.y, first.x, replaced, newEnd.y, newEnd.x, UNDO_REPLACE);
    }
    // The state after the last replacement: it is selected, the caret at its end.
    const TextPos at{newEnd.x - int(newText.size()), newEnd.y};
    m_commands.lastReplaceLength = int(newText.size());
    m_view.SetAnchor(newEnd);
    m_view.SetSelectionRange(at, newEnd);
    m_view.MoveCaretTo(newEnd);
    if (selectionScopeAllowed) {
        rangeStart = start;
        rangeEnd = end;
    }
    foundPos = newEnd;
    count = hits;
    return true;
}

int ReplaceSession::ReplaceAll() {
    // Over the whole file every hit goes, wherever the caret or the last hit is; in a selection
    // from where the search stands.
    if (!selectionScope) {
        foundPos = {0, 0};
        found = FindAndSelect();
    } else if (!found) {
        foundPos = currentPos;
        found = FindAndSelect();
    }
    int count = 0;
    if (!found) return 0;
    m_buffer.OpenUndoGroup();
    // The miss that ends the run is no news: the count is.
    if (ReplaceAllPlain(count)) found = FindAndSelect(false, false);
    while (found) {
        ++count;
        if (!ReplaceFoundAndAdvance()) {
            found = false;
            break;
        }
        // The hits in between are neither drawn nor scrolled to; the last one is, below.
        found = FindAndSelect(false, false);
    }
    m_buffer.CloseUndoGroup(m_view.ChangeSource());
    m_view.RefreshCaret();
    m_view.EnsurePositionVisible(m_view.QueryCaretPos());
    m_view.ViewNotifier().Show(NoticeKind::Information, ReplacedText(count, findText));
    return count;
}

}  // namespace orv
