// Scripted keystrokes on the edit view model: each row is a text and steps separated by ";".
//
// The text has "|" between lines. Steps: type TEXT (the rest of the step; "~" is Enter), key [Shift+|Ctrl+|Alt+]NAME,
// cmd ID, caret X Y, select AX AY CX CY, tab N, spaces (Tab inserts spaces), flags HEX (source-type flags of the view),
// noauto (automatic indentation off), nojoin, ovr (overwrite mode on), clip TEXT, readonly. Checks: =text TEXT ("|"
// between lines), =caret X Y, =sel X1 Y1 X2 Y2, =menu ID TEXT, =enabled ID 0|1.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/texteditor/EditViewTestSupport.h"

using namespace orv;
using namespace orv::test;

namespace {

// Turns table rows into tests: RunScript builds a new EditRig from a row's text and carries out
// its steps from left to right, acting on the view, buffer or clipboard or checking them. State
// carries over from step to step within a row, so a setting such as tab, flags or ovr has to stand
// before the keystrokes it is meant to affect. Mismatches are reported through EXPECT macros, so a
// row runs on after one and later checks see whatever state resulted. The suites share one
// parameterized test and differ in their tables. A separate test at the end drives a view that was
// given no buffer.
struct Script {
    const char* name;
    const char* text;
    const char* steps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Script. Without it a failing row would be shown as the raw bytes of three pointers instead of
// its name.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// Takes off just the one space that separates the word from its text; further spaces belong to the
// text. "=text   x|  y" therefore expects two spaces before x. When nothing is left the result is
// empty, so "=text " checks for an empty buffer.
std::string RestOf(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return rest;
}

void RunScript(const Script& script) {
    std::string text = script.text;
    // Since "|" stands for a line break here and in "=text", a row cannot hold a literal bar in
    // its text. The "type" and "clip" steps do not convert it.
    for (char& c : text)
        if (c == '|') c = '\n';
    EditRig rig(text);
    CCrystalEditView& v = rig.view;
    std::string steps = script.steps;
    std::istringstream all(steps);
    std::string step;
    int stepNo = 0;
    // The split comes before any parsing, so no step's text can contain a semicolon. A blank step
    // is skipped but still counted, which keeps the step number in the trace equal to its position
    // in the row.
    while (std::getline(all, step, ';')) {
        ++stepNo;
        std::istringstream in(step);
        std::string word;
        if (!(in >> word)) continue;
        SCOPED_TRACE(std::string(script.name) + ", step " + std::to_string(stepNo) + ":" + step);
        // Each call consumes the next number of the current step. A missing or unreadable number
        // comes back as 0 without a failure, so "caret 3" would act as "caret 3 0".
        auto num = [&] {
            long long n = 0;
            in >> n;
            return int(n);
        };
        if (word == "type") {
            std::string text = RestOf(in);
            for (char& c : text)
                if (c == '~') c = '\n';
            rig.Type(text);
        } else if (word == "key") {
            std::string name;
            in >> name;
            unsigned mods = 0;
            int key = KeyFromName(name, mods);
            rig.Key(key, mods);
        } else if (word == "cmd") {
            EXPECT_TRUE(v.RunCommand(num()));
        } else if (word == "caret") {
            // The numbers go into variables first because declarators are evaluated from left to
            // right, while the order of function arguments is unspecified. With two num() calls
            // inside Caret(), x and y could be swapped. The other steps with several numbers read
            // them ahead for the same reason.
            int x = num(), y = num();
            rig.Caret(x, y);
        } else if (word == "select") {
            int ax = num(), ay = num(), cx = num(), cy = num();
            rig.Select(ax, ay, cx, cy);
        } else if (word == "tab") {
            v.SetTabSize(num());
        } else if (word == "spaces") {
            v.insertTabs = false;
        } else if (word == "flags") {
            // The digits are hexadecimal without a prefix: "flags 460" gives 0x460, which is
            // 0x400, 0x40 and 0x20 together. The std::hex setting does not leak into later steps,
            // as every step has its own stream.
            unsigned flags = 0;
            in >> std::hex >> flags;
            v.SetViewFlags(flags);
        } else if (word == "noauto") {
            v.autoIndent = false;
        } else if (word == "nojoin") {
            v.noJoinAtLineStart = true;
        } else if (word == "ovr") {
            v.overwriteMode = true;
        } else if (word == "clip") {
            rig.clipboard.has = true;
            rig.clipboard.text = RestOf(in);
        } else if (word == "readonly") {
            rig.buffer.SetWriteProtected(true);
        } else if (word == "=text") {
            std::string want = RestOf(in);
            for (char& c : want)
                if (c == '|') c = '\n';
            EXPECT_EQ(rig.Text(), want);
        } else if (word == "=caret") {
            int x = num(), y = num();
            // The parentheses around TextPos{x, y} keep the preprocessor from taking the comma
            // inside the braces as a separator of macro arguments.
            EXPECT_EQ(v.QueryCaretPos(), (TextPos{x, y}));
        } else if (word == "=sel") {
            int x1 = num(), y1 = num(), x2 = num(), y2 = num();
            auto [s, e] = rig.Selection();
            EXPECT_EQ(s, (TextPos{x1, y1}));
            EXPECT_EQ(e, (TextPos{x2, y2}));
        } else if (word == "=menu") {
            int id = num();
            std::string want = RestOf(in);
            // Rows write "\\t", which reaches this point as a backslash and a t. In
            // "&Undo\\tCtrl+Z" the pair is found at index 5 and its two characters become one real
            // tab, as in the menu text. Only the first pair is replaced.
            size_t tab = want.find("\\t");
            if (tab != std::string::npos) want.replace(tab, 2, "\t");
            EXPECT_EQ(v.QueryCommandState(id).text, want);
        } else if (word == "=enabled") {
            int id = num();
            EXPECT_EQ(v.QueryCommandState(id).enabled, num() != 0);
        } else {
            // A misspelled step fails the row here; otherwise a mistyped check would be passed
            // over silently.
            ADD_FAILURE() << "unknown step " << word;
        }
    }
}

class EditScript : public ::testing::TestWithParam<Script> {};

// Rows are numbered by position within their suite, as in Typing/EditScript.Runs/0, so inserting a
// row shifts the numbers of those after it.
TEST_P(EditScript, Runs) { RunScript(GetParam()); }

// Typing, undo grouping and the menu texts.
const Script kTyping[] = {
    {"space starts a new undo step", "", "type ab cd;=text ab cd;key Ctrl+Z;=text ab;key Ctrl+Z;=text ;=caret 0 0"},
    {"paste then type is one step", "", "clip word;key Ctrl+V;type x;=text wordx;key Ctrl+Z;=text "},
    {"typing after cut joins the cut", "abcdef",
     "select 1 0 3 0;key Ctrl+X;=text adef;type z;=text azdef;key Ctrl+Z;=text abcdef"},
    {"cut still deletes when the clipboard refuses", "abc", "select 0 0 2 0;cmd 43911;=text c"},
    {"typing replaces the selection", "hello world", "select 0 0 5 0;type bye;=text bye world;=caret 3 0"},
    {"enter breaks the line", "abcd", "caret 2 0;type ~;=text ab|cd;=caret 0 1;key Ctrl+Z;=text abcd"},
    {"redo after undo", "", "type ab;key Ctrl+Z;=text ;key Ctrl+Y;=text ab;=caret 2 0"},
    {"fresh buffer menu texts", "",
     "=menu 10857 &Undo\\tCtrl+Z;=menu 9000 &Redo\\tCtrl+Y;=enabled 10857 0;=enabled 9000 0;=enabled 37227 0"},
    {"menu texts name the step", "",
     "type a;=menu 10857 &Undo Typing\\tCtrl+Z;=enabled 10857 1;key Ctrl+Z;=menu 9000 &Redo Typing\\tCtrl+Y;"
     "=menu 10857 &Undo\\tCtrl+Z;=enabled 9000 1"},
    {"undo of a paste names paste", "", "clip zz;key Shift+Insert;=menu 10857 &Undo Paste\\tCtrl+Z"},
    {"go to last change", "abc|def|ghi",
     "caret 0 1;type X;caret 2 2;=enabled 37227 1;key Ctrl+Shift+G;=caret 1 1;=sel 1 1 1 1"},
    {"last change after undoing everything", "abc|def",
     "caret 0 1;type XY;key Ctrl+Z;caret 3 0;key Ctrl+Shift+G;=caret 0 1;=text abc|def"},
    {"control characters are not typed", "ab",
     "caret 1 0;type \x01\x1b\x7f;=text a\x7f"
     "b"},
};
// In the control character row the literal is split before "b" because a hex escape takes in every
// hex digit that follows, and b is one. That row also fixes that 0x7F is inserted while 0x01 and
// 0x1B are dropped.
INSTANTIATE_TEST_SUITE_P(Typing, EditScript, ::testing::ValuesIn(kTyping));

// Overwrite mode, Delete and Backspace.
const Script kDeleting[] = {
    {"overwrite replaces, appends at the end", "abc|def",
     "key Insert;=enabled 59140 1;caret 1 0;type X;=text aXc|def;caret 3 0;type YZ;=text aXcYZ|def"},
    {"overwrite enter on an inner line moves", "abc|def", "ovr;caret 2 0;type ~;=text abc|def;=caret 0 1"},
    {"overwrite enter on the last line breaks", "abc|def", "ovr;caret 1 1;type ~;=text abc|d|ef"},
    {"overwrite over a multi-byte character",
     "a\xc3\xa9"
     "b",
     "ovr;caret 1 0;type x;=text axb"},
    {"delete at the end of the last line", "ab|cd", "caret 2 1;key Del;=text ab|cd"},
    {"delete at the end of a line joins", "ab|cd", "caret 2 0;key Del;=text abcd;=caret 2 0"},
    {"delete a selection", "abcdef", "select 4 0 1 0;key Del;=text aef;=caret 1 0"},
    {"backspace joins lines", "ab|cd", "caret 0 1;key Back;=text abcd;=caret 2 0"},
    {"backspace without joining", "ab|cd", "nojoin;caret 0 1;key Back;=text ab|cd;=caret 0 1"},
    {"backspace at the start of the text", "ab", "caret 0 0;key Back;=text ab;=caret 0 0"},
    {"backspace with a selection deletes it", "abcd", "select 1 0 3 0;key Back;=text ad"},
    {"backspace and delete take whole characters", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z",
     "caret 10 0;key Back;=text a\xc3\xa9\xe2\x82\xac"
     "z;key Back;=text a\xc3\xa9z;caret 1 0;key Del;=text az"},
    {"a lone invalid byte is one character", "a\xff\xc3\xa9", "caret 2 0;key Back;=text a\xc3\xa9;key Del;=text a"},
    {"word delete left and right", "alpha beta gamma",
     "caret 10 0;key Ctrl+Back;=text alpha  gamma;=caret 6 0;key Ctrl+Del;=text alpha gamma"},
};
// Columns count bytes. In the row on whole characters the letters start at 0, 1, 3, 6 and 10, so
// the caret at 10 stands before z and the first Backspace takes four bytes, the second three.
INSTANTIATE_TEST_SUITE_P(Deleting, EditScript, ::testing::ValuesIn(kDeleting));

// Tab and Shift+Tab.
const Script kTabs[] = {
    {"tab inserts a tab", "ab", "caret 1 0;key Tab;=text a\tb;=caret 2 0"},
    {"tab inserts spaces to the stop", "abcde", "spaces;caret 1 0;key Tab;=text a   bcde;=caret 4 0"},
    {"tab counts characters, not columns", "\tx", "spaces;caret 1 0;key Tab;=text \t   x"},
    {"tab size 64 with spaces", "x",
     "spaces;tab 64;caret 0 0;key Tab;=caret 64 0;=text                                                                "
     " x"},
    {"tab replaces a selection inside a line", "abcdef", "select 4 0 1 0;key Tab;=text a\tef;=caret 2 0"},
    {"block indent touches the selected lines only", "l0|l1|l2|l3|l4|l5|l6",
     "select 2 3 0 5;key Tab;=text l0|l1|l2|\tl3|\tl4|l5|l6;=sel 0 3 0 5;key Ctrl+Z;=text l0|l1|l2|l3|l4|l5|l6"},
    {"block indent to the end of the text", "a|b", "select 0 0 1 1;key Tab;=text \ta|\tb;=sel 0 0 2 1"},
    {"block unindent", "  \tx|      y|\tz|w||   ",
     "select 0 0 2 5;key Shift+Tab;=text x|  y|z|w||;key Ctrl+Z;=text   \tx|      y|\tz|w||   "},
    {"shift tab moves to the previous stop", "        x",
     "caret 8 0;key Shift+Tab;=caret 4 0;caret 6 0;key Shift+Tab;=caret 4 0;caret 0 0;key Shift+Tab;=caret 0 0;"
     "=text         x"},
    {"overwrite tab steps over text", "abcdefgh", "ovr;caret 1 0;key Tab;=caret 4 0;=text abcdefgh"},
};
// Rows without a "tab" step rely on a tab size of 4: from column 1, three spaces reach the stop at
// 4. A block whose end is at column 0 leaves that last line alone, while an end further in
// includes it. Unindent removes up to one level per line: two spaces and a tab go together, six
// spaces become two, and an unindented line stays as it is.
INSTANTIATE_TEST_SUITE_P(Tabs, EditScript, ::testing::ValuesIn(kTabs));

// Case commands (ASCII rules; Unicode mapping is tested against sed elsewhere).
const Script kCase[] = {
    {"sentence case", "hello. world 3.5 x", "select 0 0 18 0;cmd 37306;=text Hello. World 3.5 x;=sel 0 0 18 0"},
    {"title case", "hello-world foo", "select 0 0 15 0;key Ctrl+J;=text Hello-world Foo"},
    {"toggle case", "aBc\xc3\xa9", "select 0 0 5 0;key Ctrl+K;=text AbC\xc3\xa9"},
    {"upper over lines is one step", "ab|cd", "select 1 0 1 1;key Ctrl+U;=text aB|Cd;key Ctrl+Z;=text ab|cd"},
    {"case needs a selection", "ab", "caret 1 0;=enabled 37304 0;key Ctrl+U;=text ab"},
    {"lower case names its step", "AB", "select 0 0 2 0;key Ctrl+L;=text ab;=menu 10857 &Undo Lower case\\tCtrl+Z"},
};
// The sentence row shows that the point in 3.5 starts no new sentence, so x stays small. In the
// title row the letter after a hyphen is not raised.
INSTANTIATE_TEST_SUITE_P(Case, EditScript, ::testing::ValuesIn(kCase));

// A write-protected buffer: the text never changes and undo does nothing.
const Script kReadOnly[] = {
    {"read-only ignores edits", "ab|cd",
     "readonly;=enabled 37901 1;caret 1 0;type xyz~;key Back;key Del;key Tab;key Shift+Tab;clip q;key Ctrl+V;"
     "select 0 0 1 1;key Ctrl+U;key Ctrl+X;key Tab;key Ctrl+Back;=text ab|cd;key Ctrl+Z;=text ab|cd"},
};
// The clipboard is filled before Ctrl+V so that the paste has something to insert. The text is
// compared after the whole run of edits, so a failure does not tell which key got through.
INSTANTIATE_TEST_SUITE_P(ReadOnly, EditScript, ::testing::ValuesIn(kReadOnly));

// Automatic indentation and brace placement (flags 0x20 "indent text inside braces", 0x40
// "indent braces", 0x400 "space before left parentheses").
const Script kAutoIndent[] = {
    {"enter keeps the indentation", "  x", "caret 3 0;type ~y;=text   x|  y"},
    {"enter after an opening brace adds a level", "    if (a) {|f() {",
     "spaces;flags 20;caret 12 0;type ~;=text     if (a) {|        |f() {;caret 5 2;type ~;=text     if (a) {|        "
     "|f() {|    "},
    {"opening brace on a blank line moves in", "    ", "spaces;flags 40;caret 4 0;type {;=text         {;=caret 9 0"},
    {"enter after a closing brace drops a level", "        }", "spaces;flags 40;caret 9 0;type ~;=text         }|    "},
    {"closing brackets move back", "x|	|	|	|	",
     "flags 20;caret 1 1;type };caret 1 2;type );caret 1 3;type ];caret 1 4;type >;=text x|}|)|]|>"},
    {"closing brace on line 0 stays", "	", "flags 20;caret 1 0;type };=text 	}"},
    {"closing brace after spaces goes to the stop", "x|        ", "spaces;flags 20;caret 8 1;type };=text x|    }"},
    {"space before a parenthesis", "f|a |a+|",
     "flags 400;caret 1 0;type (;=text f (|a |a+|;=caret 3 0;caret 2 1;type (;caret 2 2;type (;caret 0 3;type (;"
     "=text f (|a (|a+(|("},
    {"no indentation in overwrite mode", "    x", "ovr;flags 60;caret 5 0;type ~;=text     x|"},
    {"auto indent off", "    x {", "noauto;flags 460;caret 7 0;type ~;=text     x {|"},
    {"indentation is an undo step of its own", "    x",
     "caret 5 0;type ~;=text     x|    ;key Ctrl+Z;=text     x|;=menu 10857 &Undo Typing\\tCtrl+Z;key Ctrl+Z;=text     "
     "x"},
};
INSTANTIATE_TEST_SUITE_P(AutoIndent, EditScript, ::testing::ValuesIn(kAutoIndent));

// Word completion (Ctrl+Space).
const Script kCompletion[] = {
    {"completes from the line above", "printf(1)|pri",
     "caret 3 1;key Ctrl+Space;=text printf(1)|printf;=caret 6 1;"
     "key Ctrl+Z;=text printf(1)|pri"},
    {"nearest above wins", "prize|print|x pri", "caret 5 2;key Ctrl+Space;=text prize|print|x print"},
    {"without one above, the last below", "x|pri|prism|prime", "caret 3 1;key Ctrl+Space;=text x|prime|prism|prime"},
    {"disabled on the first line", "pri printf", "caret 3 0;=enabled 37300 0;key Ctrl+Space;=text pri printf"},
    {"disabled inside a word", "printf|prix", "caret 3 1;=enabled 37300 0;caret 4 1;=enabled 37300 1"},
    {"only the typed word: nothing", "x|pri", "caret 3 1;key Ctrl+Space;=text x|pri"},
};
INSTANTIATE_TEST_SUITE_P(Completion, EditScript, ::testing::ValuesIn(kCompletion));

// The loop checks no results: it passes if every command and state query returns without a buffer
// attached. The clipboard holds text so that a paste is not stopped merely by having nothing to
// insert.
TEST(EditView, EveryCommandWithoutABuffer) {
    RecordingOwner owner;
    MemoryClipboard clipboard;
    clipboard.has = true;
    clipboard.text = "x";
    // The view gets pointers to the owner and the clipboard, so both are declared before it and
    // are destroyed after it.
    CCrystalEditView view(&owner, &clipboard);
    view.OnSize(400, 200);
    for (int id : {43910, 43911, 9001,  57632, 37001, 37002, 42803, 37003, 37004, 37005, 10857, 9000,  37303,
                   37304, 37307, 37305, 37306, 37227, 37300, 37301, 37200, 37210, 37220, 37223, 37224, 37225,
                   37226, 37302, 37308, 37401, 37402, 43411, 41017, 41024, 43412, 43413, 41000}) {
        SCOPED_TRACE(id);
        view.RunCommand(id);
        view.QueryCommandState(id);
    }
    view.OnChar('a');
    view.OnChar('\r');
    EXPECT_EQ(view.QueryCommandState(37902).text, "");
    EXPECT_FALSE(view.QueryCommandState(37902).enabled);
}

}  // namespace
