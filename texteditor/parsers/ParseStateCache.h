// The end-of-line parse state of every line, kept so that a view can colour any line without
// parsing the file from the top again. States are computed on demand, without blocks, from
// the last line still known; an edit drops the states from its first line on.
//
// A jump far past the known states (Ctrl+End in a long file) need not wait for the whole file
// to be parsed: DrawStateBefore answers there from a provisional window, parsed from a little
// above the line as if nothing were open at its start. StepExact then extends the exact states
// in steps (from the window's idle time) and says when a line drawn from a provisional state
// has to be drawn again because its exact state differs.
#pragma once

#include "texteditor/parsers/SyntaxParser.h"

#include <cstdint>
#include <vector>

namespace orv {

class CCrystalTextBuffer;

class ParseStateCache {
public:
    // Lines parsed above a far line to start its provisional window.
    static constexpr int kLookBack = 256;

    explicit ParseStateCache(ParseLineProc proc = nullptr) : m_proc(proc) {}

    // A new parse function makes every kept state stale.
    void SetParser(ParseLineProc proc);
    // Drops the states of `line` and every later line (after an edit of that line).
    void Invalidate(int line);
    // The state a line starts with: 0 for line 0, else the end state of the line above.
    ParseState StateBefore(const CCrystalTextBuffer& buffer, int line);
    int KnownLines() const { return static_cast<int>(m_endStates.size()); }
    // Keeps the end state of `line` when it is the first line not known yet (a colouring pass
    // that parsed it with blocks), or the next line of the provisional window.
    void StoreEndState(int line, ParseState state);

    // The state to draw a line with: exact when the known states reach to within `reach` lines
    // of it, else provisional (see above).
    ParseState DrawStateBefore(const CCrystalTextBuffer& buffer, int line, int reach);
    // Whether some line was drawn from a provisional state the exact states have not reached.
    bool HasProvisional() const { return !m_window.empty(); }
    // Parses up to `lines` more exact states towards the end of the provisional window; true
    // while some remain. `redraw` turns true when the window has been reached and a line drawn
    // provisionally had another state than the exact one (or a window was given up).
    bool StepExact(const CCrystalTextBuffer& buffer, int lines, bool& redraw);

    // How many lines the cache itself has parsed (for tests: a jump parses only near its line).
    int64_t LinesParsed() const { return m_linesParsed; }

private:
    ParseState ParseLine(const CCrystalTextBuffer& buffer, int line, ParseState in);
    // Appends the next exact state, noting when it shows a provisional one wrong.
    void PushExact(ParseState state);
    void DropWindow();

    ParseLineProc m_proc;
    std::vector<ParseState> m_endStates;  // m_endStates[i]: the state after line i
    // The provisional window: m_window[i] is the state after line m_windowFirst + i, parsed
    // from state 0 at m_windowFirst.
    int m_windowFirst = 0;
    std::vector<ParseState> m_window;
    bool m_mismatch = false;  // a provisional state was found wrong, or a window was dropped
    int64_t m_linesParsed = 0;
};

}  // namespace orv
