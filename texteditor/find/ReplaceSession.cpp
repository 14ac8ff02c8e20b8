#include "texteditor/find/ReplaceSession.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstdint>
#include <cstring>
#include <vector>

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

std::string StoppedText(int count, std::string_view findText) {
    std::string text = WithFindText(IDS_REPLACE_ALL_STOPPED, findText);
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

std::string ReplacedText(int count, std::string_view findText) {
    if (count == 1) return WithFindText(IDS_REPLACED_ONE, findText);
    std::string text = WithFindText(IDS_REPLACED_MANY, findText);
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

// `text` with each "%d" in turn replaced by the next of `numbers`.
std::string WithNumbers(std::string text, std::initializer_list<int> numbers) {
    size_t from = 0;
    for (int n : numbers) {
        const size_t at = text.find("%d", from);
        if (at == std::string::npos) break;
        const std::string digits = std::to_string(n);
        text.replace(at, 2, digits);
        from = at + digits.size();
    }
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
    m_lastResult = result;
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

bool ReplaceSession::ReplacementUsable() {
    if (!(flags & SEARCH_REGEXP)) return true;
    const PatternPtr pattern = CompilePattern(findText);
    if (!pattern) return true;  // a malformed pattern finds nothing, and the search says so
    const int problem = CheckReplacement(newText, PatternGroupCount(pattern.get()));
    if (problem == 0) return true;
    const std::string text = problem > 0 ? WithNumbers(WithFindText(IDS_REPLACE_MISSING_GROUP, findText), {problem})
                                         : WithFindText(IDS_REPLACE_LONE_BACKSLASH, newText);
    m_view.ViewNotifier().Show(NoticeKind::Warning, text);
    return false;
}

void ReplaceSession::Replace() {
    if (!found) {
        FindNext();
        return;
    }
    if (!ReplacementUsable()) return;
    m_buffer.OpenUndoGroup();
    const bool goOn = ReplaceFoundAndAdvance();
    m_buffer.CloseUndoGroup(m_view.ChangeSource());
    found = goOn && FindAndSelect();
    if (!found) m_view.EnsurePositionVisible(m_view.QueryCaretPos());
}

namespace {

// The position of an offset in lines joined with line feeds (`starts`: where each line begins).
TextPos JoinedPosition(const std::vector<int>& starts, int firstLine, int offset) {
    size_t k = 0;
    while (k + 1 < starts.size() && starts[k + 1] <= offset) ++k;
    return TextPos{offset - starts[k], firstLine + int(k)};
}

// The new lines of a Replace All from the line of its first hit on, with the place their end
// stands at in the text as it will be. The old text's bytes are taken as they are: a CR inside a
// line stays a byte of that line.
struct NewText {
    CCrystalTextBuffer::LineRewrite text;
    TextPos end;

    void AppendBuffer(const CCrystalTextBuffer& buffer, TextPos from, TextPos to) {
        for (int y = from.y; y <= to.y; ++y) {
            const std::string_view line = buffer.QueryLine(y);
            const size_t a = y == from.y ? size_t(std::min<int>(from.x, int(line.size()))) : 0;
            const size_t b = y == to.y ? size_t(std::min<int>(to.x, int(line.size()))) : line.size();
            if (y > from.y) LineBreak();
            if (b > a) {
                text.Append(line.substr(a, b - a));
                end.x += int(b - a);
            }
        }
    }
    // A replacement, its line breaks as the buffer takes them (a CR, with one LF or CR right
    // after it) made CR LF; a lone LF stays in its line.
    void AppendReplacement(std::string_view r) {
        for (size_t i = 0;;) {
            const size_t cr = r.find('\r', i);
            const size_t stop = cr == std::string_view::npos ? r.size() : cr;
            text.Append(r.substr(i, stop - i));
            end.x += int(stop - i);
            if (cr == std::string_view::npos) return;
            LineBreak();
            i = cr + 1;
            if (i < r.size() && (r[i] == '\n' || r[i] == '\r')) ++i;
        }
    }
    void LineBreak() {
        text.EndLine();
        end = {0, end.y + 1};
    }
};

// One character on from `x` in `line` (never into a UTF-8 sequence).
int NextCharacter(std::string_view line, int x) {
    ++x;
    while (x < int(line.size()) && (static_cast<unsigned char>(line[size_t(x)]) & 0xC0) == 0x80) ++x;
    return x;
}

}  // namespace

// The hits are those of one left-to-right scan of the text as it is before the run, as a stream
// editor's global substitution finds them: anchors, word tests and groups judge the lines as
// they were, a search goes on behind each hit, an empty hit moves one character on and is not
// taken right behind the hit before it. The lines from the first hit's to the last hit's are
// built once and put in place as one change. A hit must lie inside the scope: start before its end
// (at it too where it ends inside a line, so "$" reaches the last line of a text without a final
// line break) and not run past it; a hit that runs past it is left alone.
void ReplaceSession::ReplaceAllAtOnce(int& count, int& complexLine) {
    count = 0;
    complexLine = -1;
    const bool regexp = (flags & SEARCH_REGEXP) != 0;
    const bool foldCase = !regexp && !(flags & SEARCH_MATCH_CASE);
    const uint32_t searchFlags = flags & (SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD | SEARCH_REGEXP);
    const CompiledPattern* pattern = regexp ? m_commands.search.compiledPattern.get() : nullptr;
    if (findText.empty() || (regexp && (!pattern || m_commands.search.compiledFrom != findText))) return;
    std::string find(findText);
    if (foldCase) FoldSearchCaseInPlace(find);
    const int joined = regexp ? CountSubstring(findText, "\\n") : 0;
    const int lineCount = m_buffer.QueryLineCount();
    if (lineCount <= 0) return;
    TextPos end{m_buffer.QueryLineLength(lineCount - 1), lineCount - 1};
    if (selectionScope && Before(rangeEnd, end)) end = rangeEnd;

    const TextPos first = foundPos;
    if (first.y < 0 || first.y >= lineCount) return;
    NewText out;
    out.text.Append(
        m_buffer.QueryLine(first.y).substr(0, size_t(std::min(first.x, m_buffer.QueryLineLength(first.y)))));
    out.end = first;
    TextPos copied = first;   // the old text before this is in `out`
    TextPos lastEnd = first;  // the end of the last hit in the old text
    TextPos lastAt = first;   // the last replacement in the new text
    TextPos lastNewEnd = first;
    TextPos previousHitEnd{-1, -1};
    int lastLength = 0;
    TextPos start = rangeStart, stop = rangeEnd;

    MatchBudget budget;
    PatternMatch match;
    std::string subjectCopy, expanded;
    std::vector<int> starts;
    int hits = 0;
    unsigned ticks = 0;
    TextPos p = first;
    while (p.y <= end.y && p.y < lineCount) {
        if (progress && (++ticks & 1023) == 0 && !progress(hits, p.y, lineCount)) {
            stopped = true;
            break;
        }
        const std::string_view line = m_buffer.QueryLine(p.y);
        if (p.y == end.y && p.x > end.x) break;
        starts.assign(1, 0);
        std::string_view subject = line;
        if (joined > 0 || foldCase) {
            subjectCopy.assign(line);
            for (int j = 1; j <= joined && p.y + j < lineCount; ++j) {
                subjectCopy += '\n';
                starts.push_back(int(subjectCopy.size()));
                subjectCopy.append(m_buffer.QueryLine(p.y + j));
            }
            if (foldCase) FoldSearchCaseInPlace(subjectCopy);
            subject = subjectCopy;
        }
        const int from = std::min(p.x, int(line.size()));
        budget.AddBytes(subject.size() - size_t(from));
        int length = 0;
        bool outOfSteps = false;
        const int h = SearchInLine(subject, from, int(subject.size()), find, searchFlags, length, pattern, match,
                                   budget, outOfSteps);
        if (outOfSteps) {
            // Part of a run is not what the user asked for: nothing is replaced, and the line is named.
            count = hits;
            complexLine = p.y;
            return;
        }
        if (h < 0) {
            p = {0, p.y + 1};
            continue;
        }
        const TextPos hitStart = JoinedPosition(starts, p.y, h);
        const TextPos hitEnd = JoinedPosition(starts, p.y, h + length);
        if (!Before(hitStart, end) && !(hitStart == end && end.x > 0)) break;
        if (Before(end, hitEnd)) break;  // it runs past the scope: left alone, and so is the rest
        if (length == 0 && hitStart == previousHitEnd) {
            // An empty hit right behind the hit before it does not count.
            if (h >= int(line.size())) {
                p = {0, p.y + 1};
            } else {
                p.x = NextCharacter(line, h);
            }
            continue;
        }
        std::string_view replacement = newText;
        if (regexp) {
            if (ExpandReplacement(newText, subject, match, expanded) != 0) expanded.clear();
            replacement = expanded;
        }
        out.AppendBuffer(m_buffer, copied, hitStart);
        // The hit's place in the text as it stands with the hits before it replaced.
        const TextPos at = out.end;
        const TextPos atEnd = hitEnd.y == hitStart.y ? TextPos{at.x + (hitEnd.x - hitStart.x), at.y}
                                                     : TextPos{hitEnd.x, at.y + (hitEnd.y - hitStart.y)};
        out.AppendReplacement(replacement);
        if (selectionScopeAllowed) {
            if (Before(at, start)) start = PositionAfterReplacement(start, atEnd, out.end);
            stop = PositionAfterReplacement(stop, atEnd, out.end);
        }
        copied = lastEnd = previousHitEnd = hitEnd;
        lastAt = at;
        lastNewEnd = out.end;
        lastLength = int(replacement.size());
        ++hits;
        if (length > 0) {
            p = hitEnd;
        } else if (hitEnd.x >= m_buffer.QueryLineLength(hitEnd.y)) {
            p = {0, hitEnd.y + 1};
        } else {
            p = {NextCharacter(m_buffer.QueryLine(hitEnd.y), hitEnd.x), hitEnd.y};
        }
    }
    count = hits;
    if (hits == 0) return;
    // The rest of the last hit's line.
    out.AppendBuffer(m_buffer, lastEnd, {m_buffer.QueryLineLength(lastEnd.y), lastEnd.y});

    m_buffer.ReplaceLines(m_view.ChangeSource(), first.y, lastEnd.y, std::move(out.text), lastEnd, lastNewEnd,
                          UNDO_REPLACE);
    // The state after the last replacement: it is selected, the caret at its end.
    m_commands.lastReplaceLength = lastLength;
    m_view.SetAnchor(lastNewEnd);
    m_view.SetSelectionRange(lastAt, lastNewEnd);
    m_view.MoveCaretTo(lastNewEnd);
    if (selectionScopeAllowed) {
        rangeStart = start;
        rangeEnd = stop;
    }
    foundPos = lastNewEnd;
}

int ReplaceSession::ReplaceAll() {
    stopped = false;
    if (!ReplacementUsable()) return 0;
    // Over the whole file every hit goes, wherever the caret or the last hit is; in a selection
    // from where the search stands.
    if (!selectionScope) {
        foundPos = {0, 0};
        found = FindAndSelect(false, false);
    } else if (!found) {
        foundPos = currentPos;
        found = FindAndSelect(false, false);
    }
    int count = 0, complexLine = -1;
    if (found) {
        m_buffer.OpenUndoGroup();
        ReplaceAllAtOnce(count, complexLine);
        m_buffer.CloseUndoGroup(m_view.ChangeSource());
        found = false;
        currentPos = selectionScope ? rangeStart : TextPos{0, 0};
        m_view.RefreshCaret();
        m_view.EnsurePositionVisible(m_view.QueryCaretPos());
    }
    std::string message;
    if (complexLine >= 0) {
        message = WithNumbers(WithFindText(IDS_REPLACE_ALL_TOO_COMPLEX, findText), {complexLine + 1, count});
        count = 0;
    } else if (!found && count == 0 && m_lastResult == SearchResult::OutOfSteps) {
        message = WithFindText(IDS_FIND_TOO_COMPLEX, findText);
    } else if (count == 0 && !stopped) {
        message = NotFoundText(findText);
    } else {
        message = stopped ? StoppedText(count, findText) : ReplacedText(count, findText);
    }
    m_view.ViewNotifier().Show(NoticeKind::Information, message);
    return count;
}

}  // namespace orv
