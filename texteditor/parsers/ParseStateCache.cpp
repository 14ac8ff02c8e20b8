#include "texteditor/parsers/ParseStateCache.h"

#include "texteditor/TextBuffer.h"

namespace orv {

void ParseStateCache::SetParser(ParseLineProc proc) {
    m_proc = proc;
    m_endStates.clear();
}

void ParseStateCache::Invalidate(int line) {
    if (line < 0) line = 0;
    if (line < KnownLines()) m_endStates.resize(static_cast<size_t>(line));
}

ParseState ParseStateCache::StateBefore(const CCrystalTextBuffer& buffer, int line) {
    if (line <= 0 || !m_proc) return 0;
    if (line > buffer.QueryLineCount()) line = buffer.QueryLineCount();
    while (KnownLines() < line) {
        int l = KnownLines();
        ParseState in = l == 0 ? 0 : m_endStates.back();
        m_endStates.push_back(m_proc(in, buffer.QueryLineText(l), buffer.QueryLineLength(l), nullptr));
    }
    return m_endStates[static_cast<size_t>(line - 1)];
}

}  // namespace orv
