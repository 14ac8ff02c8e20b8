// Fakes for the source view model: a window that records what it is asked to do, a clipboard
// in memory, and buffers made from text with "\n" between lines.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "texteditor/TextBuffer.h"
#include "texteditor/view/CrystalTextView.h"
#include "texteditor/view/TextViewKeys.h"

namespace orv::test {

class RecordingOwner : public TextViewOwner {
public:
    int rowHeight = 10, charWidth = 10;
    std::vector<ClientRect> invalidated;
    std::vector<ClientRect> scrolledAreas;
    int scrolledDx = 0, scrolledDy = 0;
    bool caretShown = false;
    int caretX = 0, caretY = 0;
    ScrollBarState vbar, hbar;
    std::vector<int> posted;
    int measureCalls = 0;
    TextFontSpec lastMeasured;
    bool idleMeasuring = false;  // the view may leave a long text's widths to MeasureWidthsWhenIdle
    // A long command's questions: how many were asked, and the answer (false: Stop).
    int longCommandAsks = 0, longCommandEnds = 0;
    bool longCommandGoesOn = true;
    bool ContinueLongCommand(int, int) override {
        ++longCommandAsks;
        return longCommandGoesOn;
    }
    void EndLongCommand() override { ++longCommandEnds; }
    int caretHeight = 0;

    void InvalidateRect(const ClientRect& r) override { invalidated.push_back(r); }
    void ScrollWindowBy(int dx, int dy, const ClientRect& area) override {
        scrolledDx += dx;
        scrolledDy += dy;
        scrolledAreas.push_back(area);
    }
    void PlaceCaret(int x, int y, int, int height) override {
        caretShown = true;
        caretX = x;
        caretY = y;
        caretHeight = height;
    }
    void HideCaret() override { caretShown = false; }
    void SetScrollBar(bool vertical, const ScrollBarState& s) override {
        ScrollBarState& bar = vertical ? vbar : hbar;
        if (s.positionOnly)
            bar.pos = s.pos;
        else
            bar = s;
    }
    void MeasureCharCell(const TextFontSpec& font, int& h, int& w) override {
        ++measureCalls;
        lastMeasured = font;
        h = rowHeight;
        w = charWidth;
    }
    void PostViewCommand(int id) override { posted.push_back(id); }
    bool MeasuresWhenIdle() const override { return idleMeasuring; }
    void ClearRecords() {
        invalidated.clear();
        scrolledAreas.clear();
        scrolledDx = scrolledDy = 0;
        posted.clear();
    }
    // The rows [first, last) covered by the invalidated areas (-1, -1 when none).
    std::pair<int, int> InvalidatedRows() const {
        if (invalidated.empty()) return {-1, -1};
        int top = invalidated[0].top, bottom = invalidated[0].bottom;
        for (const ClientRect& r : invalidated) {
            top = std::min(top, r.top);
            bottom = std::max(bottom, r.bottom);
        }
        return {top / rowHeight, (bottom + rowHeight - 1) / rowHeight};
    }
};

class MemoryClipboard : public TextClipboard {
public:
    bool has = false;
    std::string text;
    int sets = 0;
    bool HasText() const override { return has; }
    bool SetText(const std::string& t) override {
        ++sets;
        text = t;
        has = true;
        return true;
    }
    bool GetText(std::string& t) override {
        if (!has) return false;
        t = text;
        return true;
    }
};

// A key by name for scripts: "[Shift+][Ctrl+][Alt+]Name", the name a key below or one printable
// character. -1 for an unknown name.
inline int KeyFromName(const std::string& spec, unsigned& mods) {
    static const std::map<std::string, int> names = {
        {"Left", KEY_LEFT},    {"Right", KEY_RIGHT},    {"Up", KEY_UP},     {"Down", KEY_DOWN},
        {"PgUp", KEY_PAGE_UP}, {"PgDn", KEY_PAGE_DOWN}, {"Home", KEY_HOME}, {"End", KEY_END},
        {"Esc", KEY_ESCAPE},   {"Insert", KEY_INSERT},  {"Tab", KEY_TAB},   {"Back", KEY_BACKSPACE},
        {"Del", KEY_DELETE},   {"Space", KEY_SPACE},
    };
    mods = 0;
    std::string rest = spec;
    for (;;) {
        size_t plus = rest.find('+');
        if (plus == std::string::npos || plus == rest.size() - 1) break;
        std::string mod = rest.substr(0, plus);
        if (mod == "Shift") mods |= KEYMOD_SHIFT;
        if (mod == "Ctrl") mods |= KEYMOD_CTRL;
        if (mod == "Alt") mods |= KEYMOD_ALT;
        rest = rest.substr(plus + 1);
    }
    auto it = names.find(rest);
    if (it != names.end()) return it->second;
    return rest.size() == 1 ? rest[0] : -1;
}

// `text` with "\n" between lines becomes the buffer's lines.
inline void FillBuffer(CCrystalTextBuffer& buffer, std::string_view text) {
    buffer.StartEmpty(LINE_END_CRLF);
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    int el = 0, ec = 0;
    if (!crlf.empty()) buffer.RawInsertText(nullptr, 0, 0, crlf, el, ec);
}

// A view over its own buffer, sized in cells of the recording owner (10 x 10 pixels; the
// margin is 20 pixels, so a width of 20 + 10 * columns shows that many columns).
struct ViewRig {
    CCrystalTextBuffer buffer;
    RecordingOwner owner;
    MemoryClipboard clipboard;
    CCrystalTextView view{&owner, &clipboard};

    explicit ViewRig(std::string_view text, int columns = 40, int rows = 10) {
        FillBuffer(buffer, text);
        view.ConnectBuffer(&buffer);
        view.OnSize(20 + 10 * columns, 10 * rows);
        view.OnSetFocus();
    }
    ~ViewRig() { view.DisconnectBuffer(); }
};

}  // namespace orv::test
