#include "texteditor/find/ReplaceSession.h"

#include "tests/texteditor/FindTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "common/Process.h"
#include "common/TempFolder.h"

using namespace orv;
using orv::test::FakeView;

namespace {

struct Session {
    explicit Session(const std::string& text)
        : view(text), commands(view, nullptr, "k"), session(commands, view, view.buffer) {
        view.commands = &commands;
    }
    FakeView view;
    FindCommands commands;
    ReplaceSession session;
};

}  // namespace

TEST(ReplaceSession, FindNextStepsOneCharacterAndFindsOverlappingHits) {
    struct Row {
        const char* name;
        std::string text, find;
        uint32_t flags;
        std::vector<int> hits;  // byte offsets on line 0
    } rows[] = {
        {"overlapping", "aaaa", "aa", 0, {0, 1, 2}},
        {"multi-byte",
         "\xc3\xa9"
         "a\xc3\xa9",
         ".",
         SEARCH_REGEXP,
         {0, 2, 3}},
        {"no hit", "abc", std::string(1 << 20, 'x'), 0, {}},
    };
    for (const Row& row : rows) {
        Session s(row.text);
        s.session.findText = row.find;
        s.session.flags = row.flags;
        std::vector<int> hits;
        for (int i = 0; i < 6; ++i) {
            s.session.FindNext();
            if (!s.session.found) break;
            hits.push_back(s.session.foundPos.x);
        }
        EXPECT_EQ(hits, row.hits) << row.name;
        EXPECT_EQ(s.view.notifier.shown.size(), 1u) << row.name;  // the miss that ended it
        EXPECT_TRUE(s.session.findNextIsDefault) << row.name;
    }
}

TEST(ReplaceSession, ReplaceFindsFirstAndReturnFollowsTheDefaultButton) {
    Session s("one two one");
    s.session.findText = "one";
    s.session.newText = "1";
    s.session.Replace();  // finds and selects only
    EXPECT_EQ(s.view.Text(), "one two one");
    EXPECT_TRUE(s.session.found);
    EXPECT_FALSE(s.session.findNextIsDefault);
    s.session.PressReturn();  // Replace is the default now
    EXPECT_EQ(s.view.Text(), "1 two one");
    EXPECT_EQ(s.session.foundPos.x, 6);
    s.session.PressReturn();
    EXPECT_EQ(s.view.Text(), "1 two 1");
    EXPECT_FALSE(s.session.found);
    EXPECT_EQ(s.view.notifier.shown.size(), 1u);
    // Each Replace is its own undo step.
    TextPos caret;
    ASSERT_TRUE(s.view.buffer.UndoLastGroup(caret));
    EXPECT_EQ(s.view.Text(), "1 two one");
}

TEST(ReplaceSession, ReplaceAllIsOneUndoStep) {
    struct Row {
        const char* name;
        std::string text, find, replacement;
        uint32_t flags;
        std::string result;
        int count;
        std::string message;  // the one message: how many were replaced, or that none was found
        TextPos caret = {0, 0};
    } rows[] = {
        {"grows", "aaa", "a", "aa", 0, "aaaaaa", 3, "3 occurrences of \"a\" replaced."},
        {"line starts", "a\nb\nc", "^", "> ", SEARCH_REGEXP, "> a\n> b\n> c", 3, "3 occurrences of \"^\" replaced."},
        {"empty hits of x*", "ab\ncd", "x*", "-", SEARCH_REGEXP, "-a-b-\n-c-d-", 6,
         "6 occurrences of \"x*\" replaced."},
        {"case", "Ab aB ab", "ab", "x", 0, "x x x", 3, "3 occurrences of \"ab\" replaced."},
        {"match case", "Ab aB ab", "ab", "x", SEARCH_MATCH_CASE, "Ab aB x", 1, "One occurrence of \"ab\" replaced."},
        {"none", "abc", "z", "y", 0, "abc", 0, "The search text \"z\" is not found."},
        // The whole file, wherever the caret stands.
        {"caret at the end", "ab\nab ab", "ab", "x", 0, "x\nx x", 3, "3 occurrences of \"ab\" replaced.", {5, 1}},
        {"caret between hits", "ab\nab ab", "ab", "x", 0, "x\nx x", 3, "3 occurrences of \"ab\" replaced.", {2, 1}},
        // Plain text, replaced all at once.
        {"many at once", "ab ab ab ab ab ab ab ab ab ab ab ab", "ab", "c", SEARCH_MATCH_CASE, "c c c c c c c c c c c c",
         12, "12 occurrences of \"ab\" replaced."},
    };
    for (const Row& row : rows) {
        Session s(row.text);
        s.session.findText = row.find;
        s.session.newText = row.replacement;
        s.session.flags = row.flags;
        s.session.currentPos = row.caret;
        EXPECT_EQ(s.session.ReplaceAll(), row.count) << row.name;
        EXPECT_EQ(s.view.Text(), row.result) << row.name;
        EXPECT_EQ(s.view.notifier.shown, std::vector<std::string>{row.message}) << row.name;
        TextPos caret;
        if (row.count) {
            ASSERT_TRUE(s.view.buffer.UndoLastGroup(caret)) << row.name;
        }
        EXPECT_EQ(s.view.Text(), row.text) << row.name;
        EXPECT_FALSE(s.view.buffer.HasUndo()) << row.name;
    }
}

// Replace All over the whole file and over a selection that covers the whole text give the same
// text, hits, selection, range and undo.
TEST(ReplaceSession, ReplaceAllAtOnceEqualsHitByHit) {
    struct Row {
        const char* name;
        std::string text, find, replacement;
        uint32_t flags;
        TextPos from;
    } rows[] = {
        {"same length", "int x;\nint y; int z;\n\nprintf", "i", "I", SEARCH_MATCH_CASE, {0, 0}},
        {"grows", "aaa\nbab\n", "a", "xyz", SEARCH_MATCH_CASE, {0, 0}},
        {"shrinks to nothing", "abcabc\nabc", "abc", "", SEARCH_MATCH_CASE, {0, 0}},
        {"first hit inside a line", "x ab ab\nab ab", "ab", "Q", SEARCH_MATCH_CASE, {0, 0}},
        {"without case", "Ab aB\nAB ab", "ab", "xy", 0, {0, 0}},
        {"without case, UTF-8 around", "\xc3\xa9Ab\xc3\xa9 aB", "ab", "--", 0, {0, 0}},
        {"replacement holds the find text", "aa\na", "a", "aa", SEARCH_MATCH_CASE, {0, 0}},
        {"adjacent hits", "xxxx\nxx", "xx", "y", SEARCH_MATCH_CASE, {0, 0}},
    };
    for (const Row& row : rows) {
        Session fast(row.text), slow(row.text);
        for (Session* s : {&fast, &slow}) {
            s->session.findText = row.find;
            s->session.newText = row.replacement;
            s->session.flags = row.flags;
            s->session.currentPos = row.from;
            const int last = s->view.buffer.QueryLineCount() - 1;
            s->session.rangeStart = {0, 0};
            s->session.rangeEnd = {s->view.buffer.QueryLineLength(last), last};
        }
        slow.session.selectionScope = true;
        slow.session.rangeStart = row.from;
        fast.session.rangeStart = row.from;
        const int hits = slow.session.ReplaceAll();
        EXPECT_EQ(fast.session.ReplaceAll(), hits) << row.name;
        EXPECT_EQ(fast.view.Text(), slow.view.Text()) << row.name;
        EXPECT_EQ(fast.view.selStart, slow.view.selStart) << row.name;
        EXPECT_EQ(fast.view.selEnd, slow.view.selEnd) << row.name;
        EXPECT_EQ(fast.view.caret, slow.view.caret) << row.name;
        EXPECT_EQ(fast.session.rangeEnd, slow.session.rangeEnd) << row.name;
        EXPECT_EQ(fast.commands.lastReplaceLength, slow.commands.lastReplaceLength) << row.name;
        EXPECT_EQ(fast.view.notifier.shown.size(), slow.view.notifier.shown.size()) << row.name;
        // One undo step brings the text back, and redo makes it again.
        TextPos caret;
        ASSERT_TRUE(fast.view.buffer.UndoLastGroup(caret)) << row.name;
        EXPECT_EQ(fast.view.Text(), row.text) << row.name;
        EXPECT_FALSE(fast.view.buffer.HasUndo()) << row.name;
        ASSERT_TRUE(fast.view.buffer.RedoNextGroup(caret)) << row.name;
        EXPECT_EQ(fast.view.Text(), slow.view.Text()) << row.name;
    }
}

TEST(ReplaceSession, ReplaceAllInSelectionStaysInsideWhenLinesAreAdded) {
    // The range covers "ab ab" and the first "ab" of the second line.
    Session s("ab ab\nab ab\nab");
    s.session.findText = "ab";
    s.session.newText = "X\r\nY";
    s.session.selectionScope = true;
    s.session.rangeStart = s.session.currentPos = {0, 0};
    s.session.rangeEnd = {2, 1};
    EXPECT_EQ(s.session.ReplaceAll(), 3);
    EXPECT_EQ(s.view.Text(), "X\nY X\nY\nX\nY ab\nab");
    EXPECT_EQ(s.session.rangeEnd, (TextPos{1, 4}));

    // Joining lines moves the end back up.
    Session j("a\nb\nc\nd");
    j.session.findText = "\\n";
    j.session.newText = "";
    j.session.flags = SEARCH_REGEXP;
    j.session.selectionScope = true;
    j.session.rangeEnd = {1, 2};
    j.session.ReplaceAll();
    EXPECT_EQ(j.view.Text(), "abc\nd");
    EXPECT_EQ(j.session.rangeEnd, (TextPos{3, 0}));
}

namespace {

// What `sed -E` makes of `text` with `script`.
std::string StreamEdited(const std::string& text, const std::string& script) {
    const std::string file = (orv::ProgramTempFolder() / "replace-all-sed.txt").string();
    std::ofstream(file, std::ios::binary) << text;
    int code = -1;
    auto out = orv::RunProcessCapture({"sed", "-E", script, file}, &code);
    EXPECT_EQ(code, 0) << script;
    return out ? *out : std::string("(sed did not run)");
}

int Offset(const std::string& text, TextPos pos) {
    size_t at = 0;
    for (int y = 0; y < pos.y; ++y) at = text.find('\n', at) + 1;
    return int(at) + pos.x;
}

}  // namespace

// Replace All, plain and regular, over the whole text or a selection, makes the text a stream
// editor's global substitution makes of the same text (of the selected part, for a selection, or
// of the whole text by a script that names the hits inside it); the count is the number of
// substitutions, and one undo brings the text back. The text is read from its file as the editor
// reads it, so a CR inside a line of an LF file stays a byte of that line.
TEST(ReplaceSession, ReplaceAllMakesWhatSedMakes) {
    const std::string lines =
        "The fox, line 0007 of 120, and line 12 of 120.\n"
        "no hit here; line 000 of 3\n"
        "line 0100 of 120 line 5 of\n";
    struct Row {
        const char* name;
        std::string text, find, replacement;
        uint32_t flags;
        std::string script;  // sed -E
        TextPos selStart{-1, -1}, selEnd{-1, -1};
        bool scriptOverWholeText = false;
    } rows[] = {
        {"groups", lines, "line 0*([1-9][0-9]*) of", "row \\1 of", SEARCH_REGEXP | SEARCH_MATCH_CASE,
         "s/line 0*([1-9][0-9]*) of/row \\1 of/g"},
        {"groups swapped", "a=1 bb=22\n=3 c=\n", "([a-z]+)=([0-9]+)", "\\2=\\1", SEARCH_REGEXP,
         "s/([a-z]+)=([0-9]+)/\\2=\\1/g"},
        {"line starts", "a\nb\n\nc\n", "^", "> ", SEARCH_REGEXP, "s/^/> /g"},
        {"line ends", "a\nb\n\nc\n", "$", ";", SEARCH_REGEXP, "s/$/;/g"},
        {"line ends, no final break", "a\nb", "$", ";", SEARCH_REGEXP, "s/$/;/g"},
        // Each line is judged as it was: the start anchor holds once per line.
        {"start anchor after a removal", "aaa\nbab\naab\n", "^a", "", SEARCH_REGEXP, "s/^a//g"},
        {"end anchor after a removal", "abb\nbab\n", "b$", "", SEARCH_REGEXP, "s/b$//g"},
        {"empty hits everywhere", "abc\n\nxx y\n", "x*", "-", SEARCH_REGEXP, "s/x*/-/g"},
        {"empty hit behind a hit", "abc\nbbb\ncb\n", "b*", "x", SEARCH_REGEXP, "s/b*/x/g"},
        {"whole line", "one\ntwo\n", "^.*$", "[\\0]", SEARCH_REGEXP, "s/^.*$/[&]/g"},
        {"regular, without case", "Ab aB ab AB\n", "ab", "X", SEARCH_REGEXP, "s/ab/X/gI"},
        {"regular, match case", "Ab aB ab AB\n", "ab", "X", SEARCH_REGEXP | SEARCH_MATCH_CASE, "s/ab/X/g"},
        {"plain, without case", "The Lazy dog, the lazy LAZY\n", "lazy", "busy", 0, "s/lazy/busy/gI"},
        {"plain, match case", "The Lazy dog, the lazy LAZY\n", "lazy", "busy", SEARCH_MATCH_CASE, "s/lazy/busy/g"},
        {"plain, regular characters taken as they are", "a.b a+b a.b\n", "a.b", "x", SEARCH_MATCH_CASE, "s/a\\.b/x/g"},
        {"plain, whole word", "cat concat cat. cats\n(cat)cat\n", "cat", "dog", SEARCH_WHOLE_WORD | SEARCH_MATCH_CASE,
         "s/\\bcat\\b/dog/g"},
        {"plain, new lines in the replacement", "a,b,c\n", ",", "\r\n", SEARCH_MATCH_CASE, "s/,/\\n/g"},
        {"regular, across lines", "a\nb\nc", "\\n", "+", SEARCH_REGEXP, ":a;N;$!ba;s/\\n/+/g"},
        // A selection: only its part changes; a hit running past its end stays.
        {"selected lines", "foo\nfoo boo\nfoo\nfoo\n", "o", "0", SEARCH_MATCH_CASE, "s/o/0/g", {0, 1}, {0, 3}},
        {"selection inside a line", "foo foo foo foo\n", "foo", "X", SEARCH_MATCH_CASE, "s/foo/X/g", {2, 0}, {13, 0}},
        {"selection, regular with groups",
         lines,
         "([0-9]+) of",
         "\\1/",
         SEARCH_REGEXP,
         "s/([0-9]+) of/\\1\\//g",
         {5, 0},
         {10, 2}},
        // A hit that runs past the end of the selection is left alone, not cut at it.
        {"a hit running past the selection",
         "foo foo foo\n",
         "o+",
         "0",
         SEARCH_REGEXP,
         "s/o+/0/",
         {0, 0},
         {6, 0},
         true},
        // A group that took no part in the hit stands for no text.
        {"unset group", "line 1 apples\nline 2 pears\nxline 3\n", "(x)?line", "row\\1", SEARCH_REGEXP,
         "s/(x)?line/row\\1/g"},
        // A CR inside a line (a lone one, or the CR of a CR LF line in an LF file) is a byte of it.
        {"lone CR, start anchor", "aaa\nab\nq\rr\naa\n", "^a", "", SEARCH_REGEXP, "s/^a//g"},
        {"lone CR, empty hits", "ab\nc\rd\n", "x*", "-", SEARCH_REGEXP, "s/x*/-/g"},
        {"lone CR, whole lines", "one\ntw\ro\nthree\n", ".*", "Z", SEARCH_REGEXP, "s/.*/Z/g"},
        {"lone CR on the last line", "a1\nb2\nc3\rx\n", "([a-z])([0-9])", "\\2\\1", SEARCH_REGEXP,
         "s/([a-z])([0-9])/\\2\\1/g"},
        {"CR LF line in an LF file", "one\ntwo\r\nthree\n", "o", "0", SEARCH_MATCH_CASE, "s/o/0/g"},
        {"CR LF line in an LF file, line ends", "one\ntwo\r\nthree\n", "$", ";", SEARCH_REGEXP, "s/$/;/g"},
    };
    for (const Row& row : rows) {
        const bool selection = row.selStart.y >= 0;
        std::string expected = row.text;
        if (row.scriptOverWholeText) {
            expected = StreamEdited(row.text, row.script);
        } else if (selection) {
            const int a = Offset(row.text, row.selStart), b = Offset(row.text, row.selEnd);
            expected = row.text.substr(0, size_t(a)) +
                       StreamEdited(row.text.substr(size_t(a), size_t(b - a)), row.script) + row.text.substr(size_t(b));
        } else {
            expected = StreamEdited(row.text, row.script);
        }
        Session s("");
        const std::string file = (orv::ProgramTempFolder() / "replace-all-text.txt").string();
        std::ofstream(file, std::ios::binary) << row.text;
        ASSERT_TRUE(s.view.buffer.ReadTextFile(file, LINE_END_LF)) << row.name;
        ASSERT_EQ(s.view.Text(), row.text) << row.name;
        s.session.findText = row.find;
        s.session.newText = row.replacement;
        s.session.flags = row.flags;
        if (selection) {
            s.session.selectionScope = true;
            s.session.currentPos = s.session.rangeStart = row.selStart;
            s.session.rangeEnd = row.selEnd;
        }
        const int count = s.session.ReplaceAll();
        EXPECT_EQ(s.view.Text(), expected) << row.name;
        EXPECT_GT(count, 0) << row.name;
        EXPECT_FALSE(s.session.stopped) << row.name;
        TextPos caret;
        ASSERT_TRUE(s.view.buffer.UndoLastGroup(caret)) << row.name;
        EXPECT_EQ(s.view.Text(), row.text) << row.name;
        EXPECT_FALSE(s.view.buffer.HasUndo()) << row.name;
    }
}

// A replacement that names a group the pattern does not have, or ends in a lone backslash, is
// refused before anything is replaced, by Replace All and by Replace, with a message naming it.
TEST(ReplaceSession, AReplacementThatCannotBeMadeReplacesNothing) {
    const std::string text = "line 1 apples\nline 2 pears\n";
    struct Row {
        const char* replacement;
        std::string message;
    } rows[] = {
        {"row \\2 of", "Nothing was replaced: the replacement names group \\2, which \"(l)ine\" does not have."},
        {"row\\", "Nothing was replaced: the replacement \"row\\\" ends in a lone backslash."},
    };
    for (const Row& row : rows) {
        for (const bool all : {true, false}) {
            Session s(text);
            s.session.findText = "(l)ine";
            s.session.newText = row.replacement;
            s.session.flags = SEARCH_REGEXP;
            if (all) {
                EXPECT_EQ(s.session.ReplaceAll(), 0) << row.replacement;
            } else {
                s.session.FindNext();
                ASSERT_TRUE(s.session.found);
                s.session.Replace();
            }
            EXPECT_EQ(s.view.Text(), text) << row.replacement;
            EXPECT_FALSE(s.view.buffer.HasUndo()) << row.replacement;
            EXPECT_EQ(s.view.notifier.shown, std::vector<std::string>{row.message}) << row.replacement;
        }
    }
}

// Replace All never reports part of a run as done: a pattern the shortcuts settle replaces every
// hit as a stream editor does, and where the matcher would need more steps than it may take on a
// line, nothing is replaced and the line is named.
TEST(ReplaceSession, ReplaceAllTooComplexOnALineReplacesNothing) {
    const std::string settled = "key ac\n" + std::string(40, 'a') + "\nkey aac\nkey ac\n";
    Session a(settled);
    a.session.findText = "(a+)+c";
    a.session.newText = "<\\1>";
    a.session.flags = SEARCH_REGEXP;
    EXPECT_EQ(a.session.ReplaceAll(), 3);
    EXPECT_EQ(a.view.Text(), StreamEdited(settled, "s/(a+)+c/<\\1>/g"));

    const std::string text = "key ac\n" + std::string(40, 'a') + "b c\nkey aac\nkey ac\n";
    Session s(text);
    s.session.findText = "(a+)+c";
    s.session.newText = "<\\1>";
    s.session.flags = SEARCH_REGEXP;
    EXPECT_EQ(s.session.ReplaceAll(), 0);
    EXPECT_EQ(s.view.Text(), text);
    EXPECT_FALSE(s.view.buffer.HasUndo());
    EXPECT_EQ(s.view.notifier.shown,
              std::vector<std::string>{"Nothing was replaced: \"(a+)+c\" needs too many steps on line 2; "
                                       "occurrences found before it: 1."});
}

// A run stopped on the way keeps what it replaced as one undo step and says how many.
TEST(ReplaceSession, StoppedReplaceAllKeepsWhatItReplaced) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + " of 5000\n";
    Session s(text);
    s.session.findText = "line ([0-9]+) of";
    s.session.newText = "row \\1 of";
    s.session.flags = SEARCH_REGEXP;
    int asked = 0;
    s.session.progress = [&](int, int, int) { return ++asked < 2; };
    const int count = s.session.ReplaceAll();
    EXPECT_TRUE(s.session.stopped);
    ASSERT_GT(count, 0);
    ASSERT_LT(count, 5000);
    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += (i < count ? "row " : "line ") + std::to_string(i) + " of 5000\n";
    EXPECT_EQ(s.view.Text(), expected);
    ASSERT_EQ(s.view.notifier.shown.size(), 1u);
    EXPECT_EQ(s.view.notifier.shown[0],
              "Replace All was stopped: " + std::to_string(count) + " occurrences of \"line ([0-9]+) of\" replaced.");
    TextPos caret;
    ASSERT_TRUE(s.view.buffer.UndoLastGroup(caret));
    EXPECT_EQ(s.view.Text(), text);
    EXPECT_FALSE(s.view.buffer.HasUndo());
}

TEST(ReplaceSession, PositionAfterReplacement) {
    const TextPos end{5, 2}, newEnd{1, 4};
    EXPECT_EQ(PositionAfterReplacement({4, 2}, end, newEnd), (TextPos{4, 2}));
    EXPECT_EQ(PositionAfterReplacement({9, 0}, end, newEnd), (TextPos{9, 0}));
    EXPECT_EQ(PositionAfterReplacement({5, 2}, end, newEnd), (TextPos{1, 4}));
    EXPECT_EQ(PositionAfterReplacement({8, 2}, end, newEnd), (TextPos{4, 4}));
    EXPECT_EQ(PositionAfterReplacement({3, 7}, end, newEnd), (TextPos{3, 9}));
}

TEST(FindDialog, AMissRestartsAtTheTop) {
    FakeView view("x find x");
    FindCommands commands(view, nullptr, "k");
    TextPos start{3, 0};
    EXPECT_TRUE(FindDialogFindNext(commands, "x", 0, start));
    EXPECT_EQ(view.selStart, (TextPos{7, 0}));
    start = {0, 0};
    EXPECT_FALSE(FindDialogFindNext(commands, "zz", 0, start));
    EXPECT_EQ(start, (TextPos{0, 0}));
    start = {5, 0};
    EXPECT_TRUE(FindDialogFindNext(commands, "x", SEARCH_BACKWARD, start));
    EXPECT_EQ(view.caret, (TextPos{0, 0}));  // caret at the hit's start going up
}

TEST(SearchHistory, NewestFirstCaseFoldedAndCapped) {
    SearchHistoryMap history;
    history.Add(SearchHistoryMap::kFindGroup, "");
    history.Add("", "x");
    EXPECT_EQ(history.NewestFindText(), "");
    history.Add(SearchHistoryMap::kFindGroup, "Straße");
    history.Add(SearchHistoryMap::kFindGroup, "other");
    history.Add(SearchHistoryMap::kFindGroup, "STRASSE");
    history.Add(SearchHistoryMap::kFindGroup, "Ärger");
    history.Add(SearchHistoryMap::kFindGroup, "äRGER");
    EXPECT_EQ(history.Entries(SearchHistoryMap::kFindGroup), (std::vector<std::string>{"äRGER", "STRASSE", "other"}));
    history.Add(SearchHistoryMap::kReplaceGroup, "r");
    EXPECT_EQ(history.NewestFindText(), "äRGER");
    for (int i = 0; i < 65; ++i) history.Add(SearchHistoryMap::kFindGroup, "t" + std::to_string(i));
    const auto& entries = history.Entries(SearchHistoryMap::kFindGroup);
    ASSERT_EQ(entries.size(), 64u);
    EXPECT_EQ(entries.front(), "t64");
    EXPECT_EQ(entries.back(), "t1");
    EXPECT_EQ(history.Entries(SearchHistoryMap::kReplaceGroup).size(), 1u);
}

TEST(GoToLine, ParsesTheText) {
    struct Row {
        const char* text;
        int number;
        bool relative;
    } rows[] = {
        {"+5", 5, true},
        {"-3", -3, true},
        {"12abc", 12, false},
        {"abc", 0, false},
        {"-", 0, true},
        {"", 0, false},
        {"99999999999", INT_MAX, false},
        {"-99999999999", -INT_MAX, true},
        {" 7", 7, false},
        {"007", 7, false},
    };
    for (const Row& row : rows) {
        LineNumberRequest r = ParseLineNumberText(row.text);
        EXPECT_EQ(r.number, row.number) << row.text;
        EXPECT_EQ(r.relative, row.relative) << row.text;
    }
}
