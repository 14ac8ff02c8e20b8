#include "texteditor/gui/EditViewWindow.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <wx/caret.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "common/gui/ToolkitText.h"
#include "texteditor/gui/EditViewPrintout.h"
#include "texteditor/gui/SourceDialogs.h"
#include "texteditor/gui/EditViewRowText.h"
#include "texteditor/view/TextColumns.h"
#include "texteditor/view/TextViewKeys.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {

constexpr unsigned IDS_BLOCK_INDENT_TITLE = 33157;  // "Block Indent"
constexpr unsigned IDS_LINES_DONE = 33158;          // "%d lines done so far; Esc stops."

CEditViewWindow* g_dragSource = nullptr;  // a drag runs modally: one at a time in the process
bool g_dragDeclined = false;

wxColour ToWx(TextColor c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TextColor FromWx(const wxColour& c) { return RGBColor(c.Red(), c.Green(), c.Blue()); }
wxRect ToWx(const ClientRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// UTF-8 for other programs: a byte that is no character becomes U+FFFD.
std::string CleanUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    int length = int(text.size());
    for (int i = 0; i < length;) {
        int n = CharLengthAt(text.data(), length, i, false);
        if (n == 1 && static_cast<unsigned char>(text[size_t(i)]) >= 0x80)
            AppendUtf8(out, 0xFFFD);
        else
            out.append(text, size_t(i), size_t(n));
        i += n;
    }
    return out;
}

}  // namespace

// --- clipboard ---------------------------------------------------------------------------------

namespace {
class ClipboardSession {
public:
    explicit ClipboardSession(bool primary) : m_primary(primary) {
        wxTheClipboard->UsePrimarySelection(primary);
        m_open = wxTheClipboard->Open();
    }
    ~ClipboardSession() {
        if (m_open) wxTheClipboard->Close();
        if (m_primary) wxTheClipboard->UsePrimarySelection(false);
    }
    bool IsOpen() const { return m_open; }

private:
    bool m_primary, m_open;
};
}  // namespace

namespace {
// Reads of the clipboard under way on the UI thread. A read waits in an event loop of its own
// for the other program's answer, and that loop runs the windows' idle-time updates, whose
// Paste state would ask the clipboard's owner for its forms of data: an owner that is still
// sending a long text in pieces answers only after the last piece, which the waiting question
// keeps from being taken, so both waited for the toolkit's 30-second limit.
int g_clipboardReads = 0;

struct ClipboardRead {
    ClipboardRead() { ++g_clipboardReads; }
    ~ClipboardRead() { --g_clipboardReads; }
    ClipboardRead(const ClipboardRead&) = delete;
    ClipboardRead& operator=(const ClipboardRead&) = delete;
};
}  // namespace

bool WxTextClipboard::HasText() const {
    // While text is being read from the clipboard it holds text.
    if (g_clipboardReads > 0) return true;
    ClipboardSession s(m_primary);
    return s.IsOpen() && wxTheClipboard->IsSupported(wxDF_UNICODETEXT);
}

bool WxTextClipboard::SetText(const std::string& utf8) {
    ClipboardSession s(m_primary);
    if (!s.IsOpen()) return false;
    return wxTheClipboard->SetData(new wxTextDataObject(orv::gui::ToolkitText(CleanUtf8(utf8))));
}

namespace {

// Whether `bytes` are UTF-8 as the toolkit's own text route takes them: no NUL byte (it cuts the
// text there) and valid sequences. Runs of ASCII go eight bytes at a time; the rest is checked by
// the same validator that route uses, so both accept the same texts.
bool IsWholeUtf8(const char* bytes, size_t length) {
    if (std::memchr(bytes, 0, length)) return false;
    size_t at = 0;
    while (at < length) {
        uint64_t word = 0;
        if (length - at >= 8) {
            std::memcpy(&word, bytes + at, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        // A sequence never holds an ASCII byte: the run up to the next one is checked whole.
        size_t end = at + 1;
        while (end < length && static_cast<unsigned char>(bytes[end]) >= 0x80) ++end;
        if (!g_utf8_validate_len(bytes + at, gsize(end - at), nullptr)) return false;
        at = end;
    }
    return true;
}

// Makes the pages of `bytes` at `at` in one call before they are written: one fault a page costs
// dearly on virtual machines. Small texts are left alone.
void PopulatePages(char* at, size_t bytes) {
    constexpr size_t kPage = 4096;
    if (bytes < (size_t(1) << 20)) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + kPage - 1) / kPage * kPage;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes) / kPage * kPage;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

struct ClipboardWait {
    GMainLoop* loop = nullptr;
    std::string* out = nullptr;
    bool taken = false;
};

}  // namespace

bool WxTextClipboard::GetText(std::string& utf8) {
    // The text as UTF-8 straight from the desktop's clipboard: through the toolkit's data object a
    // paste of 50 MB took seconds and a wide-character copy four times its size. UTF-8 text is
    // read where the toolkit received it and copied once, with room for the CR the editor puts
    // before each LF (the toolkit's text route copies it three times). Anything else (another
    // form of text, bytes that are not UTF-8, a NUL byte) takes the toolkit's text route, which
    // asks for the other forms and converts them.
    GtkClipboard* clipboard = gtk_clipboard_get(m_primary ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return false;
    const ClipboardRead reading;
    ClipboardWait wait;
    wait.loop = g_main_loop_new(nullptr, TRUE);
    wait.out = &utf8;
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern_static_string("UTF8_STRING"),
        [](GtkClipboard*, GtkSelectionData* data, gpointer user) {
            auto* w = static_cast<ClipboardWait*>(user);
            const gint length = gtk_selection_data_get_length(data);
            const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
            if (length > 0 && bytes &&
                gtk_selection_data_get_data_type(data) == gdk_atom_intern_static_string("UTF8_STRING") &&
                IsWholeUtf8(bytes, size_t(length))) {
                const std::string_view text(bytes, size_t(length));
                // Room that is not written costs no memory: enough for a CR before every LF.
                w->out->clear();
                w->out->reserve(text.size() + text.size() / 2 + 1);
                PopulatePages(w->out->data(), text.size());
                w->out->assign(text);
                w->taken = true;
            }
            g_main_loop_quit(w->loop);
        },
        &wait);
    if (g_main_loop_is_running(wait.loop)) g_main_loop_run(wait.loop);
    g_main_loop_unref(wait.loop);
    if (wait.taken) return true;
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    if (!text) return false;
    utf8.assign(text);
    g_free(text);
    return true;
}

// --- keys --------------------------------------------------------------------------------------

int EditorKeyFromWx(int code) {
    switch (code) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: return KEY_LEFT;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: return KEY_RIGHT;
    case WXK_UP:
    case WXK_NUMPAD_UP: return KEY_UP;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: return KEY_DOWN;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: return KEY_PAGE_UP;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: return KEY_PAGE_DOWN;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: return KEY_HOME;
    case WXK_END:
    case WXK_NUMPAD_END: return KEY_END;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT: return KEY_INSERT;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE: return KEY_DELETE;
    case WXK_BACK: return KEY_BACKSPACE;
    case WXK_TAB:
    case WXK_NUMPAD_TAB: return KEY_TAB;
    case WXK_ESCAPE: return KEY_ESCAPE;
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE: return KEY_SPACE;
    case WXK_F2: return KEY_F2;
    case WXK_F3: return KEY_F3;
    default: break;
    }
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if (code > ' ' && code < 127) return code;
    return -1;
}

namespace {
// The character a keypad key types with Num Lock on (0: none).
uint32_t KeypadCharacter(int code) {
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return uint32_t('0' + (code - WXK_NUMPAD0));
    switch (code) {
    case WXK_NUMPAD_ADD: return '+';
    case WXK_NUMPAD_SUBTRACT: return '-';
    case WXK_NUMPAD_MULTIPLY: return '*';
    case WXK_NUMPAD_DIVIDE: return '/';
    case WXK_NUMPAD_DECIMAL: return '.';
    default: return 0;
    }
}
}  // namespace

// --- fonts -------------------------------------------------------------------------------------

struct CEditViewWindow::FontSlot {
    wxFont font;
    int asciiFixed = -1;  // every printable ASCII letter is one cell wide (-1: not measured yet)
};

namespace {
bool IsPrintableAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}
}  // namespace

const wxFont& CEditViewWindow::FontFor(bool bold, bool italic) {
    TextFontSpec spec = m_view->GetCachedFont(italic, bold);
    std::string key = spec.face + "/" + std::to_string(spec.height);
    if (key != m_fontKey || !m_fonts) {
        m_fonts = std::make_unique<FontSlot[]>(4);
        m_fontKey = key;
    }
    FontSlot& slot = m_fonts[(bold ? 1 : 0) + (italic ? 2 : 0)];
    if (!slot.font.IsOk()) {
        wxFontInfo info;
        info.Family(wxFONTFAMILY_TELETYPE)
            .FaceName(orv::gui::ToolkitText(spec.face))
            .Bold(spec.bold)
            .Italic(spec.italic);
        slot.font = wxFont(info);
        if (!slot.font.IsOk()) slot.font = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
        if (spec.height > 0) slot.font.SetPixelSize(wxSize(0, spec.height));
    }
    return slot.font;
}

void CEditViewWindow::MeasureCharCell(const TextFontSpec& font, int& rowHeight, int& charWidth) {
    wxFontInfo info;
    info.Family(wxFONTFAMILY_TELETYPE).FaceName(orv::gui::ToolkitText(font.face)).Bold(font.bold).Italic(font.italic);
    wxFont f(info);
    if (!f.IsOk()) f = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
    if (font.height > 0) f.SetPixelSize(wxSize(0, font.height));
    wxClientDC dc(this);
    dc.SetFont(f);
    wxCoord w = 0, h = 0, descent = 0, lead = 0;
    dc.GetTextExtent("X", &w, &h, &descent, &lead);
    rowHeight = std::max(1, int(h));
    charWidth = std::max(1, int(w));
    m_fontKey.clear();
}

// --- life cycle --------------------------------------------------------------------------------

namespace {

class EditViewDropTarget final : public wxDropTarget {
public:
    explicit EditViewDropTarget(CEditViewWindow& window) : m_window(window) {
        auto* composite = new wxDataObjectComposite;
        m_exact = new wxCustomDataObject(wxDataFormat(CEditViewWindow::kExactTextFormat));
        m_text = new wxTextDataObject;
        composite->Add(m_exact, true);
        composite->Add(m_text);
        m_composite = composite;
        SetDataObject(composite);
    }
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override {
        m_window.DragPointer(true, x, y);
        return Answer(m_window.Drop().OnDragEnter(HasText(), x, y, Keys()), def);
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override {
        m_window.DragPointer(true, x, y);
        return Answer(m_window.Drop().OnDragOver(HasText(), x, y, Keys()), def);
    }
    void OnLeave() override {
        m_window.DragPointer(false, 0, 0);
        m_window.Drop().OnDragLeave();
    }
    bool OnDrop(wxCoord, wxCoord) override { return true; }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override {
        m_window.DragPointer(false, 0, 0);
        if (!GetData()) {
            m_window.Drop().OnDragLeave();
            return wxDragNone;
        }
        TextDropData data;
        CEditViewWindow* source = CEditViewWindow::DragSourceWindow();
        bool single = m_window.View().IsSingleByteText();
        if (m_composite->GetReceivedFormat() == wxDataFormat(CEditViewWindow::kExactTextFormat)) {
            const char* bytes = static_cast<const char*>(m_exact->GetData());
            size_t size = m_exact->GetSize();
            if (size >= 1 && (bytes[0] == '1') == single) {
                data.hasText = true;
                data.exact = true;
                data.text.assign(bytes + 1, size - 1);
            }
        }
        if (!data.hasText) {
            data.hasText = true;
            data.text = orv::gui::TextFromToolkit(m_text->GetText());
        }
        const CCrystalTextView* sourceView = source ? &source->View() : nullptr;
        bool dropped = m_window.Drop().OnDrop(data, x, y, sourceView);
        if (!dropped) {
            if (source) CEditViewWindow::DeclineDragMove();
            return wxDragNone;
        }
        m_window.SetFocus();
        return (Keys() & MK_CTRL_DOWN) ? wxDragCopy : (def == wxDragNone ? wxDragMove : def);
    }

private:
    bool HasText() {
        wxDataFormat f = GetMatchingPair();
        return f == wxDataFormat(wxDF_UNICODETEXT) || f == wxDataFormat(wxDF_TEXT) ||
               f == wxDataFormat(CEditViewWindow::kExactTextFormat);
    }
    static unsigned Keys() { return wxGetKeyState(WXK_CONTROL) ? unsigned(MK_CTRL_DOWN) : 0u; }
    static wxDragResult Answer(int effect, wxDragResult) {
        return effect == DROPEFFECT_COPY ? wxDragCopy : (effect == DROPEFFECT_MOVE ? wxDragMove : wxDragNone);
    }

    CEditViewWindow& m_window;
    wxDataObjectComposite* m_composite;
    wxCustomDataObject* m_exact;
    wxTextDataObject* m_text;
};

}  // namespace

const char* const CEditViewWindow::kExactTextFormat = "application/x-orvella-editor-text";

CEditViewWindow* CEditViewWindow::DragSourceWindow() { return g_dragSource; }
void CEditViewWindow::DeclineDragMove() { g_dragDeclined = true; }

CEditViewWindow::CEditViewWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxALWAYS_SHOW_SB),
      m_selectionTimer(this),
      m_blinkTimer(this),
      m_dragScrollTimer(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_clipboard = std::make_unique<WxTextClipboard>();
    m_view = std::make_unique<CCrystalEditView>(this, m_clipboard.get());
    m_mouse = std::make_unique<TextViewMouse>(*m_view, *this);
    m_drop = std::make_unique<CEditViewDropTarget>(*m_view, *this);
    ApplySystemColours();
    m_view->OnCreateWindow();
    SetDropTarget(new EditViewDropTarget(*this));

    Bind(wxEVT_PAINT, &CEditViewWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CEditViewWindow::OnSize, this);
    Bind(wxEVT_KEY_DOWN, &CEditViewWindow::HandleKeyDown, this);
    Bind(wxEVT_CHAR, &CEditViewWindow::HandleChar, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION, wxEVT_RIGHT_DOWN,
                      wxEVT_MIDDLE_DOWN, wxEVT_MOUSEWHEEL})
        Bind(type, &CEditViewWindow::HandleMouse, this);
    for (auto type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CEditViewWindow::OnScroll, this);
    Bind(wxEVT_SET_FOCUS, &CEditViewWindow::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CEditViewWindow::OnFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CEditViewWindow::OnCaptureLost, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &CEditViewWindow::OnSysColours, this);
    Bind(wxEVT_IDLE, &CEditViewWindow::OnIdle, this);
    // The File menu's stock items reach the view with the focus.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PageSetup(); }, wxID_PAGE_SETUP);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PrintOrPreview(false); }, wxID_PRINT);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PrintOrPreview(true); }, wxID_PREVIEW);
    m_selectionTimer.Bind(wxEVT_TIMER, &CEditViewWindow::OnSelectionTimer, this);
    m_blinkTimer.Bind(wxEVT_TIMER, &CEditViewWindow::OnBlinkTimer, this);
    m_dragScrollTimer.Bind(wxEVT_TIMER, &CEditViewWindow::OnDragScrollTimer, this);

    wxSize client = GetClientSize();
    m_view->OnSize(client.x, client.y);
}

CEditViewWindow::~CEditViewWindow() {
    if (g_dragSource == this) g_dragSource = nullptr;
    m_selectionTimer.Stop();
    m_blinkTimer.Stop();
    m_dragScrollTimer.Stop();
    if (HasCapture()) wxWindow::ReleaseMouse();
    m_view->DisconnectBuffer();
    m_view->SetOwner(nullptr);
}

void CEditViewWindow::ApplySystemColours() {
    m_view->SetSystemColors(FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
                            FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)),
                            FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
                            FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
}

void CEditViewWindow::OnSysColours(wxSysColourChangedEvent& event) {
    ApplySystemColours();
    Refresh(false);
    event.Skip();
}

// A long text's lines are measured a few megabytes at a time between events, so that opening it
// does not wait for every line (the horizontal bar grows when a wider line turns up).
void CEditViewWindow::OnIdle(wxIdleEvent& event) {
    constexpr int64_t kBytesPerIdle = 4 << 20;
    constexpr int kLinesColouredPerIdle = 100000;
    bool more = m_view->MeasureWidthsWhenIdle(kBytesPerIdle);
    if (m_view->ColourWhenIdle(kLinesColouredPerIdle)) more = true;
    if (more) event.RequestMore();
    event.Skip();
}

// --- TextViewOwner -----------------------------------------------------------------------------

void CEditViewWindow::InvalidateRect(const ClientRect& area) {
    if (area.right > area.left && area.bottom > area.top) RefreshRect(ToWx(area), false);
}

// GTK3 composes every paint in a buffer of its own: repainting the area costs little more
// than moving it, and never shows half-moved rows.
void CEditViewWindow::ScrollWindowBy(int, int, const ClientRect& area) { InvalidateRect(area); }

void CEditViewWindow::UpdateWindowNow() {
#ifdef __WXGTK__
    // The paint covers the whole window around the view: what was added to it since the last
    // layout (a new viewer tab) is laid out first, or it would be drawn before it had a size.
    // Until the window has been given a size that holds what it shows (it was just made, and the
    // window manager has not answered yet), a layout would squeeze everything into that size:
    // nothing is forced then, and the paint comes after the window's own first layout.
    struct Requisition {
        int width, height;
    };
    using CheckResize = void (*)(void*);
    using PreferredSize = void (*)(void*, Requisition*, Requisition*);
    using AllocatedSize = int (*)(void*);
    static const auto checkResize = reinterpret_cast<CheckResize>(dlsym(RTLD_DEFAULT, "gtk_container_check_resize"));
    static const auto preferredSize =
        reinterpret_cast<PreferredSize>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_size"));
    static const auto allocatedWidth =
        reinterpret_cast<AllocatedSize>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    static const auto allocatedHeight =
        reinterpret_cast<AllocatedSize>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    wxWindow* top = wxGetTopLevelParent(this);
    if (!checkResize || !preferredSize || !allocatedWidth || !allocatedHeight || !top || !top->m_widget ||
        !top->IsShown())
        return Update();
    Requisition minimum{0, 0};
    preferredSize(top->m_widget, &minimum, nullptr);
    if (allocatedWidth(top->m_widget) < minimum.width || allocatedHeight(top->m_widget) < minimum.height) return;
    checkResize(top->m_widget);
#endif
    Update();
}

void CEditViewWindow::PlaceCaret(int x, int y, int width, int height) {
    wxRect r(x, y, std::max(1, width), std::max(1, height));
    if (m_caretShown && r == m_caret) return;
    if (m_caretShown) RefreshRect(m_caret, false);
    m_caret = r;
    m_caretShown = true;
    m_caretOn = true;
    RefreshRect(m_caret, false);
    int blink = wxCaret::GetBlinkTime();
    if (blink > 0)
        m_blinkTimer.Start(blink);
    else
        m_blinkTimer.Stop();
}

void CEditViewWindow::HideCaret() {
    if (!m_caretShown) return;
    m_caretShown = false;
    m_blinkTimer.Stop();
    RefreshRect(m_caret, false);
}

void CEditViewWindow::OnBlinkTimer(wxTimerEvent&) {
    if (!m_caretShown) return;
    m_caretOn = !m_caretOn;
    RefreshRect(m_caret, false);
}

void CEditViewWindow::SetScrollBar(bool vertical, const ScrollBarState& s) {
    int orient = vertical ? wxVERTICAL : wxHORIZONTAL;
    if (s.positionOnly) {
        SetScrollPos(orient, s.pos - s.min);
        return;
    }
    int range = std::max(0, s.max - s.min + 1);
    SetScrollbar(orient, s.pos - s.min, std::max(0, s.page), range);
}

void CEditViewWindow::PostViewCommand(int id) {
    CallAfter([this, id] { m_view->RunCommand(id); });
}

// --- painting ----------------------------------------------------------------------------------

void CEditViewWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintTo(dc, GetUpdateRegion().GetBox());
}

void CEditViewWindow::PaintTo(wxDC& dc, const wxRect& update) {
    DisplayList list;
    ClientRect area{update.x, update.y, update.GetRight() + 1, update.GetBottom() + 1};
    m_view->OnDraw(list, area);
    int charWidth = std::max(1, m_view->QueryCharWidth());
    bool single = m_view->IsSingleByteText();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // On a cairo surface each row's text is one layout, kept while the row stays the same.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    void* cairo = gc ? gc->GetNativeContext() : nullptr;
    if (cairo) {
        if (!m_rowText) m_rowText = std::make_unique<EditRowText>();
        wxFont bold = FontFor(true, false), plain = FontFor(false, false);
        m_rowText->Begin(cairo, plain, bold, charWidth);
    }
    auto fill = [&](const ClientRect& r, TextColor colour) {
        if (cairo) {
            m_rowText->Fill(r.left, r.top, r.right, r.bottom, colour);
        } else {
            dc.SetBrush(wxBrush(ToWx(colour)));
            dc.DrawRectangle(ToWx(r));
        }
    };
    std::string rowText;
    std::vector<EditRowText::Span> spans;
    for (size_t i = 0; i < list.size(); ++i) {
        const DisplayItem& item = list[i];
        switch (item.op) {
        case DisplayOp::Fill: fill(item.rect, item.backColor); break;
        case DisplayOp::Symbol: DrawSymbol(dc, item.symbol, item.rect); break;
        case DisplayOp::Text: {
            if (!cairo || item.italic) {
                DrawTextItem(dc, item);
                break;
            }
            // The row's text items side by side: their backgrounds, then their text at once.
            size_t last = i;
            while (last + 1 < list.size() && list[last + 1].op == DisplayOp::Text && !list[last + 1].italic &&
                   list[last + 1].rect.top == item.rect.top && list[last + 1].rect.bottom == item.rect.bottom &&
                   list[last + 1].rect.left == list[last].rect.right)
                ++last;
            rowText.clear();
            spans.clear();
            for (size_t k = i; k <= last; ++k) {
                const DisplayItem& run = list[k];
                TextColor back = run.backColor != kDefaultColor ? run.backColor : m_view->QueryColor(SCI_BACKGROUND);
                fill(run.rect, back);
                EditRowText::Span span;
                span.start = int(rowText.size());
                AppendDisplayUtf8(rowText, run.text, single);
                span.end = int(rowText.size());
                span.colour = run.textColor != kDefaultColor ? run.textColor : m_view->QueryColor(SCI_NORMALTEXT);
                span.bold = run.bold;
                if (span.end > span.start) spans.push_back(span);
            }
            const ClientRect& first = item.rect;
            if (!m_rowText->DrawRow(item.line, item.rowInLine, rowText, spans, first.left, first.top, first.left,
                                    first.top, list[last].rect.right, first.bottom))
                for (size_t k = i; k <= last; ++k) DrawTextItem(dc, list[k]);
            i = last;
            break;
        }
        }
    }
    if (m_rowText && cairo) m_rowText->End();
    if (m_caretShown && m_caretOn && update.Intersects(m_caret)) {
        dc.SetBrush(wxBrush(ToWx(m_view->QueryColor(SCI_NORMALTEXT))));
        dc.DrawRectangle(m_caret);
    }
    if (m_dropCaretShown && update.Intersects(m_dropCaret)) {
        dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
        dc.DrawRectangle(m_dropCaret);
    }
}

// One run of text by the toolkit's text drawing (surfaces without cairo, italic faces).
void CEditViewWindow::DrawTextItem(wxDC& dc, const DisplayItem& item) {
    int charWidth = std::max(1, m_view->QueryCharWidth());
    TextColor back = item.backColor != kDefaultColor ? item.backColor : m_view->QueryColor(SCI_BACKGROUND);
    dc.SetBrush(wxBrush(ToWx(back)));
    dc.DrawRectangle(ToWx(item.rect));
    dc.SetFont(FontFor(item.bold, item.italic));
    dc.SetTextForeground(ToWx(item.textColor != kDefaultColor ? item.textColor : m_view->QueryColor(SCI_NORMALTEXT)));
    wxString s = EditorDisplayText(item.text, m_view->IsSingleByteText());
    int cells = (item.rect.right - item.rect.left) / charWidth;
    // Plain ASCII in a font whose ASCII letters all take one cell needs no measuring.
    FontSlot& slot = m_fonts[(item.bold ? 1 : 0) + (item.italic ? 2 : 0)];
    if (slot.asciiFixed < 0) {
        wxString all;
        for (char c = 0x20; c < 0x7F; ++c) all += c;
        slot.asciiFixed = dc.GetTextExtent(all).x == int(all.length()) * charWidth ? 1 : 0;
    }
    if (slot.asciiFixed == 1 && IsPrintableAscii(item.text)) {
        dc.DrawText(s, item.rect.left, item.rect.top);
        return;
    }
    // A run is drawn whole only when the font gives it exactly its cells; otherwise each
    // character goes to its own cell (fallback glyphs, wide and combining characters,
    // right-to-left letters stay in the model's columns).
    if (dc.GetTextExtent(s).x == cells * charWidth) {
        dc.DrawText(s, item.rect.left, item.rect.top);
        return;
    }
    wxDCClipper clip(dc, ToWx(item.rect));
    int x = item.rect.left;
    for (wxUniChar c : s) {
        dc.DrawText(wxString(wxUniChar(c)), x, item.rect.top);
        x += CodePointCells(c.GetValue()) * charWidth;
    }
}

// The 15 margin symbols: execution point, breakpoint, compilation error, bookmarks 1-9 and 0,
// the plain bookmark, an invalid breakpoint.
void CEditViewWindow::DrawSymbol(wxDC& dc, int symbol, const ClientRect& rc) {
    wxRect r = ToWx(rc).Deflate(1);
    dc.SetPen(*wxTRANSPARENT_PEN);
    switch (symbol) {
    case 0: {
        wxPoint arrow[] = {{r.x, r.y + 4},           {r.x + 7, r.y + 4},
                           {r.x + 7, r.y},           {r.GetRight(), r.y + r.height / 2},
                           {r.x + 7, r.GetBottom()}, {r.x + 7, r.GetBottom() - 4},
                           {r.x, r.GetBottom() - 4}};
        dc.SetBrush(wxBrush(wxColour(255, 220, 0)));
        dc.SetPen(wxPen(wxColour(120, 100, 0)));
        dc.DrawPolygon(7, arrow);
        break;
    }
    case 1:
        dc.SetBrush(wxBrush(wxColour(200, 0, 0)));
        dc.DrawEllipse(r);
        break;
    case 2:
        dc.SetPen(wxPen(wxColour(220, 0, 0), 3));
        dc.DrawLine(r.GetTopLeft(), r.GetBottomRight());
        dc.DrawLine(r.GetTopRight(), r.GetBottomLeft());
        break;
    case 13:
        dc.SetBrush(wxBrush(wxColour(40, 90, 200)));
        dc.DrawRoundedRectangle(r, 3);
        break;
    case 14:
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(200, 0, 0), 2));
        dc.DrawEllipse(r);
        break;
    default:
        if (symbol >= 3 && symbol <= 12) {
            dc.SetBrush(wxBrush(wxColour(40, 140, 60)));
            dc.DrawRoundedRectangle(r, 2);
            wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
            f.SetPixelSize(wxSize(0, std::max(4, r.height - 3)));
            f.MakeBold();
            dc.SetFont(f);
            dc.SetTextForeground(*wxWHITE);
            wxString digit = wxString::Format("%d", (symbol - 2) % 10);
            wxSize e = dc.GetTextExtent(digit);
            dc.DrawText(digit, r.x + (r.width - e.x) / 2, r.y + (r.height - e.y) / 2);
        }
        break;
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
}

// --- size, scrolling, focus --------------------------------------------------------------------

void CEditViewWindow::OnSize(wxSizeEvent& event) {
    wxSize client = GetClientSize();
    m_view->OnSize(client.x, client.y);
    Refresh(false);
    event.Skip();
}

void CEditViewWindow::OnScroll(wxScrollWinEvent& event) {
    wxEventType t = event.GetEventType();
    int code = SB_ENDSCROLL;
    if (t == wxEVT_SCROLLWIN_TOP)
        code = SB_TOP;
    else if (t == wxEVT_SCROLLWIN_BOTTOM)
        code = SB_BOTTOM;
    else if (t == wxEVT_SCROLLWIN_LINEUP)
        code = SB_LINEUP;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN)
        code = SB_LINEDOWN;
    else if (t == wxEVT_SCROLLWIN_PAGEUP)
        code = SB_PAGEUP;
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
        code = SB_PAGEDOWN;
    else if (t == wxEVT_SCROLLWIN_THUMBTRACK)
        code = SB_THUMBTRACK;
    else if (t == wxEVT_SCROLLWIN_THUMBRELEASE)
        code = SB_THUMBPOSITION;
    if (event.GetOrientation() == wxVERTICAL)
        m_view->OnVScroll(code, event.GetPosition());
    else
        m_view->OnHScroll(code, event.GetPosition());
}

void CEditViewWindow::HandleWheel(int rotation) {
    // Turns smaller than a row add up until they make one.
    int64_t total = int64_t(m_wheelRest) + rotation;
    int64_t rows = total / WHEEL_UNITS_PER_ROW;
    m_wheelRest = int(total - rows * WHEEL_UNITS_PER_ROW);
    constexpr int64_t kMaxRowsPerCall = 32767 / WHEEL_UNITS_PER_ROW;
    while (rows != 0) {
        int64_t step = std::clamp(rows, -kMaxRowsPerCall, kMaxRowsPerCall);
        m_view->OnMouseWheel(int(step * WHEEL_UNITS_PER_ROW));
        rows -= step;
    }
}

void CEditViewWindow::OnFocus(wxFocusEvent& event) {
    if (event.GetEventType() == wxEVT_SET_FOCUS) {
        m_view->OnSetFocus();
    } else {
        m_mouse->OnCaptureLost();
        m_view->OnKillFocus();
    }
    event.Skip();
}

void CEditViewWindow::OnCaptureLost(wxMouseCaptureLostEvent&) { m_mouse->OnCaptureLost(); }

// --- keys and typing ---------------------------------------------------------------------------

void CEditViewWindow::TypeCodePoint(uint32_t cp) {
    // A key typed while a mouse button is held would land in a selection being made.
    if (m_mouse->IsButtonDown()) return;
    m_view->OnChar(cp);
}

void CEditViewWindow::HandleKeyDown(wxKeyEvent& event) {
    m_lastKeyCommand = 0;
    int code = event.GetKeyCode();
    bool ctrl = event.RawControlDown() || event.ControlDown(), alt = event.AltDown();
    // Keypad keys that type are typed here, before the frame's accelerators take them.
    uint32_t keypad = KeypadCharacter(code);
    if (keypad && !ctrl && !alt) {
        TypeCodePoint(keypad);
        return;
    }
    int key = EditorKeyFromWx(code);
    unsigned mods = (event.ShiftDown() ? unsigned(KEYMOD_SHIFT) : 0u) | (ctrl ? unsigned(KEYMOD_CTRL) : 0u) |
                    (alt ? unsigned(KEYMOD_ALT) : 0u);
    int id = key >= 0 ? LookupKeyCommand(key, mods) : 0;
    if (id == 0) {
        event.Skip();
        return;
    }
    m_lastKeyCommand = id;
    if (!m_view->RunCommand(id)) {
        // A command of the document or the frame (find, save, ...).
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(this);
        ProcessWindowEvent(command);
    }
    PublishPrimarySelection();
}

void CEditViewWindow::HandleChar(wxKeyEvent& event) {
    wxChar uc = event.GetUnicodeKey();
    // Ctrl or Alt alone makes a shortcut or a menu's letter (Alt+F opens File), never text;
    // both together are AltGr on some keyboards, which types.
    const bool ctrl = event.RawControlDown() || event.ControlDown(), alt = event.AltDown();
    if (uc == WXK_NONE || ctrl != alt) {
        event.Skip();
        return;
    }
    if (uc == WXK_RETURN || uc == WXK_NUMPAD_ENTER) {
        TypeCodePoint('\r');
        return;
    }
    if (uc < 0x20 || uc == 0x7F) {
        event.Skip();
        return;
    }
    TypeCodePoint(uint32_t(uc));
}

// --- mouse -------------------------------------------------------------------------------------

void CEditViewWindow::HandleMouse(wxMouseEvent& event) {
    int x = event.GetX(), y = event.GetY();
    unsigned keys =
        (event.ShiftDown() ? unsigned(MK_SHIFT_DOWN) : 0u) | (event.ControlDown() ? unsigned(MK_CTRL_DOWN) : 0u);
    wxEventType t = event.GetEventType();
    if (t == wxEVT_LEFT_DOWN) {
        SetFocus();
        m_mouse->OnLButtonDown(x, y, keys);
    } else if (t == wxEVT_LEFT_DCLICK) {
        m_mouse->OnLButtonDblClk(x, y, keys);
    } else if (t == wxEVT_MOTION) {
        if (event.LeftIsDown() || m_mouse->IsButtonDown())
            m_mouse->OnMouseMove(x, y, keys);
        else
            SetCursorFor(x, y);
    } else if (t == wxEVT_LEFT_UP) {
        m_mouse->OnLButtonUp(x, y, keys);
        PublishPrimarySelection();
    } else if (t == wxEVT_RIGHT_DOWN) {
        SetFocus();
        m_mouse->OnRButtonDown(x, y);
        event.Skip();  // the context menu
        return;
    } else if (t == wxEVT_MIDDLE_DOWN) {
        SetFocus();
        PastePrimaryAt(x, y);
    } else if (t == wxEVT_MOUSEWHEEL) {
        if (event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL)
            HandleWheel(event.GetWheelRotation());
        else
            m_view->OnHScroll(event.GetWheelRotation() > 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    }
}

void CEditViewWindow::SetCursorFor(int x, int y) {
    switch (m_view->QueryCursorShape(x, y)) {
    case CCrystalTextView::CursorShape::Margin: SetCursor(wxCursor(wxCURSOR_RIGHT_ARROW)); break;
    case CCrystalTextView::CursorShape::IBeam: SetCursor(wxCursor(wxCURSOR_IBEAM)); break;
    case CCrystalTextView::CursorShape::Arrow: SetCursor(wxCursor(wxCURSOR_ARROW)); break;
    case CCrystalTextView::CursorShape::Unchanged: break;
    }
}

void CEditViewWindow::ShowIBeamCursor() { SetCursor(wxCursor(wxCURSOR_IBEAM)); }

void CEditViewWindow::CaptureMouse() {
    if (!HasCapture()) wxWindow::CaptureMouse();
}

void CEditViewWindow::ReleaseMouse() {
    if (HasCapture()) wxWindow::ReleaseMouse();
}

void CEditViewWindow::StartSelectionTimer(int ms) { m_selectionTimer.Start(ms); }
void CEditViewWindow::StopSelectionTimer() { m_selectionTimer.Stop(); }

void CEditViewWindow::OnSelectionTimer(wxTimerEvent&) {
    wxPoint p = ScreenToClient(wxGetMousePosition());
    m_mouse->OnSelectionTimer(p.x, p.y);
}

int CEditViewWindow::DragThreshold() const {
    int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, const_cast<CEditViewWindow*>(this));
    return dx > 0 ? dx : 4;
}

// The selection is the X primary selection too.
namespace {

// The primary selection as the toolkit offers it to other programs. Its text is made only when a
// program asks for it, from the window's selection then: selecting the whole of a 100 MB text
// (Ctrl+A) costs nothing until someone pastes it, instead of a copy of the text in every form.
class PrimarySelectionData final : public wxTextDataObject {
public:
    explicit PrimarySelectionData(CEditViewWindow* window) : m_window(window) {}
    size_t GetTextLength() const override { return GetText().length() + 1; }
    wxString GetText() const override { return gui::ToolkitText(Text()); }
    size_t GetDataSize(const wxDataFormat&) const override { return Text().size(); }
    bool GetDataHere(const wxDataFormat&, void* buf) const override {
        const std::string& text = Text();
        if (!text.empty()) std::memcpy(buf, text.data(), text.size());
        return true;
    }
    // Formats of one piece of text.
    size_t GetDataSize() const override { return Text().size(); }
    bool GetDataHere(void* buf) const override { return GetDataHere(wxDataFormat(), buf); }

private:
    const std::string& Text() const {
        if (!m_made) {
            m_made = true;
            if (m_window) m_text = m_window->PrimarySelectionText();
        }
        return m_text;
    }
    wxWeakRef<CEditViewWindow> m_window;
    mutable bool m_made = false;
    mutable std::string m_text;
};

}  // namespace

bool CEditViewWindow::ContinueLongCommand(int done, int total) {
    if (!m_longCommand)
        m_longCommand = std::make_unique<ReplaceAllProgress>(this, IDS_BLOCK_INDENT_TITLE, IDS_LINES_DONE);
    return m_longCommand->Continue(done, done, total);
}

void CEditViewWindow::EndLongCommand() { m_longCommand.reset(); }

std::string CEditViewWindow::PrimarySelectionText() const {
    TextPos s, e;
    m_view->QuerySelection(s, e);
    if (s == e) return {};
    std::string raw;
    m_view->CopyTextRange(s, e, raw);
    return CleanUtf8(m_view->BufferTextToClipboard(raw));
}

void CEditViewWindow::PublishPrimarySelection() {
    TextPos s, e;
    m_view->QuerySelection(s, e);
    if (s == e || (s == m_publishedStart && e == m_publishedEnd)) return;
    m_publishedStart = s;
    m_publishedEnd = e;
    ClipboardSession session(true);
    if (session.IsOpen()) wxTheClipboard->SetData(new PrimarySelectionData(this));
}

void CEditViewWindow::PastePrimaryAt(int x, int y) {
    std::string utf8;
    if (!m_view->CanEdit() || !WxTextClipboard(true).GetText(utf8) || utf8.empty()) return;
    TextPos pos = m_view->ClientPointToText(x + m_view->QueryCharWidth() / 2, y);
    m_view->SetAnchor(pos);
    m_view->SetSelectionRange(pos, pos);
    m_view->MoveCaretTo(pos);
    m_view->PasteText(m_view->ClipboardTextToBuffer(std::move(utf8)));
}

// --- drag and drop -----------------------------------------------------------------------------

int CEditViewWindow::RunTextDrag(const TextDragData& data, int allowedEffects) {
    auto* composite = new wxDataObjectComposite;
    auto* exact = new wxCustomDataObject(wxDataFormat(kExactTextFormat));
    std::string payload = (m_view->IsSingleByteText() ? "1" : "0") + data.exact;
    exact->SetData(payload.size(), payload.data());
    composite->Add(exact, true);
    composite->Add(new wxTextDataObject(orv::gui::ToolkitText(CleanUtf8(data.utf8))));
    wxDropSource source(*composite, this);
    g_dragSource = this;
    g_dragDeclined = false;
    int flags = (allowedEffects & DROPEFFECT_MOVE) ? wxDrag_AllowMove : wxDrag_CopyOnly;
    wxDragResult result = source.DoDragDrop(flags);
    bool declined = g_dragDeclined;
    g_dragSource = nullptr;
    g_dragDeclined = false;
    delete composite;
    if (declined) return DROPEFFECT_NONE;
    if (result == wxDragMove && (allowedEffects & DROPEFFECT_MOVE)) return DROPEFFECT_MOVE;
    if (result == wxDragCopy || result == wxDragMove) return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

void CEditViewWindow::ShowDropCaret(int x, int y, int height) {
    if (m_dropCaretShown) RefreshRect(m_dropCaret, false);
    m_dropCaret = wxRect(x, y, 2, std::max(1, height));
    m_dropCaretShown = true;
    RefreshRect(m_dropCaret, false);
}

void CEditViewWindow::HideDropCaret() {
    if (!m_dropCaretShown) return;
    m_dropCaretShown = false;
    RefreshRect(m_dropCaret, false);
}

// GTK reports drag motion only when the pointer moves: a timer keeps scrolling while it rests
// in the band along an edge.
void CEditViewWindow::DragPointer(bool inside, int x, int y) {
    m_dragInside = inside;
    m_dragX = x;
    m_dragY = y;
    if (inside && !m_dragScrollTimer.IsRunning()) m_dragScrollTimer.Start(DRAG_SCROLL_TIMER_MS);
    if (!inside) m_dragScrollTimer.Stop();
}

void CEditViewWindow::OnDragScrollTimer(wxTimerEvent&) {
    if (!m_dragInside || !m_drop->IsIndicatorShown()) return;
    m_drop->OnDragScroll(m_dragX, m_dragY, wxGetKeyState(WXK_CONTROL) ? unsigned(MK_CTRL_DOWN) : 0u);
}

// --- printing ----------------------------------------------------------------------------------

void CEditViewWindow::SetPrintSettings(RegistryKeyHandle* root, std::string keyPath) {
    m_printRoot = root;
    m_printKey = std::move(keyPath);
}

void CEditViewWindow::PrintOrPreview(bool preview, bool prompt) {
    PrintPageSetup setup = LoadPrintPageSetup(m_printRoot, m_printKey.c_str());
    PrintEditView(*this, setup, preview, prompt);
}

void CEditViewWindow::PageSetup() {
    PrintPageSetup setup = LoadPrintPageSetup(m_printRoot, m_printKey.c_str());
    if (RunPageSetupDialog(this, setup)) SavePrintPageSetup(m_printRoot, m_printKey.c_str(), setup);
}

}  // namespace orv
