// The C parser and the other programming-language parsers. They share one scan (ParserScan.h)
// and differ in their comments, their literals, their word test, whether a trailing backslash
// carries the state to the next line, and how words are classified. Each language is a row of
// options below; RunLanguageScan is the scan.
#include "texteditor/parsers/KeywordTables.h"
#include "texteditor/parsers/ParserScan.h"

namespace orv {

namespace {

using parser::IsAsciiSpace;
using parser::LowerAscii;
using parser::Scan;

// Colours source text one line at a time and returns the parse state the next line has to start
// from. Each ColorizeLine function builds its Language row on first use, keeps it as a static
// const and hands it with the line to RunLanguageScan. The scan walks the characters, tracks
// comments, literals and preprocessor lines in state bits, and passes finished words to
// ClassifyWord, which looks them up in the row's tables. Lines must be fed in order, because an
// open block comment, or in some languages a trailing backslash, carries state over.
enum class BlockComment { None, Slash, Paren, Lisp };
// Decides when a word that is in no list and is not a number gets the function-name colour.
enum class NameRule { Never, FollowedByParen, Dcl, Lisp, TexDollar };

// A null table marks the end of a row's lists. The pointer is not owned: it refers to a
// function-local static table, which lives until the program ends.
struct ListColor {
    const WordTable* table;
    int color;
};

// Every option defaults to off, so a row sets just what its language needs. A new field needs a
// default that leaves the existing rows unchanged.
struct Language {
    BlockComment block = BlockComment::None;
    bool slashLineComment = false;  // "//"
    int markLineComment = 0;        // a character that starts a comment anywhere: '#', '!', '%'
    bool fortranColumnC = false;    // "C" or "c" at position 0 starts a comment line
    bool lispLineComment = false;   // ";" followed by anything but "|"
    bool hashDirective = false;     // "#" first on a line opens a preprocessor line
    bool batch = false;             // ":" labels and REM at the start of a line
    bool basicRem = false;          // REM anywhere before a non-word character
    bool rcCharRule = false;        // a single-quoted literal ends at any quote not after a backslash
    // Selects SimpleWordAt instead of CLikeWordAt as the test for word characters.
    bool simpleWord = false;
    // When set, a line whose last character is a backslash returns its whole state, so an open
    // literal, line comment or preprocessor line goes on. Otherwise just the block comment bit
    // survives the line.
    bool continuation = false;
    // Tried in index order. Lookup stops at the first null table, so these must be filled from
    // index 0 without gaps.
    ListColor lists[3] = {};
    bool batchExternal = false;  // the USER1 list also matches with ".com" or ".exe" appended
    NameRule names = NameRule::Never;
    // A lists[0] word that starts with "defun" switches off, for the rest of the line, the rule
    // that a word after "(" is a name.
    bool lispDefunLine = false;
};

// Tries the whole word first, then the word without its ending. For "format.com" n is 10, w[6] is
// the dot, and the second lookup uses the 6 characters "format". Requiring n > 4 leaves at least
// one character before the dot, so ".com" alone is not stripped to an empty word.
bool MatchesWithSuffix(const WordTable& t, const char* w, int n) {
    if (t.Contains(w, n)) return true;
    if (n > 4 && w[n - 4] == '.') {
        char s1 = static_cast<char>(LowerAscii(static_cast<unsigned char>(w[n - 3])));
        char s2 = static_cast<char>(LowerAscii(static_cast<unsigned char>(w[n - 2])));
        char s3 = static_cast<char>(LowerAscii(static_cast<unsigned char>(w[n - 1])));
        bool com = s1 == 'c' && s2 == 'o' && s3 == 'm';
        bool exe = s1 == 'e' && s2 == 'x' && s3 == 'e';
        if ((com || exe) && t.Contains(w, n - 4)) return true;
    }
    return false;
}

// Classifies the word [start, end) and emits its colour at start.
void ClassifyWord(const Language& L, Scan& s, int start, int end, bool& defunSeen) {
    const char* w = s.text + start;
    int n = end - start;
    // The first list that holds the word wins, and lists come before numbers and names. A listed
    // word followed by "(" therefore keeps its list colour instead of becoming a function name.
    for (int k = 0; k < 3; ++k) {
        const ListColor& lc = L.lists[k];
        if (!lc.table) break;
        bool hit = (k == 1 && L.batchExternal) ? MatchesWithSuffix(*lc.table, w, n) : lc.table->Contains(w, n);
        if (hit) {
            s.Emit(start, lc.color);
            // The flag is shared by all words of one line, so the words after this one see it. It
            // is local to the scan and starts false again on the next line.
            if (k == 0 && L.lispDefunLine && n >= 5 && LowerAscii(w[0]) == 'd' && LowerAscii(w[1]) == 'e' &&
                LowerAscii(w[2]) == 'f' && LowerAscii(w[3]) == 'u' && LowerAscii(w[4]) == 'n')
                defunSeen = true;
            return;
        }
    }
    if (IsSyntaxNumber(w, n)) {
        s.Emit(start, SCI_NUMBER);
        return;
    }
    bool name = false;
    switch (L.names) {
    case NameRule::Never: break;
    case NameRule::FollowedByParen: name = s.FollowedByParen(end); break;
    // In "ok : button {" the word "ok" is a name because ":" follows it, and "button", if no list
    // has it, because ":" precedes it and "{" follows. Blanks between are skipped.
    case NameRule::Dcl: {
        int next = s.FirstNonBlankFrom(end);
        name = next == '{' || next == ':' || s.LastNonBlankBefore(start) == ':';
        break;
    }
    // In "(bar x)" the word "bar" is a name because "(" precedes it. In "(defun foo (x y)" the
    // earlier defun keeps the parameter "x" from being taken for one. A "(" directly after the
    // word makes it a name either way.
    case NameRule::Lisp: name = (!defunSeen && s.LastNonBlankBefore(start) == '(') || s.C(end) == '('; break;
    case NameRule::TexDollar: name = s.C(end) == '$'; break;
    }
    if (name) s.Emit(start, SCI_FUNCNAME);
}

// Compares three characters without regard to case and nothing more; each caller tests the
// character that follows. Near the end of the line it asks C for positions past the text, so C has
// to accept them.
bool IsRemAt(const Scan& s, int i) {
    return LowerAscii(s.C(i)) == 'r' && LowerAscii(s.C(i + 1)) == 'e' && LowerAscii(s.C(i + 2)) == 'm';
}

// Runs one line through the options in L. The order of the tests in the loop is the precedence
// between constructs: literals first, then an open block comment, line comments, preprocessor
// lines, new literals, new block comments, and words last. The early return for short lines drops
// all but the block comment bit, even where continuation is on, and also guarantees that text[len
// - 1] exists further down.
ParseState RunLanguageScan(const Language& L, ParseState state, const char* text, int len, ColorBlockArray* blocks) {
    // Lines of fewer than two characters are not scanned.
    if (len < 2) return state & PS_BLOCK_COMMENT;

    Scan s(state, text, len, blocks);
    s.atLineStart = (state & ~ParseState(PS_BLOCK_COMMENT)) == 0;
    auto isWord = [&](int i) { return L.simpleWord ? s.SimpleWordAt(i) : s.CLikeWordAt(i); };
    bool defunSeen = false;

    for (int i = 0;; ++i) {
        // Set when a block comment closes, and handled one character later. The call stands before
        // the length check so that a comment closing on the last character is still handled, at i
        // == len.
        if (s.redefine) s.Redefine(i, isWord);
        if (i == len) break;
        // The line comment openers below leave the loop at once, so this serves a comment carried
        // over by a trailing backslash. The whole line then takes the comment colour from index 0.
        if (s.state & PS_LINE_COMMENT) {
            s.Emit(i, SCI_COMMENT);
            break;
        }
        const int c = s.C(i);
        // At i == 0 this asks for position -1, so C must accept an index before the text.
        const int prev = s.C(i - 1);
        if (s.StepInLiteral(i, L.rcCharRule)) continue;

        // Inside a block comment only its end counts.
        if (s.state & PS_BLOCK_COMMENT) {
            bool closes = false;
            switch (L.block) {
            case BlockComment::Slash:
                closes = c == '/' && prev == '*' && (i == 1 || (i > 1 && !s.commentJustOpened));
                break;
            case BlockComment::Lisp:
                closes = c == ';' && prev == '|' && (i == 1 || (i > 1 && !s.commentJustOpened));
                break;
            case BlockComment::Paren:
                closes = c == ')' && prev == '*' && (i == 1 || (i > 1 && s.C(i - 2) != '('));
                break;
            case BlockComment::None: break;
            }
            if (closes) {
                s.state &= ~ParseState(PS_BLOCK_COMMENT);
                s.redefine = true;
            }
            s.commentJustOpened = false;
            continue;
        }

        // Comments that run to the end of the line.
        if (L.slashLineComment && i > 0 && c == '/' && prev == '/') {
            s.Emit(i - 1, SCI_COMMENT);
            s.state |= PS_LINE_COMMENT;
            break;
        }
        // A ";" can open either kind of comment, so the decision waits for the character after it:
        // "|" leaves it to the block comment test below.
        if (L.lispLineComment && i > 0 && prev == ';' && c != '|') {
            s.Emit(i - 1, SCI_COMMENT);
            s.state |= PS_LINE_COMMENT;
            break;
        }
        if ((L.markLineComment && c == L.markLineComment) || (L.fortranColumnC && i == 0 && (c == 'C' || c == 'c'))) {
            s.Emit(i, SCI_COMMENT);
            s.state |= PS_LINE_COMMENT;
            break;
        }

        // A preprocessor line: only a block comment is seen on it.
        if (L.hashDirective && (s.state & PS_DIRECTIVE)) {
            if (i > 0 && c == '*' && prev == '/') {
                s.Emit(i - 1, SCI_COMMENT);
                s.state |= PS_BLOCK_COMMENT;
            }
            continue;
        }

        // Literals (Basic looks for REM between the single and the double quote).
        bool singleQuote = c == '\'' && (i == 0 || !IsIdentChar(prev));
        if (singleQuote) {
            s.Emit(i, SCI_STRING);
            s.state |= PS_CHAR;
            continue;
        }
        // Found at the character after the word, so the colour goes back three positions. For "REM
        // x" the match comes at i == 3 and the comment starts at 0.
        if (L.basicRem && i >= 3 && !IsIdentChar(c) && IsRemAt(s, i - 3)) {
            s.Emit(i - 3, SCI_COMMENT);
            s.state |= PS_LINE_COMMENT;
            break;
        }
        if (c == '"') {
            s.Emit(i, SCI_STRING);
            s.state |= PS_STRING;
            continue;
        }

        // Block comment openers.
        bool opens = false;
        switch (L.block) {
        case BlockComment::Slash: opens = i > 0 && c == '*' && prev == '/'; break;
        case BlockComment::Paren: opens = i > 0 && c == '*' && prev == '('; break;
        case BlockComment::Lisp: opens = i > 0 && c == '|' && prev == ';'; break;
        case BlockComment::None: break;
        }
        if (opens) {
            s.Emit(i - 1, SCI_COMMENT);
            s.state |= PS_BLOCK_COMMENT;
            s.commentJustOpened = true;
            continue;
        }
        s.commentJustOpened = false;

        // Leading blanks keep the flag set, so an indented "#", label or REM still counts as first
        // on the line.
        if (s.atLineStart) {
            if (L.hashDirective && c == '#') {
                s.Emit(i, SCI_PREPROCESSOR);
                s.state |= PS_DIRECTIVE;
                continue;
            }
            // After a label the scan carries on into the words of the line, because the
            // preprocessor branch above also needs hashDirective. REM must be followed by a space,
            // a tab or the end of the line, so "remove" is not a comment.
            if (L.batch) {
                if (c == ':') {
                    s.Emit(i, SCI_PREPROCESSOR);
                    s.state |= PS_DIRECTIVE;
                } else if (IsRemAt(s, i) && (i + 3 == len || s.C(i + 3) == ' ' || s.C(i + 3) == '\t')) {
                    s.Emit(i, SCI_COMMENT);
                    s.state |= PS_LINE_COMMENT;
                    break;
                }
            }
            if (!IsAsciiSpace(c)) s.atLineStart = false;
        }

        // Words (only when blocks are wanted).
        if (!blocks) continue;
        // A word is classified at the first character that does not belong to it. In "int x" that
        // is i == 3, giving the range [0, 3).
        if (isWord(i)) {
            if (s.wordStart < 0) s.wordStart = i;
        } else if (s.wordStart >= 0) {
            ClassifyWord(L, s, s.wordStart, i, defunSeen);
            s.CloseWord();
        }
    }
    // A word that runs to the end of the line has no character after it to close it in the loop.
    if (blocks && s.wordStart >= 0) ClassifyWord(L, s, s.wordStart, len, defunSeen);

    // With "#define A \" the directive bit is returned and the next line goes on as a preprocessor
    // line. Without the backslash, an unclosed string ends with its line.
    if (L.continuation && text[len - 1] == '\\') return s.state;
    return s.state & PS_BLOCK_COMMENT;
}

// --- word tables, built once -----------------------------------------------------------------

namespace kw = keywords;

// Defines an accessor whose table is built on the first call. It returns a reference to the same
// object each time, which is why Language rows may keep its address.
#define ORV_TABLE(name, list, icase)               \
    const WordTable& name() {                      \
        static const WordTable t(kw::list, icase); \
        return t;                                  \
    }

// An accessor may share its array's name because the macro reads the array through kw::. The last
// argument goes to WordTable as icase, so it must suit the language's treatment of case.
ORV_TABLE(CppKeywords, CppKeywords, false)
ORV_TABLE(CppUserTypes, CppUserTypes, false)
ORV_TABLE(BasicKeywordsExact, BasicKeywords, false)
ORV_TABLE(BatchInternal, BatchInternalCommands, true)
ORV_TABLE(BatchExternal, BatchExternalCommands, true)
ORV_TABLE(DclTiles, DclTiles, false)
ORV_TABLE(DclPredefined, DclPredefinedTiles, false)
ORV_TABLE(DclAttributes, DclAttributes, false)
ORV_TABLE(Fortran, FortranKeywords, true)
ORV_TABLE(Java, JavaKeywords, false)
ORV_TABLE(Lisp, LispFunctions, false)
ORV_TABLE(Pascal, PascalKeywords, true)
ORV_TABLE(Perl, PerlKeywords, true)
ORV_TABLE(PythonKw, PythonKeywords, false)
ORV_TABLE(PythonSys, PythonSysNames, false)
ORV_TABLE(PythonSpecial, PythonSpecialNames, false)
ORV_TABLE(RexxKw, RexxKeywords, true)
ORV_TABLE(RexxObj, RexxObjectWords, true)
ORV_TABLE(RcKw, RcKeywords, true)
ORV_TABLE(RcUser, RcUserWords, true)
ORV_TABLE(ShellKw, ShellKeywords, true)
ORV_TABLE(ShellCmd, ShellCommands, true)
ORV_TABLE(SiodFn, SiodFunctions, true)
ORV_TABLE(SiodMath, SiodMathWords, true)
ORV_TABLE(SiodSpecial, SiodSpecialNames, true)
ORV_TABLE(SqlKw, SqlKeywords, true)
ORV_TABLE(SqlTy, SqlTypes, true)
ORV_TABLE(Tcl, TclKeywords, true)
ORV_TABLE(TexCmd, TexCommands, true)
ORV_TABLE(LatexCmd, LatexCommands, true)

#undef ORV_TABLE

Language MakeC() {
    // Also the starting point for the Java and RC rows, so a change here reaches them as well.
    Language L;
    L.block = BlockComment::Slash;
    L.slashLineComment = true;
    L.hashDirective = true;
    L.continuation = true;
    L.names = NameRule::FollowedByParen;
    L.lists[0] = {&CppKeywords(), SCI_KEYWORD};
    L.lists[1] = {&CppUserTypes(), SCI_USER1};
    return L;
}

// Perl, Shell, TCL and Python: "#" comments anywhere, continuation, names before "(".
Language MakeHashLanguage(const WordTable& k, const WordTable* u1, const WordTable* u2) {
    Language L;
    L.markLineComment = '#';
    L.continuation = true;
    L.names = NameRule::FollowedByParen;
    L.lists[0] = {&k, SCI_KEYWORD};
    // u2 is looked up only if u1 is given too, because a null lists[1] ends the search.
    if (u1) L.lists[1] = {u1, SCI_USER1};
    if (u2) L.lists[2] = {u2, SCI_USER2};
    return L;
}

// REXX and SQL: C's comments and literals without preprocessor lines.
Language MakeSlashLanguage(const WordTable& k, const WordTable& u1) {
    Language L;
    L.block = BlockComment::Slash;
    L.slashLineComment = true;
    L.continuation = true;
    L.names = NameRule::FollowedByParen;
    L.lists[0] = {&k, SCI_KEYWORD};
    L.lists[1] = {&u1, SCI_USER1};
    return L;
}

Language MakeLispLike(const WordTable& k, const WordTable* u1, const WordTable* u2) {
    Language L;
    // Comments here run from ";|" to "|;", or from ";" to the end of the line.
    L.block = BlockComment::Lisp;
    L.lispLineComment = true;
    L.simpleWord = true;
    L.names = NameRule::Lisp;
    L.lispDefunLine = true;
    L.lists[0] = {&k, SCI_KEYWORD};
    if (u1) L.lists[1] = {u1, SCI_USER1};
    if (u2) L.lists[2] = {u2, SCI_USER2};
    return L;
}

}  // namespace

ParseState ColorizeLineC(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeC();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineJava(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        Language l = MakeC();
        l.lists[0] = {&Java(), SCI_KEYWORD};
        // Clears the C user types copied from MakeC; the null table ends the lookup after the Java
        // keywords.
        l.lists[1] = {};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineRc(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        Language l = MakeC();
        // Changes how StepInLiteral ends single-quoted literals; comments and preprocessor lines
        // stay as in C.
        l.rcCharRule = true;
        l.lists[0] = {&RcKw(), SCI_KEYWORD};
        l.lists[1] = {&RcUser(), SCI_USER1};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineBasic(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        Language l;
        l.basicRem = true;
        l.continuation = true;
        l.names = NameRule::FollowedByParen;
        l.lists[0] = {&BasicKeywordsExact(), SCI_KEYWORD};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineBatch(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        // names stays at Never, so a word that is in neither list and is not a number gets no
        // colour from ClassifyWord.
        Language l;
        l.batch = true;
        l.simpleWord = true;
        l.batchExternal = true;
        l.lists[0] = {&BatchInternal(), SCI_KEYWORD};
        l.lists[1] = {&BatchExternal(), SCI_USER1};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineDcl(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        Language l;
        l.block = BlockComment::Slash;
        l.slashLineComment = true;
        l.simpleWord = true;
        l.names = NameRule::Dcl;
        l.lists[0] = {&DclTiles(), SCI_KEYWORD};
        l.lists[1] = {&DclPredefined(), SCI_USER1};
        l.lists[2] = {&DclAttributes(), SCI_USER2};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineFortran(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        Language l;
        l.markLineComment = '!';
        // Outside a literal, any line whose first character is "C" or "c" is a comment, "call"
        // included, so a statement starting with that letter needs a blank before it.
        l.fortranColumnC = true;
        l.continuation = true;
        l.lists[0] = {&Fortran(), SCI_KEYWORD};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineLisp(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeLispLike(Lisp(), nullptr, nullptr);
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineSiod(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeLispLike(SiodFn(), &SiodMath(), &SiodSpecial());
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLinePascal(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        Language l;
        // Only "(*" and "*)" delimit comments in this row; it sets no line comment marker.
        l.block = BlockComment::Paren;
        l.continuation = true;
        l.names = NameRule::FollowedByParen;
        l.lists[0] = {&Pascal(), SCI_KEYWORD};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLinePerl(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeHashLanguage(Perl(), nullptr, nullptr);
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLinePython(ParseState st, const char* t, int n, ColorBlockArray* b) {
    // Listed in order of precedence: a word in more than one table takes the colour of the first.
    static const Language L = MakeHashLanguage(PythonKw(), &PythonSys(), &PythonSpecial());
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineShell(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeHashLanguage(ShellKw(), &ShellCmd(), nullptr);
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineTcl(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeHashLanguage(Tcl(), nullptr, nullptr);
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineRexx(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeSlashLanguage(RexxKw(), RexxObj());
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineSql(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = MakeSlashLanguage(SqlKw(), SqlTy());
    return RunLanguageScan(L, st, t, n, b);
}

ParseState ColorizeLineTex(ParseState st, const char* t, int n, ColorBlockArray* b) {
    static const Language L = [] {
        Language l;
        l.markLineComment = '%';
        l.simpleWord = true;
        // The "$" must follow the word directly; unlike the Dcl rule, this one skips no blanks.
        l.names = NameRule::TexDollar;
        l.lists[0] = {&TexCmd(), SCI_KEYWORD};
        l.lists[1] = {&LatexCmd(), SCI_USER1};
        return l;
    }();
    return RunLanguageScan(L, st, t, n, b);
}

}  // namespace orv
