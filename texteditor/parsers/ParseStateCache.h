// The end-of-line parse state of every line, kept so that a view can colour any line without
// parsing the file from the top again. States are computed on demand, without blocks, from
// the last line still known; an edit drops the states from its first line on.
#pragma once

#include "texteditor/parsers/SyntaxParser.h"

#include <vector>

namespace orv {

class CCrystalTextBuffer;

class ParseStateCache {
public:
    explicit ParseStateCache(ParseLineProc proc = nullptr) : m_proc(proc) {}

    // A new parse function makes every kept state stale.
    void SetParser(ParseLineProc proc);
    // Drops the states of `line` and every later line (after an edit of that line).
    void Invalidate(int line);
    // The state a line starts with: 0 for line 0, else the end state of the line above.
    ParseState StateBefore(const CCrystalTextBuffer& buffer, int line);
    int KnownLines() const { return static_cast<int>(m_endStates.size()); }
    // Keeps the end state of `line` when it is the first line not known yet (a colouring pass
    // that parsed it with blocks).
    void StoreEndState(int line, ParseState state) {
        if (line == KnownLines()) m_endStates.push_back(state);
    }

private:
    ParseLineProc m_proc;
    std::vector<ParseState> m_endStates;  // m_endStates[i]: the state after line i
};

}  // namespace orv
