// The mouse side of a source view without its window: clicks that place the caret or start a
// selection growing by characters, words (Ctrl or a double click) or whole screen rows (in the
// margin), the auto-scroll tick while the button is held outside the window, a press inside
// the selection that becomes a drag of its text, and the right click before a context menu.
//
// The window hands every event over with its client point and the Shift/Ctrl state; capture,
// the timer, the cursor and the drag itself go out through TextMouseOwner. The timer is the
// window's: it calls OnSelectionTimer with the pointer's client point every tick, so tests
// drive time by calling it.
#pragma once

#include <string>

#include "texteditor/TextBuffer.h"

namespace orv {

class CCrystalTextView;

constexpr int SELECTION_TIMER_ID = 1001;
constexpr int SELECTION_TIMER_MS = 100;

enum MouseKeyState : unsigned { MK_SHIFT_DOWN = 1, MK_CTRL_DOWN = 2 };
enum DropEffect : int { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2 };

// A drag of a view's text: UTF-8 with LF for other programs, the buffer's own bytes (CR LF
// between lines) for views of this program.
struct TextDragData {
    std::string utf8;
    std::string exact;
};

class TextMouseOwner {
public:
    virtual ~TextMouseOwner() = default;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual void StartSelectionTimer(int milliseconds) = 0;
    virtual void StopSelectionTimer() = 0;
    // The pointer leaves row selection in the margin: the text cursor.
    virtual void ShowIBeamCursor() {}
    // Runs a drag with the allowed effects (DropEffect bits) and returns the one it ended with.
    virtual int RunTextDrag(const TextDragData& data, int allowedEffects) = 0;
    // How far the pointer moves with the button down inside the selection before a drag starts.
    virtual int DragThreshold() const { return 4; }
};

class TextViewMouse {
public:
    TextViewMouse(CCrystalTextView& view, TextMouseOwner& owner) : m_view(view), m_owner(owner) {}

    void OnLButtonDown(int x, int y, unsigned keys);
    void OnLButtonDblClk(int x, int y, unsigned keys);
    void OnMouseMove(int x, int y, unsigned keys);
    void OnLButtonUp(int x, int y, unsigned keys);
    void OnRButtonDown(int x, int y);
    // One tick of the auto-scroll timer with the pointer's client point.
    void OnSelectionTimer(int x, int y);
    // The window lost the capture or the focus: the selection ends where the pointer was last.
    void OnCaptureLost();

    bool IsSelecting() const { return m_selecting; }
    bool IsDragPending() const { return m_dragPending; }
    bool IsDraggingOut() const { return m_draggingOut; }
    bool IsWordMode() const { return m_wordMode; }
    bool IsLineMode() const { return m_lineMode; }
    // The left button is held over the view (a selection or a pending drag).
    bool IsButtonDown() const { return m_selecting || m_dragPending; }

private:
    TextPos PointToText(int x, int y) const;
    TextPos RowStartOf(TextPos pos) const;
    // The end of a position's screen row: the next row's start, or the last row's end.
    TextPos RowEndOf(TextPos pos) const;
    void OrderedEnds(int x, int y, TextPos& first, TextPos& second) const;
    void BeginSelecting(bool wordMode, bool lineMode);
    void EndSelecting();
    void StartDrag();

    CCrystalTextView& m_view;
    TextMouseOwner& m_owner;
    bool m_selecting = false;
    bool m_wordMode = false;
    bool m_lineMode = false;
    bool m_dragPending = false;
    bool m_draggingOut = false;
    TextPos m_anchorWordStart, m_anchorWordEnd;  // the anchor's word in word mode
    int m_pressX = 0, m_pressY = 0;
    int m_lastX = 0, m_lastY = 0;
};

}  // namespace orv
