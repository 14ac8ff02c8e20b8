// The window of an edit view: paints the model's display lists (coloured text, selection,
// margin symbols, its own blinking caret and the grey drop indicator), feeds it sizes, scroll
// bar requests, wheel turns, focus, keys through the key table and typed characters, and the
// mouse through the selection controller. It is the desktop clipboard and primary selection
// for the view, the source and target of text drag and drop, and prints and previews it.
#pragma once

#include <memory>
#include <string>

#include <wx/timer.h>
#include <wx/window.h>

#include "texteditor/view/CrystalEditView.h"
#include "texteditor/view/TextDropTarget.h"
#include "texteditor/view/TextViewMouse.h"

class wxDC;
class wxKeyEvent;
class wxMouseEvent;

namespace orv {

class ReplaceAllProgress;

struct RegistryKeyHandle;
class EditRowText;

// The desktop clipboard (or, with `primary`, the X primary selection) as UTF-8 text.
class WxTextClipboard final : public TextClipboard {
public:
    explicit WxTextClipboard(bool primary = false) : m_primary(primary) {}
    bool HasText() const override;
    bool SetText(const std::string& utf8) override;
    bool GetText(std::string& utf8) override;

private:
    bool m_primary;
};

// The key of the view's key table for a toolkit key code (keypad keys as their main-block
// twins); -1 when the table knows no such key.
int EditorKeyFromWx(int keyCode);

class CEditViewWindow : public wxWindow, public TextViewOwner, public TextMouseOwner, public TextDropOwner {
public:
    CEditViewWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
    ~CEditViewWindow() override;

    CCrystalEditView& View() { return *m_view; }
    TextViewMouse& Mouse() { return *m_mouse; }
    CEditViewDropTarget& Drop() { return *m_drop; }

    // Events as the toolkit delivers them; tests hand them over directly.
    void HandleKeyDown(wxKeyEvent& event);
    void HandleChar(wxKeyEvent& event);
    void HandleMouse(wxMouseEvent& event);
    void HandleWheel(int rotation);
    // The command id the last key ran (0 when a key ran none).
    int LastKeyCommand() const { return m_lastKeyCommand; }
    // Where the caret is drawn; empty while it is hidden.
    wxRect CaretRect() const { return m_caretShown ? m_caret : wxRect(); }

    // Where Page Setup keeps its values; without it the defaults hold.
    void SetPrintSettings(RegistryKeyHandle* root, std::string keyPath);
    // Prints (with the print dialog unless `prompt` is false) or shows the preview.
    void PrintOrPreview(bool preview, bool prompt = true);
    void PageSetup();

    // Draws the client area into `dc` (the paint handler and screenshots).
    void PaintTo(wxDC& dc, const wxRect& update);

    // --- TextViewOwner ---------------------------------------------------------------------
    void InvalidateRect(const ClientRect& area) override;
    void ScrollWindowBy(int dx, int dy, const ClientRect& area) override;
    void UpdateWindowNow() override;
    void PlaceCaret(int x, int y, int width, int height) override;
    void HideCaret() override;
    void SetScrollBar(bool vertical, const ScrollBarState& state) override;
    void MeasureCharCell(const TextFontSpec& font, int& rowHeight, int& charWidth) override;
    void PostViewCommand(int id) override;
    bool MeasuresWhenIdle() const override { return true; }

    // --- TextMouseOwner --------------------------------------------------------------------
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void StartSelectionTimer(int milliseconds) override;
    void StopSelectionTimer() override;
    void ShowIBeamCursor() override;
    int RunTextDrag(const TextDragData& data, int allowedEffects) override;
    int DragThreshold() const override;

    // --- TextDropOwner ---------------------------------------------------------------------
    void ShowDropCaret(int x, int y, int height) override;
    void HideDropCaret() override;

    // The drag's data format between views of this program: a byte telling the encoding
    // ('1' single-byte code page, '0' UTF-8) and the buffer's bytes.
    static const char* const kExactTextFormat;
    // The view whose text is being dragged, while a drag from this program runs.
    static CEditViewWindow* DragSourceWindow();
    // A view of this program took the drop but moved nothing: the source keeps its text.
    static void DeclineDragMove();
    // Drag scrolling: the pointer's last point over the window during a drag, or none.
    void DragPointer(bool inside, int x, int y);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnSelectionTimer(wxTimerEvent& event);
    void OnBlinkTimer(wxTimerEvent& event);
    void OnDragScrollTimer(wxTimerEvent& event);
    void OnSysColours(wxSysColourChangedEvent& event);
    void OnIdle(wxIdleEvent& event);
    void SetCursorFor(int x, int y);
    void ApplySystemColours();
    void PublishPrimarySelection();
    bool ContinueLongCommand(int done, int total) override;
    void EndLongCommand() override;

public:
    // The selected text as other programs take it (UTF-8, LF line ends); empty without a selection.
    std::string PrimarySelectionText() const;

private:
    void PastePrimaryAt(int x, int y);
    void TypeCodePoint(uint32_t cp);
    const wxFont& FontFor(bool bold, bool italic);
    void DrawSymbol(wxDC& dc, int symbol, const ClientRect& r);
    void DrawTextItem(wxDC& dc, const DisplayItem& item);

    std::unique_ptr<WxTextClipboard> m_clipboard;
    std::unique_ptr<CCrystalEditView> m_view;
    std::unique_ptr<TextViewMouse> m_mouse;
    std::unique_ptr<CEditViewDropTarget> m_drop;
    wxTimer m_selectionTimer, m_blinkTimer, m_dragScrollTimer;
    wxRect m_caret;
    bool m_caretShown = false, m_caretOn = true;
    wxRect m_dropCaret;
    bool m_dropCaretShown = false;
    int m_wheelRest = 0;
    int m_lastKeyCommand = 0;
    bool m_dragInside = false;
    int m_dragX = 0, m_dragY = 0;
    TextPos m_publishedStart, m_publishedEnd;
    std::unique_ptr<ReplaceAllProgress> m_longCommand;
    RegistryKeyHandle* m_printRoot = nullptr;
    std::string m_printKey;
    struct FontSlot;
    std::unique_ptr<FontSlot[]> m_fonts;
    std::string m_fontKey;
    std::unique_ptr<EditRowText> m_rowText;
};

}  // namespace orv
