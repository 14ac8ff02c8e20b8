// What the editor benchmarks share: the system's C headers as one text, and a window for a
// view that draws nowhere.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "texteditor/view/TextViewTypes.h"

namespace orv::bench {

// The headers of /usr/include, one after another, until the text is longer than `atLeast`.
inline std::string SystemHeadersText(size_t atLeast) {
    std::string text;
    for (auto& e : std::filesystem::directory_iterator("/usr/include")) {
        if (e.path().extension() != ".h" || !e.is_regular_file()) continue;
        FILE* f = std::fopen(e.path().c_str(), "rb");
        if (!f) continue;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        if (text.size() > atLeast) break;
    }
    return text;
}

// A window of 8 x 16 pixel cells that draws nothing; `idle`: it works when idle, as the
// program's edit window does.
class NullViewOwner : public TextViewOwner {
public:
    explicit NullViewOwner(bool idle = false) : m_idle(idle) {}
    void InvalidateRect(const ClientRect&) override {}
    void ScrollWindowBy(int, int, const ClientRect&) override {}
    void PlaceCaret(int, int, int, int) override {}
    void HideCaret() override {}
    void SetScrollBar(bool, const ScrollBarState&) override {}
    void MeasureCharCell(const TextFontSpec&, int& h, int& w) override {
        h = 16;
        w = 8;
    }
    bool MeasuresWhenIdle() const override { return m_idle; }

private:
    bool m_idle;
};

}  // namespace orv::bench
