// The edit view window in a plain frame, with events handed to it directly: every key of the
// key table, typing, the wheel, painting (read back from a bitmap), the desktop clipboard and
// primary selection through xclip, and printed pages on a cairo PDF surface read by poppler.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/combobox.h>
#include <wx/generic/prntdlgg.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/stream.h>
#include <wx/txtstrm.h>
#include <wx/utils.h>

#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/gui/EditViewPrintout.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/parsers/SyntaxParser.h"
#include "texteditor/view/TextViewKeys.h"

namespace orv::test {
namespace {

void FillBuffer(CCrystalTextBuffer& buffer, std::string_view text) {
    buffer.StartEmpty(LINE_END_CRLF);
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    int el = 0, ec = 0;
    if (!crlf.empty()) buffer.InsertTextAt(nullptr, 0, 0, crlf, el, ec, UNDO_TYPING);
}

std::string Text(const CCrystalTextBuffer& buffer) {
    std::string out;
    for (int l = 0; l < buffer.QueryLineCount(); ++l) {
        if (l) out += '\n';
        out += buffer.QueryLine(l);
    }
    return out;
}

struct WindowRig {
    CCrystalTextBuffer buffer;
    wxFrame* frame;
    CEditViewWindow* window;

    explicit WindowRig(std::string_view text, wxSize size = wxSize(500, 300)) {
        FillBuffer(buffer, text);
        frame = new wxFrame(nullptr, wxID_ANY, "edit view", wxDefaultPosition, size);
        window = new CEditViewWindow(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(window, 1, wxEXPAND);
        frame->SetSizer(sizer);
        View().SetBaseFont("Courier New", 14);
        View().ConnectBuffer(&buffer);
        frame->Show();
        frame->Layout();
        wxSize client = window->GetClientSize();
        View().OnSize(client.x, client.y);
        View().OnSetFocus();
    }
    ~WindowRig() {
        View().DisconnectBuffer();
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    CCrystalEditView& View() { return window->View(); }

    bool KeyDown(int code, unsigned mods) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.m_shiftDown = mods & KEYMOD_SHIFT;
        e.m_controlDown = mods & KEYMOD_CTRL;
        e.m_altDown = mods & KEYMOD_ALT;
        e.SetEventObject(window);
        window->HandleKeyDown(e);
        return e.GetSkipped();
    }
    void Char(uint32_t cp, unsigned mods = 0) {
        wxKeyEvent e(wxEVT_CHAR);
        e.m_uniChar = wxChar(cp);
        e.m_keyCode = cp < 127 ? int(cp) : WXK_NONE;
        e.m_controlDown = mods & KEYMOD_CTRL;
        e.m_altDown = mods & KEYMOD_ALT;
        e.SetEventObject(window);
        window->HandleChar(e);
    }
};

// The toolkit code of a key of the table.
int WxCodeOf(int key) {
    static const std::map<int, int> codes = {
        {KEY_BACKSPACE, WXK_BACK},
        {KEY_TAB, WXK_TAB},
        {KEY_ESCAPE, WXK_ESCAPE},
        {KEY_SPACE, WXK_SPACE},
        {KEY_DELETE, WXK_DELETE},
        {KEY_LEFT, WXK_LEFT},
        {KEY_RIGHT, WXK_RIGHT},
        {KEY_UP, WXK_UP},
        {KEY_DOWN, WXK_DOWN},
        {KEY_PAGE_UP, WXK_PAGEUP},
        {KEY_PAGE_DOWN, WXK_PAGEDOWN},
        {KEY_HOME, WXK_HOME},
        {KEY_END, WXK_END},
        {KEY_INSERT, WXK_INSERT},
        {KEY_F2, WXK_F2},
        {KEY_F3, WXK_F3},
    };
    auto it = codes.find(key);
    return it != codes.end() ? it->second : key;
}

TEST(EditViewWindow, EveryKeyOfTheTableRunsItsCommand) {
    WindowRig rig("alpha beta\ngamma delta\nepsilon");
    for (const KeyBinding& b : TextViewKeyTable()) {
        SCOPED_TRACE(testing::Message() << "key " << b.key << " mods " << b.modifiers);
        rig.View().SetSelectionRange({0, 0}, {0, 0});
        rig.KeyDown(WxCodeOf(b.key), b.modifiers);
        EXPECT_EQ(rig.window->LastKeyCommand(), b.command);
    }
    // Keypad keys run what their main-block twins run; Escape runs nothing.
    const std::pair<int, int> twins[] = {{WXK_NUMPAD_LEFT, ID_EDIT_CHAR_LEFT},
                                         {WXK_NUMPAD_HOME, ID_EDIT_HOME},
                                         {WXK_NUMPAD_PAGEDOWN, ID_EDIT_PAGE_DOWN},
                                         {WXK_NUMPAD_DELETE, ID_EDIT_DELETE}};
    for (auto [code, id] : twins) {
        rig.KeyDown(code, 0);
        EXPECT_EQ(rig.window->LastKeyCommand(), id) << code;
    }
    EXPECT_TRUE(rig.KeyDown(WXK_ESCAPE, 0)) << "Escape goes on to the frame";
    EXPECT_EQ(rig.window->LastKeyCommand(), 0);
}

TEST(EditViewWindow, TypingFromCharactersAndTheKeypad) {
    WindowRig rig("");
    for (uint32_t cp : {uint32_t('a'), uint32_t(0xE9), uint32_t(0xF1), uint32_t('\r'), uint32_t('z')}) rig.Char(cp);
    EXPECT_EQ(Text(rig.buffer), "a\xc3\xa9\xc3\xb1\nz");
    // Ctrl or Alt with a letter types nothing (Alt+F is the File menu's letter), Ctrl+Alt (AltGr)
    // types; keypad + is typed before any accelerator sees it.
    rig.Char('q', KEYMOD_CTRL);
    rig.Char('f', KEYMOD_ALT);
    rig.Char('@', KEYMOD_CTRL | KEYMOD_ALT);
    EXPECT_FALSE(rig.KeyDown(WXK_NUMPAD_ADD, 0)) << "the key must not go on to the accelerators";
    rig.KeyDown(WXK_NUMPAD_MULTIPLY, 0);
    EXPECT_EQ(Text(rig.buffer), "a\xc3\xa9\xc3\xb1\nz@+*");
    // Keys typed while the button is held are dropped.
    rig.window->Mouse().OnLButtonDown(200, 5, 0);
    rig.Char('x');
    rig.window->Mouse().OnLButtonUp(200, 5, 0);
    EXPECT_EQ(Text(rig.buffer), "a\xc3\xa9\xc3\xb1\nz@+*");
}

TEST(EditViewWindow, WheelKeepsTheRemainderBetweenTurns) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    WindowRig rig(text);
    struct Step {
        int rotation, top;
    } steps[] = {{-39, 0}, {-1, 1}, {-120, 4}, {1, 4}, {39, 3}, {-32768, 0}, {32767, 0}};
    for (const Step& s : steps) {
        if (s.rotation == -32768) {
            rig.window->HandleWheel(s.rotation);
            EXPECT_GT(rig.View().QueryTopLine(), 200) << "a huge turn reaches far down";
            continue;
        }
        rig.window->HandleWheel(s.rotation);
        EXPECT_EQ(rig.View().QueryTopLine(), s.top) << s.rotation;
    }
    // A window that grows until every row fits scrolls back to the top; its bar has nothing to move.
    WindowRig small("1\n2\n3\n4\n5\n6", wxSize(300, 60));
    small.window->HandleWheel(-240);
    EXPECT_GT(small.View().QueryTopRow(), 0);
    small.frame->SetSize(wxSize(300, 600));
    small.frame->Layout();
    wxSize grown = small.window->GetClientSize();
    small.View().OnSize(grown.x, grown.y);
    EXPECT_EQ(small.View().QueryTopRow(), 0);
    EXPECT_GE(small.window->GetScrollThumb(wxVERTICAL), small.window->GetScrollRange(wxVERTICAL));

    // The horizontal offset stays at 0 in an empty text.
    WindowRig empty("");
    empty.View().OnHScroll(SB_LINEUP, 0);
    empty.View().OnHScroll(SB_LINEDOWN, 0);
    empty.View().OnHScroll(SB_PAGEDOWN, 0);
    EXPECT_GE(empty.View().QueryOffsetChar(), 0);
}

// The caret takes the height of the new font at once, before it moves.
TEST(EditViewWindow, CaretFollowsTheFontAtOnce) {
    WindowRig rig("first line\nsecond line");
    CCrystalEditView& v = rig.View();
    v.MoveCaretTo({3, 1});
    wxRect before = rig.window->CaretRect();
    ASSERT_EQ(before.height, v.QueryRowHeight());
    struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"a new base font", [&] { v.SetBaseFont("Courier New", 30); }},
        // Steps of 2 pixels may round to the same face size: four of them may not.
        {"larger font commands",
         [&] {
             for (int i = 0; i < 4; ++i) v.RunCommand(ID_VIEW_LARGER_FONT);
         }},
        {"smaller font commands",
         [&] {
             for (int i = 0; i < 8; ++i) v.RunCommand(ID_VIEW_SMALLER_FONT);
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        wxRect caret = rig.window->CaretRect();
        EXPECT_NE(caret.height, before.height);
        EXPECT_EQ(caret.height, v.QueryRowHeight());
        EXPECT_EQ(caret.y, v.QueryRowHeight()) << "the caret stays on the second row";
        EXPECT_EQ(caret.x, v.MarginWidth() + 3 * v.QueryCharWidth());
        before = caret;
    }
}

wxImage Paint(WindowRig& rig) {
    wxSize size = rig.window->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        rig.window->PaintTo(dc, wxRect(size));
    }
    return bitmap.ConvertToImage();
}

// Whether a pixel of `area` has `colour`; with a tolerance, one near it (glyph edges are blended
// with the background, so text shows its exact colour in few pixels or none).
bool HasColour(const wxImage& image, const wxRect& area, TextColor colour, int tolerance = 0) {
    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    for (int y = area.y; y < area.GetBottom() && y < image.GetHeight(); ++y)
        for (int x = area.x; x < area.GetRight() && x < image.GetWidth(); ++x)
            if (std::abs(image.GetRed(x, y) - r) + std::abs(image.GetGreen(x, y) - g) +
                    std::abs(image.GetBlue(x, y) - b) <=
                tolerance)
                return true;
    return false;
}

TEST(EditViewWindow, PaintsColouredTextSelectionAndMarginSymbols) {
    WindowRig rig("int main;\n\n// note\n\tA\x01\xff\nlast");
    CCrystalEditView& v = rig.View();
    v.SetParseFunction(ColorizeLineC);
    rig.buffer.ChangeLineFlag(4, 0x20000, true, false);  // a breakpoint
    v.SetAnchor({2, 0});
    v.SetSelectionRange({2, 0}, {3, 2});
    int rowHeight = v.QueryRowHeight(), charWidth = v.QueryCharWidth(), margin = v.MarginWidth();
    ASSERT_GT(rowHeight, 4);
    wxImage image = Paint(rig);
    // "in" before the selection is a keyword.
    EXPECT_TRUE(HasColour(image, wxRect(margin, 0, 2 * charWidth, rowHeight), v.QueryColor(SCI_KEYWORD), 90));
    EXPECT_FALSE(
        HasColour(image, wxRect(margin + 4 * charWidth, 0, 4 * charWidth, rowHeight), v.QueryColor(SCI_KEYWORD), 90))
        << "main is no keyword";
    // The selection covers the empty line 1 by one cell, and not beyond it.
    TextColor selection = v.QueryColor(SCI_SELBACKGROUND);
    EXPECT_TRUE(HasColour(image, wxRect(margin + 1, rowHeight + 1, charWidth - 2, rowHeight - 2), selection));
    EXPECT_FALSE(HasColour(image, wxRect(margin + 2 * charWidth, rowHeight + 1, charWidth, rowHeight - 2), selection));
    // The comment after the selection has the comment colour.
    EXPECT_TRUE(HasColour(image, wxRect(margin + 4 * charWidth, 2 * rowHeight, 3 * charWidth, rowHeight),
                          v.QueryColor(SCI_COMMENT), 90));
    // The breakpoint is drawn in the margin of line 4 and of no other line.
    EXPECT_TRUE(HasColour(image, wxRect(0, 4 * rowHeight, margin, rowHeight), RGBColor(200, 0, 0)));
    EXPECT_FALSE(HasColour(image, wxRect(0, 0, margin, 4 * rowHeight), RGBColor(200, 0, 0)));
    // A client too small for the margin paints without harm.
    rig.frame->SetClientSize(5, 1);
    v.OnSize(5, 1);
    wxBitmap tiny(5, 1, 24);
    wxMemoryDC dc(tiny);
    rig.window->PaintTo(dc, wxRect(0, 0, 5, 1));
}

// Whether a cell of a painted row holds ink of the text colour (any pixel far from the background).
bool CellHasInk(const wxImage& image, int left, int top, int width, int height, TextColor background) {
    int r = background & 0xFF, g = (background >> 8) & 0xFF, b = (background >> 16) & 0xFF;
    for (int y = top; y < top + height && y < image.GetHeight(); ++y)
        for (int x = left; x < left + width && x < image.GetWidth(); ++x)
            if (std::abs(image.GetRed(x, y) - r) + std::abs(image.GetGreen(x, y) - g) +
                    std::abs(image.GetBlue(x, y) - b) >
                120)
                return true;
    return false;
}

// Every character stays in the cells the model gives it, whatever its own advance: a long run in
// a face whose advance is not a whole pixel, after a wide character, a combining mark, a control
// byte, a right-to-left word and an invalid byte. "X" marks the column looked at; the cell after
// it is empty.
TEST(EditViewWindow, CharactersStayInTheirCells) {
    struct Row {
        const char* name;
        std::string text;
        int column;  // of the X
    } rows[] = {
        {"a long run", std::string(70, '.') + "X", 70},
        {"after a wide character",
         "\xe4\xb8\xad"
         "X",
         2},
        {"after a combining mark", "e\xcc\x81X", 2},
        {"after a control byte", "\x01X", 1},
        {"after a right-to-left word", "\xd7\xa9\xd7\x9c X", 3},
        {"after an invalid byte",
         "\xff"
         "X",
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WindowRig rig(r.text, wxSize(900, 100));
        CCrystalEditView& v = rig.View();
        int rowHeight = v.QueryRowHeight(), cw = v.QueryCharWidth(), margin = v.MarginWidth();
        wxImage image = Paint(rig);
        TextColor back = v.QueryColor(SCI_BACKGROUND);
        int x = margin + r.column * cw;
        EXPECT_TRUE(CellHasInk(image, x, 0, cw, rowHeight, back));
        EXPECT_FALSE(CellHasInk(image, x + cw, 0, 3 * cw, rowHeight, back)) << "the X is drawn right of its cell";
    }
}

// Rows kept from earlier paints never show what changed since: after typing, deleting a line,
// selecting, scrolling and a new font the window paints exactly what a new window paints.
TEST(EditViewWindow, KeptRowsFollowEveryChange) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "int line" + std::to_string(i) + " = " + std::to_string(i * 7) + "; // c\n";
    WindowRig rig(text, wxSize(400, 300));
    rig.View().SetParseFunction(ColorizeLineC);
    Paint(rig);
    struct Step {
        const char* name;
        std::function<void(CCrystalEditView&)> change;
    } steps[] = {
        {"typing",
         [](CCrystalEditView& v) {
             v.MoveCaretTo({4, 2});
             v.OnChar('z');
         }},
        {"a line deleted",
         [](CCrystalEditView& v) {
             v.SetAnchor({0, 3});
             v.SetSelectionRange({0, 3}, {0, 4});
             v.RunCommand(ID_EDIT_CLEAR);
         }},
        {"a selection",
         [](CCrystalEditView& v) {
             v.SetAnchor({2, 1});
             v.SetSelectionRange({2, 1}, {5, 6});
         }},
        {"a scroll", [](CCrystalEditView& v) { v.ScrollTopToLine(3); }},
        {"a larger font", [](CCrystalEditView& v) { v.SetBaseFont("Courier New", 18); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(rig.View());
        rig.window->HideCaret();  // rows only
        wxImage kept = Paint(rig);
        CCrystalEditView& v = rig.View();
        WindowRig fresh(Text(rig.buffer), wxSize(400, 300));
        CCrystalEditView& f = fresh.View();
        f.SetParseFunction(ColorizeLineC);
        f.SetBaseFont(v.GetCachedFont(false, false).face, v.GetCachedFont(false, false).height);
        TextPos s, e;
        v.QuerySelection(s, e);
        f.SetAnchor(s);
        f.SetSelectionRange(s, e);
        f.MoveCaretTo(v.QueryCaretPos());
        f.ScrollTopToLine(v.QueryTopLine());
        ASSERT_EQ(fresh.window->GetClientSize(), rig.window->GetClientSize());
        fresh.window->HideCaret();
        wxImage expected = Paint(fresh);
        int differing = 0;
        for (int y = 0; y < expected.GetHeight(); ++y)
            for (int x = 0; x < expected.GetWidth(); ++x)
                differing += expected.GetRed(x, y) != kept.GetRed(x, y) ||
                             expected.GetGreen(x, y) != kept.GetGreen(x, y) ||
                             expected.GetBlue(x, y) != kept.GetBlue(x, y);
        EXPECT_EQ(differing, 0);
    }
}

void Drain(wxProcess& process, std::string& out) {
    // A child's end interrupts the toolkit's look at the pipe (EINTR), which it logs as an error:
    // nothing is lost, the next look reads on.
    const wxLogNull quiet;
    char chunk[4096];
    while (process.IsInputAvailable()) {
        process.GetInputStream()->Read(chunk, sizeof chunk);
        size_t n = process.GetInputStream()->LastRead();
        if (n == 0) break;
        out.append(chunk, n);
    }
}

// Sizes, fonts and texts at their limits paint, scroll and select without harm (the sanitizers
// watch every step).
TEST(EditViewWindow, BadInputsPaintWithoutHarm) {
    std::string tabs(100000, '\t');
    struct Row {
        const char* name;
        std::string text;
        int fontHeight;
        wxSize client;
        bool wrap;
    } rows[] = {
        {"no client area", "abc\ndef", 14, wxSize(0, 0), false},
        {"one pixel", "abc", 14, wxSize(1, 1), true},
        {"narrower than the margin", "abc def ghi", 14, wxSize(12, 50), true},
        {"font of one pixel", "tiny text", 1, wxSize(200, 100), false},
        {"font of 500 pixels", "huge text", 500, wxSize(200, 100), true},
        {"a missing face", "no face", 14, wxSize(200, 100), false},
        {"100,000 tabs", "x" + tabs + "y", 14, wxSize(300, 100), false},
        {"100,000 tabs wrapped", "x" + tabs + "y", 14, wxSize(300, 100), true},
        {"NUL, ESC, lone CR and invalid bytes", std::string("a\0b\x1b\rc\xff\xc3", 9), 14, wxSize(300, 100), false},
        {"combining, right-to-left and emoji", "e\xcc\x81\xd7\xa9\xd7\x9c\xf0\x9f\x98\x80", 14, wxSize(300, 100),
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WindowRig rig(r.text);
        CCrystalEditView& v = rig.View();
        v.SetBaseFont(std::string(r.name) == "a missing face" ? "No Such Face 123" : "Courier New", r.fontHeight);
        v.SetWordWrap(r.wrap);
        v.OnSize(r.client.x, r.client.y);
        for (int code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_TOP}) {
            v.OnHScroll(code, 0);
            v.OnVScroll(code, 0);
        }
        v.ScrollToColumn(3);  // an offset inside the line's odd characters
        v.RunCommand(ID_EDIT_SELECT_ALL);
        v.RunCommand(ID_EDIT_TEXT_END);
        v.RunCommand(ID_EDIT_EXT_HOME);
        int w = std::max(1, r.client.x), h = std::max(1, r.client.y);
        wxBitmap bitmap(w, h, 24);
        wxMemoryDC dc(bitmap);
        rig.window->PaintTo(dc, wxRect(0, 0, w, h));
        EXPECT_GE(v.QueryOffsetChar(), 0);
        EXPECT_GE(v.QueryRowHeight(), 1);
    }
}
// Runs a program while the event loop serves the clipboard; its standard output.
std::string RunServed(const wxString& command, const std::string& input = {}) {
    struct Done : wxProcess {
        bool finished = false;
        void OnTerminate(int, int) override { finished = true; }
    };
    auto* process = new Done;
    process->Redirect();
    long pid = wxExecute(command, wxEXEC_ASYNC, process);
    if (pid <= 0) return "<not started>";
    if (!input.empty()) process->GetOutputStream()->Write(input.data(), input.size());
    process->CloseOutput();
    std::string out;
    wxStopWatch watch;
    while (!process->finished && watch.Time() < 10000) {
        wxTheApp->Yield(true);
        Drain(*process, out);
        wxMilliSleep(5);
    }
    Drain(*process, out);
    return out;
}

// Another program (xclip) takes `selection` with `text`, given as a file: written into its pipe
// from here, a text stops at what the pipe holds (64 KiB). Returns once the selection is xclip's.
void HoldInXclip(const char* selection, const std::string& text) {
    WxTextClipboard(std::string_view(selection) == "primary").SetText("before");
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("orv-xclip-" + std::to_string(::getpid()) + "-" + selection + ".txt"))
                                 .string();
    {
        std::ofstream out(file, std::ios::binary);
        out.write(text.data(), std::streamsize(text.size()));
    }
    RunServed(wxString::Format("/usr/bin/xclip -i -selection %s %s", selection, file));
    const wxString owned =
        wxString::Format("/bin/sh -c \"/usr/bin/xclip -o -selection %s | /usr/bin/wc -c\"", selection);
    for (int i = 0; i < 200 && std::stoull("0" + RunServed(owned)) != text.size(); ++i) wxMilliSleep(20);
    std::remove(file.c_str());
}

TEST(EditViewWindow, ClipboardAndPrimarySelectionReachOtherPrograms) {
    if (!HaveTool("/usr/bin/xclip")) ORV_SKIP_MISSING() << "xclip missing";
    WindowRig rig("one\ntwo\nthree");
    rig.View().SetAnchor({0, 0});
    rig.View().SetSelectionRange({0, 0}, {3, 1});
    rig.View().MoveCaretTo({3, 1});
    rig.KeyDown('C', KEYMOD_CTRL);
    EXPECT_EQ(RunServed("/usr/bin/xclip -o -selection clipboard"), "one\ntwo");
    // A selection made with the keys is the primary selection.
    rig.KeyDown(WXK_HOME, 0);
    rig.KeyDown(WXK_DOWN, KEYMOD_SHIFT);
    EXPECT_EQ(RunServed("/usr/bin/xclip -o -selection primary"), "two\n");
    // Text another program put on the clipboard pastes as lines.
    RunServed("/usr/bin/xclip -i -selection clipboard", "x\ny\r\nz");
    // xclip takes the clipboard in a child of its own after the program returns: wait for it.
    for (int i = 0; i < 100 && RunServed("/usr/bin/xclip -o -selection clipboard") != "x\ny\r\nz"; ++i)
        wxMilliSleep(20);
    rig.KeyDown(WXK_END, KEYMOD_CTRL);
    rig.KeyDown('V', KEYMOD_CTRL);
    EXPECT_EQ(Text(rig.buffer), "one\ntwo\nthreex\ny\nz");
    WxTextClipboard().SetText("done");  // xclip gives up the clipboard and ends
}

std::vector<std::string> Lines(const CCrystalTextBuffer& buffer) {
    std::vector<std::string> lines;
    for (int l = 0; l < buffer.QueryLineCount(); ++l) lines.emplace_back(buffer.QueryLine(l));
    return lines;
}

// What another program puts on the clipboard pastes as the toolkit's own text route gives it, with
// its line ends made as before, whichever way the window reads it (UTF-8 read in place, or the
// toolkit's conversions for bytes that are not UTF-8): read both ways and compared, then pasted
// with Ctrl+V into the middle of a line (a text over 256 KiB of many lines goes in as one run of
// lines cut from it in place) and compared with the line-by-line insert of the old conversion;
// the paste is one undo step, and undo and redo give back each text exactly. The middle button's
// paste of the primary selection gives the same.
TEST(EditViewWindow, PasteFromAnotherProgramMatchesTheToolkitsTextRoute) {
    if (!HaveTool("/usr/bin/xclip")) ORV_SKIP_MISSING() << "xclip missing";
    std::string longText;
    for (int i = 0; i < 6000; ++i) {
        longText += "line " + std::to_string(i) + " of a long paste, \xc3\xa4 and some more words";
        longText += i % 7 == 3 ? "\r\n" : i == 4321 ? "\r" : "\n";
    }
    longText += "no end";
    ASSERT_GT(longText.size(), size_t(256) << 10);
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"LF", "a\nb\nc"},
        {"CR LF and a last line end", "a\r\nb\r\n"},
        {"lone CR, CR CR, CR CR LF", "a\rb\r\rc\r\r\nd\n\re"},
        {"UTF-8", "\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe \xf0\x9f\x98\x80\n\xc3\xbc"},
        {"Latin-1 bytes", "caf\xe9\nna\xefve"},
        {"a cut sequence at the end", "ok\n\xe2\x82"},
        {"a surrogate's bytes", "x\xed\xa0\x80y"},
        {"a NUL byte", std::string("ab\0cd\nef", 8)},
        {"only a line end", "\n"},
        {"empty", ""},
        {"long, many lines", longText},
    };
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ours first, so that the change of owner is seen.
        HoldInXclip("clipboard", row.text);
        gchar* toolkit = gtk_clipboard_wait_for_text(clipboard);
        std::string ours;
        const bool got = WxTextClipboard().GetText(ours);
        ASSERT_EQ(got, toolkit != nullptr);
        const std::string theirs = toolkit ? toolkit : "";
        g_free(toolkit);
        EXPECT_EQ(ours, theirs);

        WindowRig rig("one\ntwo");
        CCrystalTextBuffer reference;
        FillBuffer(reference, "one\ntwo");
        const std::vector<std::string> before = Lines(reference);
        int el = 0, ec = 0;
        const std::string crlf = rig.View().ClipboardTextToBuffer(theirs);
        if (!crlf.empty()) reference.RawInsertText(nullptr, 0, 1, crlf, el, ec);
        rig.View().MoveCaretTo({1, 0});
        const int records = rig.buffer.QueryUndoRecordCount();
        rig.KeyDown('V', KEYMOD_CTRL);
        ASSERT_EQ(Lines(rig.buffer), Lines(reference));
        if (crlf.empty()) continue;
        EXPECT_EQ(rig.buffer.QueryUndoRecordCount(), records + 1);
        rig.KeyDown('Z', KEYMOD_CTRL);
        EXPECT_EQ(Lines(rig.buffer), before);
        rig.KeyDown('Y', KEYMOD_CTRL);
        EXPECT_EQ(Lines(rig.buffer), Lines(reference));

        // The middle button pastes the primary selection the same way.
        rig.KeyDown('Z', KEYMOD_CTRL);
        HoldInXclip("primary", row.text);
        const int y = rig.View().QueryRowHeight() / 2;
        int x = 0;
        while (x < 400 && rig.View().ClientPointToText(x + rig.View().QueryCharWidth() / 2, y) != TextPos{1, 0}) ++x;
        wxMouseEvent middle(wxEVT_MIDDLE_DOWN);
        middle.m_x = x;
        middle.m_y = y;
        middle.SetEventObject(rig.window);
        rig.window->HandleMouse(middle);
        EXPECT_EQ(Lines(rig.buffer), Lines(reference));
    }
    WxTextClipboard().SetText("done");  // xclip gives up the clipboard and ends
    WxTextClipboard(true).SetText("done");
}

// A long text that another program sends in pieces: while the paste waits for it, the windows'
// idle-time updates ask whether the clipboard holds text (the Paste button's state), and are told
// it does without a question to the other program, which answers only after its last piece: the
// two waited for each other until the toolkit gave up after 30 seconds, and the Paste button was
// told there was no text.
TEST(EditViewWindow, TheIdleTimePasteStateDuringALongPasteAsksNothing) {
    if (!HaveTool("/usr/bin/xclip")) ORV_SKIP_MISSING() << "xclip missing";
    std::string text;
    for (int i = 0; text.size() < (size_t(4) << 20); ++i) text += "line " + std::to_string(i) + " of a long paste\n";
    HoldInXclip("clipboard", text);

    WindowRig rig("one");
    // Asked the way the windows' idle-time updates ask, from inside the paste's wait. A source of
    // high priority runs there at once: the toolkit's own idle time may wait until the transfer
    // ends when the other program always has the next piece ready.
    struct Asking {
        std::vector<bool> answers;
        bool reading = false;
    } asking;
    const guint source = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer user) -> gboolean {
            auto* a = static_cast<Asking*>(user);
            if (!a->reading) return G_SOURCE_CONTINUE;
            a->answers.push_back(WxTextClipboard().HasText());
            return a->answers.size() < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        &asking, nullptr);
    std::string got;
    asking.reading = true;
    const bool read = WxTextClipboard().GetText(got);
    asking.reading = false;
    if (asking.answers.size() < 3) g_source_remove(source);
    const std::vector<bool>& answers = asking.answers;
    EXPECT_TRUE(read);
    EXPECT_TRUE(got == text) << "read " << got.size() << " bytes of " << text.size();
    ASSERT_FALSE(answers.empty()) << "no idle-time update ran during the read";
    EXPECT_EQ(std::count(answers.begin(), answers.end(), false), 0) << "of " << answers.size();
    WxTextClipboard().SetText("done");  // xclip gives up the clipboard and ends
}

// Prints onto a PDF surface of A4 pages (points) and reads it back with poppler.
TEST(EditViewWindow, PrintedPagesCarryEveryLineAndTheirNumbers) {
    if (!HaveTool("/usr/bin/pdfinfo") || !HaveTool("/usr/bin/pdftotext")) ORV_SKIP_MISSING() << "poppler-utils missing";
    ScratchDir dir;
    std::string text;
    for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + (i == 70 ? std::string(400, 'w') : "") + "\n";
    text += "last";
    WindowRig rig(text);
    std::string pdf = (dir / "pages.pdf").string();
    PrintPageSetup setup;
    EditViewPages pages(rig.View(), setup);
    {
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595, 842);
        cairo_t* cr = cairo_create(surface);
        wxGraphicsContext* gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
        wxGCDC dc(gc);
        pages.LayOut(dc, wxRect(0, 0, 595, 842), 72, 96);
        for (int p = 1; p <= pages.PageCount(); ++p) {
            pages.DrawPage(dc, p);
            gc->Flush();
            cairo_show_page(cr);
        }
        dc.SetGraphicsContext(nullptr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    int count = pages.PageCount();
    ASSERT_GE(count, 2);
    // The view's 14 pixels at 96 dots per inch are 10.5 points; the print font is half of that.
    EXPECT_NEAR(pages.Font().GetFractionalPointSize(), 5.25, 0.01);
    std::string info = RunServed("/usr/bin/pdfinfo " + pdf);
    EXPECT_NE(info.find("Pages:           " + std::to_string(count) + "\n"), std::string::npos) << info;
    std::string all = RunServed("/usr/bin/pdftotext -layout " + pdf + " -");
    // Line 70 breaks after its space: "line" ends a row, "70www..." starts the next.
    for (int i = 1; i <= 150; ++i)
        EXPECT_NE(all.find(i == 70 ? "70www" : "line " + std::to_string(i)), std::string::npos) << i;
    EXPECT_NE(all.find("last"), std::string::npos);
    for (int p = 1; p <= count; ++p)
        EXPECT_NE(all.find("Page " + std::to_string(p) + "/" + std::to_string(count)), std::string::npos) << p;
    // The long line was broken into rows, every piece of it printed.
    size_t ws = 0;
    for (char c : all) ws += c == 'w';
    EXPECT_EQ(ws, 400u);
}

// Page Setup is reached through the stock menu item; what is chosen in the desktop's dialog is kept
// in the settings in hundredths of a millimetre.
TEST(EditViewWindow, PageSetupDialogKeepsWhatWasChosen) {
    plat::Profile profile;
    RegistryRoot root(profile);
    const char* key = "Software\\Kestrane\\Orvella\\9\\syntax preview";
    WindowRig rig("text");
    rig.window->SetPrintSettings(root.Key(), key);
    // The dialog runs modally: a timer finds it, fills it in as a user would when `fill`, and
    // presses OK.
    auto runDialog = [&](bool fill) {
        bool answered = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<wxGenericPageSetupDialog*>(w);
                if (!dialog || !dialog->IsModal() || answered) continue;
                if (fill) {
                    dialog->m_marginLeftText->SetValue("25");
                    dialog->m_marginRightText->SetValue("15");
                    dialog->m_marginTopText->SetValue("12");
                    dialog->m_marginBottomText->SetValue("30");
                    for (unsigned i = 0; i < dialog->m_paperTypeChoice->GetCount(); ++i)
                        if (dialog->m_paperTypeChoice->GetString(i).StartsWith("A5 sheet"))
                            dialog->m_paperTypeChoice->SetSelection(int(i));
                }
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(dialog);
                dialog->ProcessWindowEvent(ok);
                answered = true;
            }
        });
        timer.Start(100);
        wxCommandEvent menu(wxEVT_MENU, wxID_PAGE_SETUP);
        rig.window->ProcessWindowEvent(menu);  // returns when the dialog is closed
        timer.Stop();
        return answered;
    };
    // A5 and new margins are kept; opened again and closed with OK, nothing changes.
    for (bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "filled in" : "opened again");
        ASSERT_TRUE(runDialog(fill));
        PrintPageSetup back = LoadPrintPageSetup(root.Key(), key);
        EXPECT_EQ(back.left, 2500);
        EXPECT_EQ(back.right, 1500);
        EXPECT_EQ(back.top, 1200);
        EXPECT_EQ(back.bottom, 3000);
        EXPECT_EQ(back.paperWidth, 14800);
        EXPECT_EQ(back.paperHeight, 21000);
    }
}

}  // namespace
}  // namespace orv::test
