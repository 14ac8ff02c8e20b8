// The line scan that every parse function shares (internal to the parsers).
//
// The scan walks positions 0..length. A "redefinition" emits a block whose colour follows the
// state; after an operator character it stays pending one step behind, so each non-word character
// after a state change or a word gets its own operator block and the first word character
// restarts normal text. Words are collected and classified when the next non-word character
// comes (only when blocks are wanted).
#pragma once

#include "texteditor/parsers/SyntaxParser.h"

namespace orv::parser {

inline bool IsAsciiSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

struct Scan {
    const char* text;
    int len;
    ParseState state;
    ColorBlockArray* blocks;
    bool redefine = true;
    bool backStep = false;
    bool commentJustOpened = false;
    bool atLineStart = false;
    int wordStart = -1;

    Scan(ParseState s, const char* t, int n, ColorBlockArray* b) : text(t), len(n), state(s), blocks(b) {}

    // The byte at i, or -1 outside the line (every test of a character there fails).
    int C(int i) const { return (i >= 0 && i < len) ? static_cast<unsigned char>(text[i]) : -1; }

    void Emit(int pos, int color) {
        if (!blocks || !blocks->blocks) return;
        if (blocks->count > 0 && pos < blocks->blocks[blocks->count - 1].charPos) return;
        if (blocks->count >= blocks->capacity) return;
        blocks->blocks[blocks->count++] = {pos, color};
    }

    // Word tests: the C-like one takes a "." only between two characters that cannot start a
    // word (3.14, .5); the simple one takes every ".".
    bool CLikeWordAt(int i) const {
        int c = C(i);
        if (IsIdentChar(c)) return true;
        return c == '.' && i > 0 && !IsIdentStartChar(C(i - 1)) && !IsIdentStartChar(C(i + 1));
    }
    bool SimpleWordAt(int i) const {
        int c = C(i);
        return IsIdentChar(c) || c == '.';
    }

    // A quote at i ends a literal unless one backslash stands before it; two backslashes before
    // it do not escape it. Only the two characters before the quote are looked at.
    bool QuoteEscaped(int i) const {
        if (i == 0) return false;
        if (C(i - 1) != '\\') return false;
        if (i >= 2 && C(i - 2) == '\\') return false;
        return true;
    }

    // Inside a literal only its end counts: true when position i belongs to one. With
    // `anyQuoteEnds` a single-quoted literal ends at any quote not directly after a backslash.
    bool StepInLiteral(int i, bool anyQuoteEnds = false) {
        const int c = C(i);
        if (state & PS_STRING) {
            if (c == '"' && !QuoteEscaped(i)) {
                state &= ~ParseState(PS_STRING);
                redefine = true;
            }
            return true;
        }
        if (state & PS_CHAR) {
            bool closes = c == '\'' && (anyQuoteEnds ? (i == 0 || C(i - 1) != '\\') : !QuoteEscaped(i));
            if (closes) {
                state &= ~ParseState(PS_CHAR);
                redefine = true;
            }
            return true;
        }
        return false;
    }

    // The redefinition step. `scriptColor` is the colour inside a script block (-1: none).
    template <class WordTest>
    void Redefine(int i, WordTest isWord, ParseState scriptBits = 0, int scriptColor = -1) {
        int p = backStep ? i - 1 : i;
        int color;
        if (state & (PS_LINE_COMMENT | PS_BLOCK_COMMENT))
            color = SCI_COMMENT;
        else if (state & (PS_STRING | PS_CHAR))
            color = SCI_STRING;
        else if (state & PS_DIRECTIVE)
            color = SCI_PREPROCESSOR;
        else if (scriptColor >= 0 && (state & scriptBits))
            color = scriptColor;
        else if (isWord(p))
            color = SCI_NORMALTEXT;
        else {
            Emit(p, SCI_OPERATOR);
            redefine = true;
            backStep = true;
            return;
        }
        Emit(p, color);
        redefine = false;
        backStep = false;
    }

    // The function-name test: the first non-blank character from `end` on is "(".
    bool FollowedByParen(int end) const {
        int i = end;
        while (i < len && IsAsciiSpace(C(i))) ++i;
        return C(i) == '(';
    }
    int FirstNonBlankFrom(int end) const {
        int i = end;
        while (i < len && IsAsciiSpace(C(i))) ++i;
        return C(i);
    }
    int LastNonBlankBefore(int start) const {
        int i = start - 1;
        while (i >= 0 && IsAsciiSpace(C(i))) --i;
        return C(i);
    }

    void CloseWord() {
        redefine = true;
        backStep = true;
        wordStart = -1;
    }
};

}  // namespace orv::parser
