// The receiving side of a text drag over an edit view, without its window: the grey drop
// indicator under the pointer, copy or move from the Ctrl key, scrolling when the pointer rests
// near an edge, and the drop itself with the rules that keep a move inside the dragged text
// from losing it.
//
// The window's drop target calls these with client points; the indicator goes out through
// TextDropOwner. ScrollForDrag is called by the window on a timer while the pointer rests.
#pragma once

#include <string>

#include "texteditor/TextBuffer.h"

namespace orv {

class CCrystalEditView;
class CCrystalTextView;

constexpr int DRAG_SCROLL_BAND = 5;
constexpr int DRAG_SCROLL_TIMER_MS = 50;

class TextDropOwner {
public:
    virtual ~TextDropOwner() = default;
    // The drop indicator: a grey bar two pixels wide and `height` tall at (x, y), shown.
    virtual void ShowDropCaret(int x, int y, int height) = 0;
    virtual void HideDropCaret() = 0;
};

// What a drop carries. `exact`: the bytes of a view of this program (the buffer's own line
// ends and encoding); otherwise UTF-8 text from another program with LF or CR LF line ends.
struct TextDropData {
    bool hasText = false;
    std::string text;
    bool exact = false;
};

class CEditViewDropTarget {
public:
    CEditViewDropTarget(CCrystalEditView& view, TextDropOwner& owner) : m_view(view), m_owner(owner) {}

    // The effect offered (DropEffect): copy with Ctrl, else move; none when the view takes no
    // text (no text offered, read-only, drag and drop off).
    int OnDragEnter(bool hasText, int x, int y, unsigned keys);
    int OnDragOver(bool hasText, int x, int y, unsigned keys);
    void OnDragLeave();
    // `dragSource`: the view whose text is being dragged when the drag began in this program.
    bool OnDrop(const TextDropData& data, int x, int y, const CCrystalTextView* dragSource);
    // One step of scrolling while the pointer rests near an edge; returns the effect offered.
    int OnDragScroll(int x, int y, unsigned keys);

    bool AcceptsText(bool hasText) const;
    void ShowDropIndicator(int x, int y);
    void HideDropIndicator();
    bool IsIndicatorShown() const { return m_indicatorShown; }
    TextPos LastDropPos() const { return m_lastDropPos; }
    bool DropText(const TextDropData& data, int x, int y, const CCrystalTextView* dragSource);
    // Scrolls one row or column when (x, y) lies in the band along an edge; true when it did.
    bool ScrollForDrag(int x, int y);

private:
    CCrystalEditView& m_view;
    TextDropOwner& m_owner;
    bool m_indicatorShown = false;
    TextPos m_savedCaret;
    TextPos m_lastDropPos;
};

}  // namespace orv
