// What the hex view's typing, Backspace, Insert, Clear, Cut and Paste do to the bytes and to the
// caret and selection. With read-only set nothing changes the data (Copy still copies).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docviewers/HexLayout.h"

namespace orv::docviewers {

class HexPieceTable;

// Typed character `code`: in the character column the byte becomes the code (codes above U+00FF
// are refused); in the hex column only "0"-"9" and "a"-"f" set the caret's digit. The caret then
// moves on. True when the data changed.
bool TypeHexChar(HexPieceTable& data, HexViewState& s, char32_t code, bool readOnly, int visibleLines);
// Backspace: the byte before the caret goes and the caret moves onto its place.
bool BackspaceHex(HexPieceTable& data, HexViewState& s, bool readOnly);
// Insert: zeros at the caret, as many as the selection holds, else one; the selection is cleared.
bool InsertZerosAtCaret(HexPieceTable& data, HexViewState& s, bool readOnly);
// Clear: the selected bytes go; the caret goes to where they were.
bool ClearHexSelection(HexPieceTable& data, HexViewState& s, bool readOnly);
// Paste: the bytes go in at the caret (after its byte on a low digit), or in place of the
// selection; the caret keeps its offset.
bool PasteHexBytes(HexPieceTable& data, HexViewState& s, const std::vector<uint8_t>& bytes, bool readOnly);
void SelectAllHex(HexViewState& s, uint64_t length);
// Keeps caret and selection inside data of `length` bytes (after edits and reloads).
void ClampHexState(HexViewState& s, uint64_t length, int visibleLines);

struct HexCopy {
    bool ok = false;
    bool tooLarge = false;      // over kMaxClipboardBytes: nothing copied
    std::vector<uint8_t> data;  // the "BinaryData" bytes
    std::string text;           // the text rendering
};
HexCopy CopyHexSelection(const HexPieceTable& data, const HexViewState& s);

}  // namespace orv::docviewers
