// The markup parsers: HTML, ASP (HTML with VBScript blocks), PHP (HTML with PHP blocks) and
// Sgml/XML. Inside a tag PS_DIRECTIVE is set; "&" opens an entity until ";"; "<?" and "<%" open
// script blocks (not in Sgml/XML). A word that matches no list stays open and is tested again,
// whole, at the next non-word character, which is how "HTTP-EQUIV" is one attribute.
//
// The state transitions are the same whether blocks are wanted or not: without an array only
// the blocks and the list look-ups are skipped. So the state after a line never depends on
// whether the line was drawn, and a cache of per-line states stays right.
#include "texteditor/parsers/KeywordTables.h"
#include "texteditor/parsers/ParserScan.h"

namespace orv {

namespace {

using parser::Scan;

enum class Markup { Html, Asp, Php, Sgml };

const WordTable& HtmlTags() {
    static const WordTable t(keywords::HtmlTags, true);
    return t;
}
const WordTable& HtmlAttributes() {
    static const WordTable t(keywords::HtmlAttributes, true);
    return t;
}
const WordTable& HtmlEntities() {
    static const WordTable t(keywords::HtmlEntities, true);
    return t;
}
const WordTable& BasicKeywords() {
    static const WordTable t(keywords::BasicKeywords, true);
    return t;
}
const WordTable& PhpKeywords() {
    static const WordTable t(keywords::PhpKeywords, true);
    return t;
}
const WordTable& PhpWordOperators() {
    static const WordTable t(keywords::PhpWordOperators, true);
    return t;
}
const WordTable& PhpConstants() {
    static const WordTable t(keywords::PhpConstants, true);
    return t;
}
const WordTable& SgmlTags() {
    static const WordTable t(keywords::SgmlTags, true);
    return t;
}
const WordTable& SgmlAttributes() {
    static const WordTable t(keywords::SgmlAttributes, true);
    return t;
}

struct MarkupRules {
    Markup kind;
    ParseState scriptBit;  // 0 for Sgml/XML
    int scriptColor;       // redefinition colour inside a script
    ParseState shortMask;  // result of a line of 0 or 1 characters
    ParseState resultMask;
};

// Tests an open word inside a tag; true (and a block) when a list matched.
bool TagWord(Markup kind, Scan& s, int start, int end, bool atEnd) {
    const char* w = s.text + start;
    int n = end - start;
    if (kind == Markup::Sgml) {
        if (SgmlTags().Contains(w, n)) return s.Emit(start, SCI_KEYWORD), true;
        if (SgmlAttributes().Contains(w, n)) return s.Emit(start, SCI_USER1), true;
    } else {
        int before = s.C(start - 1);
        if ((before == '<' || before == '/') && HtmlTags().Contains(w, n)) return s.Emit(start, SCI_KEYWORD), true;
        if (HtmlAttributes().Contains(w, n)) return s.Emit(start, SCI_USER1), true;
    }
    if (atEnd && HtmlEntities().Contains(w, n)) return s.Emit(start, SCI_USER2), true;
    if (IsSyntaxNumber(w, n)) return s.Emit(start, SCI_NUMBER), true;
    return false;
}

// Tests an open word inside a script block (ASP and PHP).
bool ScriptWord(Markup kind, Scan& s, int start, int end, bool atEnd, bool variable) {
    const char* w = s.text + start;
    int n = end - start;
    if (kind == Markup::Asp) {
        if (BasicKeywords().Contains(w, n)) return s.Emit(start, SCI_KEYWORD), true;
        if (IsSyntaxNumber(w, n)) return s.Emit(start, SCI_NUMBER), true;
        if (!atEnd && s.FollowedByParen(end)) return s.Emit(start, SCI_FUNCNAME), true;
        return false;
    }
    if (variable && !atEnd) s.Emit(start, SCI_USER1);
    if (PhpKeywords().Contains(w, n)) return s.Emit(start, SCI_KEYWORD), true;
    if (PhpWordOperators().Contains(w, n)) return s.Emit(start, SCI_OPERATOR), true;
    if (PhpConstants().Contains(w, n)) return s.Emit(start, SCI_USER2), true;
    if (IsSyntaxNumber(w, n)) return s.Emit(start, SCI_NUMBER), true;
    if (!atEnd && s.FollowedByParen(end)) return s.Emit(start, SCI_FUNCNAME), true;
    return false;
}

bool StartsAt(const Scan& s, int i, const char* what) {
    for (int k = 0; what[k]; ++k)
        if (s.C(i + k) != static_cast<unsigned char>(what[k])) return false;
    return true;
}

ParseState RunMarkupScan(const MarkupRules& R, ParseState state, const char* text, int len, ColorBlockArray* blocks) {
    if (len < 2) return state & R.shortMask;

    const Markup kind = R.kind;
    const bool hasScript = R.scriptBit != 0;
    Scan s(state, text, len, blocks);
    auto isWord = [&](int i) { return s.SimpleWordAt(i); };
    auto inScript = [&] { return hasScript && (s.state & R.scriptBit); };
    auto forget = [&] { s.wordStart = -1; };

    for (int i = 0;; ++i) {
        if (s.redefine) s.Redefine(i, isWord, R.scriptBit, R.scriptColor);
        if (i == len) break;
        if (s.state & PS_LINE_COMMENT) {
            s.Emit(i, SCI_COMMENT);
            break;
        }
        const int c = s.C(i);
        const int prev = s.C(i - 1);
        if (s.StepInLiteral(i)) continue;
        if (s.state & PS_BLOCK_COMMENT) {
            bool closes;
            if (kind == Markup::Php && inScript())
                closes = c == '/' && prev == '*' && (i == 1 || (i > 1 && !s.commentJustOpened));
            else
                closes = i > 1 && c == '>' && prev == '-' && s.C(i - 2) == '-';
            if (closes) {
                s.state &= ~ParseState(PS_BLOCK_COMMENT);
                s.redefine = true;
            }
            s.commentJustOpened = false;
            continue;
        }

        const bool script = inScript();
        if (script) {
            const bool scriptEnd = i > 0 && c == '>' && (prev == '?' || prev == '%');
            if (kind == Markup::Html) {
                // Only the end of the block is seen inside an HTML script block.
                if (scriptEnd) {
                    s.state &= ~R.scriptBit;
                    s.redefine = true;
                }
                continue;
            }
            if (kind == Markup::Asp && c == '\'') {
                s.Emit(i, SCI_COMMENT);
                s.state |= PS_LINE_COMMENT;
                break;
            }
            if (kind == Markup::Php) {
                if (i > 0 && c == '/' && prev == '/') {
                    s.Emit(i - 1, SCI_COMMENT);
                    s.state |= PS_LINE_COMMENT;
                    break;
                }
                if (c == '#') {
                    s.Emit(i, SCI_COMMENT);
                    s.state |= PS_LINE_COMMENT;
                    break;
                }
            }
            if (scriptEnd) {
                s.state &= ~R.scriptBit;
                s.redefine = true;
                continue;
            }
            if (kind == Markup::Php && i > 0 && c == '*' && prev == '/') {
                s.Emit(i - 1, SCI_COMMENT);
                s.state |= PS_BLOCK_COMMENT;
                s.commentJustOpened = true;
                continue;
            }
        }
        s.commentJustOpened = false;

        // Literals.
        const bool inTag = (s.state & PS_DIRECTIVE) != 0;
        const bool singleOk = i == 0 || !IsIdentChar(prev);
        bool doubleOpens = false, singleOpens = false;
        switch (kind) {
        case Markup::Html:
            doubleOpens = inTag;
            singleOpens = inTag && singleOk;
            break;
        case Markup::Asp:
            doubleOpens = inTag || script;
            singleOpens = inTag && !script && singleOk;
            break;
        case Markup::Php:
            doubleOpens = inTag || script;
            singleOpens = (inTag || script) && singleOk;
            break;
        case Markup::Sgml:
            doubleOpens = true;
            singleOpens = singleOk;
            break;
        }
        if (c == '"' && doubleOpens) {
            s.Emit(i, SCI_STRING);
            s.state |= PS_STRING;
            continue;
        }
        if (c == '\'' && singleOpens) {
            s.Emit(i, SCI_STRING);
            s.state |= PS_CHAR;
            continue;
        }

        // "<!--" that ends inside the line opens a comment (and ends a tag).
        if (!script && c == '<' && i < len - 3 && StartsAt(s, i, "<!--")) {
            s.Emit(i, SCI_COMMENT);
            s.state |= PS_BLOCK_COMMENT;
            s.state &= ~ParseState(PS_DIRECTIVE);
            i += 3;
            continue;
        }

        // A word character only opens or extends a word.
        if (isWord(i)) {
            if (blocks && s.wordStart < 0) s.wordStart = i;
            continue;
        }

        // The word that this character ends (only with blocks: look-ups).
        if (blocks && s.wordStart >= 0) {
            const int start = s.wordStart;
            if (script) {
                if (ScriptWord(kind, s, start, i, false, (s.state & PS_VARIABLE) != 0)) s.CloseWord();
            } else if (inTag) {
                if (TagWord(kind, s, start, i, false)) s.CloseWord();
            } else if (s.state & PS_ENTITY) {
                if (HtmlEntities().Contains(text + start, i - start)) {
                    s.Emit(start, SCI_USER2);
                    s.CloseWord();
                }
            } else if (kind == Markup::Sgml) {
                if (IsSyntaxNumber(text + start, i - start)) {
                    s.Emit(start, SCI_NUMBER);
                    s.CloseWord();
                }
            } else {
                s.CloseWord();
            }
        }

        // State changes at the non-word character.
        if (!script && c == '<' && hasScript && i < len - 1 && (s.C(i + 1) == '?' || s.C(i + 1) == '%')) {
            s.Emit(i, kind == Markup::Html ? SCI_FUNCNAME : SCI_NORMALTEXT);
            forget();
            s.state |= R.scriptBit;
        } else if (!script && (c == '<' || (kind == Markup::Sgml && c == '{'))) {
            s.Emit(i + 1, SCI_PREPROCESSOR);
            forget();
            s.state |= PS_DIRECTIVE;
        } else if (inTag && (c == '>' || (kind == Markup::Sgml && c == '}'))) {
            s.redefine = true;
            s.backStep = true;
            forget();
            s.state &= ~ParseState(PS_DIRECTIVE);
        } else if (!script && c == '&') {
            forget();
            s.state |= PS_ENTITY;
        } else if (c == ';' && (s.state & PS_ENTITY)) {
            forget();
            s.state &= ~ParseState(PS_ENTITY);
        } else if (kind == Markup::Php && script && c == '$') {
            forget();
            s.state |= PS_VARIABLE;
        } else if (kind == Markup::Php && (s.state & PS_VARIABLE) && !IsIdentChar(c)) {
            forget();
            s.state &= ~ParseState(PS_VARIABLE);
        }
    }

    // A word still open at the end of the line.
    if (blocks && s.wordStart >= 0) {
        const int start = s.wordStart;
        if (inScript() && kind != Markup::Html)
            ScriptWord(kind, s, start, len, true, false);
        else if (s.state & PS_DIRECTIVE)
            TagWord(kind, s, start, len, true);
    }
    return s.state & R.resultMask;
}

}  // namespace

ParseState ColorizeLineHtml(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static constexpr MarkupRules R{Markup::Html, PS_SCRIPT, SCI_FUNCNAME, 0x44, 0x4E};
    return RunMarkupScan(R, st, t, n, b);
}

ParseState ColorizeLineAsp(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static constexpr MarkupRules R{Markup::Asp, PS_SCRIPT, SCI_NORMALTEXT, 0x44, 0x4E};
    return RunMarkupScan(R, st, t, n, b);
}

ParseState ColorizeLinePhp(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static constexpr MarkupRules R{Markup::Php, PS_PHP_SCRIPT, SCI_NORMALTEXT, 0x84, 0x8E};
    return RunMarkupScan(R, st, t, n, b);
}

ParseState ColorizeLineSgml(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static constexpr MarkupRules R{Markup::Sgml, 0, -1, 0x04, 0x4E};
    return RunMarkupScan(R, st, t, n, b);
}

}  // namespace orv
