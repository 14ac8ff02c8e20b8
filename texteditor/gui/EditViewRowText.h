// Text of an edit view painted one screen row at a time: each row is one shaped text layout with
// colour and weight attributes, every character placed in its own cells, and the layouts are
// kept between paints so an unchanged row is drawn again without shaping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxFont;

namespace orv {

// UTF-8 as the view shows it: control characters as their pictures (U+2400-U+2421), a byte that
// is no character as U+FFFD; a single-byte buffer's text converted from its code page.
void AppendDisplayUtf8(std::string& out, const std::string& text, bool singleByte);

class EditRowText {
public:
    // A run of the row's text: bytes [start, end) in one colour (0x00BBGGRR) and weight.
    struct Span {
        int start = 0, end = 0;
        uint32_t colour = 0;
        bool bold = false;
        bool operator==(const Span&) const = default;
    };

    EditRowText();
    ~EditRowText();
    EditRowText(const EditRowText&) = delete;
    EditRowText& operator=(const EditRowText&) = delete;

    // Starts a paint on a cairo context with the faces of plain and bold text and the cell width.
    void Begin(void* cairoContext, const wxFont& plain, const wxFont& bold, int charWidth);
    // Draws the display text of the screen row `rowInLine` of `line` from (x, y), each character
    // in its cells (two for wide ones), nothing outside the clip rectangle. False, with nothing
    // drawn, for a row that needs glyphs of another face: one line of text would set all its
    // letters on that face's baseline, so such a row is drawn run by run instead.
    bool DrawRow(int line, int rowInLine, const std::string& text, const std::vector<Span>& spans, int x, int y,
                 int clipLeft, int clipTop, int clipRight, int clipBottom);
    // Fills [left, right) x [top, bottom) with a colour (0x00BBGGRR).
    void Fill(int left, int top, int right, int bottom, uint32_t colour);
    // Ends the paint; rows not drawn lately are dropped.
    void End();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace orv
