/*
 * Guards the template text on two paths. Typed characters are accepted or refused one at a time,
 * while pasted text is repaired: it is sanitized as UTF-8, decoded to code points, spliced over
 * the selection and then stripped of extra stars. Sanitizing comes before decoding, so the decoder
 * gets only valid sequences from a paste. Both paths share one list of refused characters.
 */
#include "ui/core/TemplateText.h"

#include <algorithm>

namespace orv::ui {

bool IsRefusedTemplateChar(char32_t ch) {
    switch (ch) {
    case U'"':
    case U'/':
    case U':':
    case U';':
    case U'<':
    case U'>':
    case U'|': return true;
    default: return false;
    }
}

bool FilterTemplateChar(std::u32string_view text, size_t selStart, size_t selEnd, char32_t ch) {
    if (IsRefusedTemplateChar(ch)) return false;
    if (ch != U'*') return true;
    if (selStart > selEnd) std::swap(selStart, selEnd);
    // A star inside the selection is about to be replaced, so it does not count: in "a*b" a typed
    // star is accepted over selection 1..2 but refused over 0..1.
    for (size_t p = 0; p < text.size(); ++p)
        if (text[p] == U'*' && (p < selStart || p >= selEnd)) return false;
    return true;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t n;
    char32_t cp;
    if (c < 0x80) return 1;
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only values past
    // 10FFFF.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text must be rejected before its continuation bytes are
    // read.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms such as E0 80 80 and UTF-16 surrogates pass the bit pattern checks and are
    // caught only by value.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            out.push_back(U'$');
            ++i;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

}  // namespace

std::string SanitizeTemplatePaste(std::string_view pasted) {
    std::string out;
    out.reserve(pasted.size());
    for (size_t i = 0; i < pasted.size();) {
        auto c = static_cast<unsigned char>(pasted[i]);
        if (c < 0x80) {
            out.push_back(c < 0x20 || c == 0x7F || IsRefusedTemplateChar(c) ? '$' : static_cast<char>(c));
            ++i;
            continue;
        }
        size_t n = Utf8SequenceLength(pasted, i);
        if (n == 0) {
            out.push_back('$');
            // Only one byte is skipped, so a good character right after a broken lead byte
            // survives: E2 41 becomes "$A".
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(pasted[i + 1]) < 0xA0) {
            out.push_back('$');  // C1 control characters
            i += 2;
        } else {
            out.append(pasted.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool KeepFirstStar(std::u32string& text) {
    size_t first = text.find(U'*');
    if (first == std::u32string::npos) return false;
    // remove only moves the kept characters forward and returns their new end; the erase below
    // cuts off the leftovers.
    auto tail = std::remove(text.begin() + static_cast<std::ptrdiff_t>(first) + 1, text.end(), U'*');
    bool removed = tail != text.end();
    text.erase(tail, text.end());
    return removed;
}

TemplatePaste PasteIntoTemplate(std::u32string_view text, size_t selStart, size_t selEnd, std::string_view pasted) {
    if (selStart > selEnd) std::swap(selStart, selEnd);
    // The end is clamped first and then bounds the start, so neither substr call can begin past
    // the text and throw.
    selEnd = std::min(selEnd, text.size());
    selStart = std::min(selStart, selEnd);
    std::u32string insert = DecodeUtf8(SanitizeTemplatePaste(pasted));
    TemplatePaste r;
    r.text.append(text.substr(0, selStart)).append(insert);
    // Stars before the caret that go away move it left.
    std::u32string head = r.text;
    // The head is a prefix of the final text, so it loses the same stars. Pasting "x*y" at
    // position 2 of "a*b" gives the head "a*x*y", trimmed to "a*xy": the caret is 4 and the text
    // "a*xyb".
    KeepFirstStar(head);
    r.caret = head.size();
    r.text.append(text.substr(selEnd));
    KeepFirstStar(r.text);
    return r;
}

}  // namespace orv::ui
