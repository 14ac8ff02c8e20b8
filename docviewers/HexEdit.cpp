/*
 * Applies the hex view's editing commands to a piece table and to the caret and selection that go
 * with it. Typing, Backspace, Insert, Clear and Paste check readOnly themselves and answer true
 * only after an edit. The last four leave firstLine alone, so ClampHexState has to bring it back
 * into range when the data got shorter.
 */
#include "docviewers/HexEdit.h"

#include <algorithm>

#include "docviewers/HexByteModel.h"

namespace orv::docviewers {

void ClampHexState(HexViewState& s, uint64_t length, int visibleLines) {
    if (length == 0) {
        s.caret = 0;
        s.firstLine = 0;
        s.ClearSelection();
        return;
    }
    // The caret sits on a byte, so its limit is length - 1. A selection's end is exclusive and may
    // equal length.
    s.caret = std::min(s.caret, length - 1);
    if (s.HasSelection()) {
        s.anchor = std::min<int64_t>(s.anchor, static_cast<int64_t>(length));
        s.end = std::min<int64_t>(s.end, static_cast<int64_t>(length));
    }
    s.firstLine = std::min(s.firstLine, MaxFirstLine(length, visibleLines));
}

bool TypeHexChar(HexPieceTable& data, HexViewState& s, char32_t code, bool readOnly, int visibleLines) {
    if (data.Length() == 0 || code == U'\t') return false;
    // The selection goes even when the character is then refused, as with read-only data or a
    // letter that is no hex digit.
    s.ClearSelection();
    if (readOnly) return false;
    uint8_t b = 0;
    if (s.column == kColChar) {
        if (code > 0xFF) return false;
        b = static_cast<uint8_t>(code);
    } else if (s.column == kColHigh || s.column == kColLow) {
        int v = -1;
        if (code >= U'0' && code <= U'9') v = static_cast<int>(code - U'0');
        if (code >= U'a' && code <= U'f') v = static_cast<int>(code - U'a') + 10;
        if (v < 0) return false;
        const uint8_t old = data.ByteAt(s.caret);
        // Typing "a" over 0x3F gives 0x0F | 0xA0 = 0xAF on the high digit and 0x30 | 0x0A = 0x3A
        // on the low digit.
        b = s.column == kColHigh ? static_cast<uint8_t>((old & 0x0F) | (v << 4))
                                 : static_cast<uint8_t>((old & 0xF0) | v);
    } else {
        return false;
    }
    data.Overwrite(s.caret, &b, 1);
    MoveCaret(s, 1, 0, data.Length(), visibleLines);
    return true;
}

bool BackspaceHex(HexPieceTable& data, HexViewState& s, bool readOnly) {
    if (readOnly || data.Length() == 0 || s.caret == 0) return false;
    s.ClearSelection();
    --s.caret;
    data.Delete(s.caret, s.caret + 1);
    if (data.Length() > 0) s.caret = std::min(s.caret, data.Length() - 1);
    return true;
}

bool InsertZerosAtCaret(HexPieceTable& data, HexViewState& s, bool readOnly) {
    if (readOnly) return false;
    uint64_t count = 1;
    // The selection only supplies the count: with four bytes selected, four zeros go in at the
    // caret and the selected bytes stay.
    if (s.HasSelection() && s.Higher() > s.Lower()) count = s.Higher() - s.Lower();
    s.ClearSelection();
    data.InsertZeros(std::min(s.caret, data.Length()), count);
    return true;
}

bool ClearHexSelection(HexPieceTable& data, HexViewState& s, bool readOnly) {
    if (readOnly || !s.HasSelection()) return false;
    // Both ends are read first because ClearSelection discards them.
    const uint64_t lo = s.Lower(), hi = s.Higher();
    s.ClearSelection();
    if (hi <= lo) return false;
    data.Delete(lo, hi);
    s.caret = data.Length() > 0 ? std::min(lo, data.Length() - 1) : 0;
    return true;
}

bool PasteHexBytes(HexPieceTable& data, HexViewState& s, const std::vector<uint8_t>& bytes, bool readOnly) {
    if (readOnly || bytes.empty()) return false;
    const uint64_t oldCaret = s.caret;
    if (s.HasSelection()) {
        const uint64_t lo = s.Lower(), hi = s.Higher();
        s.ClearSelection();
        data.Delete(lo, hi);
        data.Insert(lo, bytes.data(), bytes.size());
    } else {
        uint64_t at = s.caret + (s.column == kColLow ? 1 : 0);
        data.Insert(std::min(at, data.Length()), bytes.data(), bytes.size());
    }
    // The pasted bytes are not empty, so the length is at least 1 and the subtraction cannot wrap.
    s.caret = std::min(oldCaret, data.Length() - 1);
    return true;
}

void SelectAllHex(HexViewState& s, uint64_t length) {
    s.anchor = 0;
    s.end = static_cast<int64_t>(length);
}

HexCopy CopyHexSelection(const HexPieceTable& data, const HexViewState& s) {
    HexCopy c;
    if (!s.HasSelection() || data.Length() == 0) return c;
    const uint64_t lo = std::min(s.Lower(), data.Length());
    const uint64_t hi = std::min(s.Higher(), data.Length());
    if (hi <= lo) return c;
    // The size is checked before the buffer is allocated, so a huge selection costs no memory.
    if (hi - lo > kMaxClipboardBytes) {
        c.tooLarge = true;
        return c;
    }
    c.data.resize(static_cast<size_t>(hi - lo));
    data.GetBytes(lo, c.data.data(), c.data.size());
    c.text = ClipboardText(c.data.data(), c.data.size(), s.column);
    c.ok = true;
    return c;
}

}  // namespace orv::docviewers
