#include "texteditor/parsers/ParseStateCache.h"

#include <algorithm>

#include "texteditor/TextBuffer.h"

namespace orv {

ParseState ParseStateCache::ParseLine(const CCrystalTextBuffer& buffer, int line, ParseState in) {
    ++m_linesParsed;
    return m_proc(in, buffer.QueryLineText(line), buffer.QueryLineLength(line), nullptr);
}

void ParseStateCache::SetParser(ParseLineProc proc) {
    m_proc = proc;
    m_endStates.clear();
    m_window.clear();
    m_mismatch = false;
}

void ParseStateCache::DropWindow() {
    // Lines drawn from it may still be on the screen: they are drawn again once exact.
    if (!m_window.empty()) m_mismatch = true;
    m_window.clear();
}

void ParseStateCache::Invalidate(int line) {
    if (line < 0) line = 0;
    if (line < KnownLines()) m_endStates.resize(static_cast<size_t>(line));
    if (line == 0) {
        // Everything is new (a load, another parser): nothing drawn before counts.
        m_window.clear();
        m_mismatch = false;
    } else if (line < m_windowFirst + static_cast<int>(m_window.size())) {
        // States above the edit stay. An edit at or above the window moves its lines: it goes
        // (the edit repaints every line from its own down, so nothing drawn from it stays).
        if (line <= m_windowFirst)
            m_window.clear();
        else
            m_window.resize(static_cast<size_t>(line - m_windowFirst));
    }
}

ParseState ParseStateCache::StateBefore(const CCrystalTextBuffer& buffer, int line) {
    if (line <= 0 || !m_proc) return 0;
    if (line > buffer.QueryLineCount()) line = buffer.QueryLineCount();
    while (KnownLines() < line) {
        int l = KnownLines();
        PushExact(ParseLine(buffer, l, l == 0 ? 0 : m_endStates.back()));
    }
    return m_endStates[static_cast<size_t>(line - 1)];
}

void ParseStateCache::PushExact(ParseState state) {
    const int l = KnownLines();
    const int offset = l - m_windowFirst;
    if (offset >= 0 && offset < static_cast<int>(m_window.size()) && m_window[static_cast<size_t>(offset)] != state)
        m_mismatch = true;
    m_endStates.push_back(state);
}

void ParseStateCache::StoreEndState(int line, ParseState state) {
    if (line == KnownLines())
        PushExact(state);
    else if (!m_window.empty() && line == m_windowFirst + static_cast<int>(m_window.size()))
        m_window.push_back(state);
}

ParseState ParseStateCache::DrawStateBefore(const CCrystalTextBuffer& buffer, int line, int reach) {
    if (line <= 0 || !m_proc) return 0;
    if (line > buffer.QueryLineCount()) line = buffer.QueryLineCount();
    if (line - KnownLines() <= reach) return StateBefore(buffer, line);
    const int last = line - 1;  // the line whose end state is asked for
    int windowEnd = m_windowFirst + static_cast<int>(m_window.size());
    if (m_window.empty() || last < m_windowFirst || last >= windowEnd + kLookBack) {
        // A new window a little above the line; the one before it is given up.
        DropWindow();
        m_windowFirst = std::max(KnownLines(), line - kLookBack);
        const ParseState in = m_windowFirst == KnownLines() && m_windowFirst > 0 ? m_endStates.back() : 0;
        m_window.push_back(ParseLine(buffer, m_windowFirst, in));
        windowEnd = m_windowFirst + 1;
    }
    while (windowEnd <= last) {
        m_window.push_back(ParseLine(buffer, windowEnd, m_window.back()));
        ++windowEnd;
    }
    return m_window[static_cast<size_t>(last - m_windowFirst)];
}

bool ParseStateCache::StepExact(const CCrystalTextBuffer& buffer, int lines, bool& redraw) {
    if (m_window.empty() || !m_proc) {
        m_window.clear();
        return false;
    }
    const int target = std::min(m_windowFirst + static_cast<int>(m_window.size()), buffer.QueryLineCount());
    const int stop = std::min(target, KnownLines() + std::max(lines, 1));
    while (KnownLines() < stop) {
        const int l = KnownLines();
        PushExact(ParseLine(buffer, l, l == 0 ? 0 : m_endStates.back()));
    }
    if (KnownLines() < target) return true;
    m_window.clear();
    if (m_mismatch) redraw = true;
    m_mismatch = false;
    return false;
}

}  // namespace orv
