// The edit view beyond single keystrokes: abbreviations from the settings, Unicode case mapping
// beside GNU sed, UTF-8 staying valid under Backspace and Delete, and random command sequences
// against undo, the block-indent group and a read-only buffer.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>

#include <random>

#include "common/Process.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"
#include "tests/texteditor/EditViewTestSupport.h"
#include "texteditor/CodePage.h"
#include "texteditor/SourceTypes.h"

using namespace orv;
using namespace orv::test;

namespace {

// --- abbreviations -----------------------------------------------------------------------------

struct AbbreviationRig {
    plat::Profile profile;
    RegistryRoot root{profile};
    SourceTypeTable table;
    SourceTypeEntry* row = nullptr;
    std::string expandKey;

    AbbreviationRig() {
        for (int i = 0; i < table.RowCount(); ++i)
            if (table.Row(i).typeId == 4) row = &table.Row(i);
        row->flags = SRC_INSERT_TABS | SRC_AUTO_INDENT | SRC_BRACE_STYLE_A | SRC_BACKSPACE_JOINS_LINES;
        expandKey = "Software\\Kestrane\\Orvella\\" + table.KeyPath().substr(table.KeyPath().find("9\\")) + "\\" +
                    row->name + "\\Expand";
    }
    void Save(const char* name, std::string_view text) {
        ASSERT_TRUE(SaveRegistryString(root.Key(), expandKey.c_str(), name, text));
    }
    void Apply(CCrystalEditView& view) {
        view.SetAbbreviationSource(root.Key(), table.KeyPath());
        view.ApplySourceTypeSettings(row);
    }
};

TEST(EditAbbreviations, LoadOnlyTextValues) {
    AbbreviationRig a;
    a.Save("plain", "text");
    a.Save("Case", "upper");
    const uint8_t bytes[] = {'b', 'i', 'n'};
    ASSERT_TRUE(SaveRegistryBinary(a.root.Key(), a.expandKey.c_str(), "bin", bytes, sizeof bytes));
    ASSERT_TRUE(SaveRegistryCStringArray(a.root.Key(), a.expandKey.c_str(), "multi", {"first", "second"}));
    EditRig rig;
    a.Apply(rig.view);
    std::map<std::string, std::string> want = {{"plain", "text"}, {"Case", "upper"}, {"multi", "first"}};
    EXPECT_EQ(rig.view.Abbreviations(), want);
    EXPECT_TRUE(rig.view.autoIndent);
    EXPECT_TRUE(rig.view.insertTabs);
    EXPECT_FALSE(rig.view.noJoinAtLineStart);

    // Another type without a key leaves the table empty.
    SourceTypeEntry other = *a.row;
    other.name = "Nothing Here";
    rig.view.ApplySourceTypeSettings(&other);
    EXPECT_TRUE(rig.view.Abbreviations().empty());
    EXPECT_FALSE(rig.view.QueryCommandState(ID_EDIT_AUTOEXPAND).enabled);
}

TEST(EditAbbreviations, ExpansionCommandsAndOneUndo) {
    AbbreviationRig a;
    a.Save("br", "{\\n\\t\\n}");
    a.Save("pf", "printf(\\l");
    a.Save("trail", "ab\\");
    a.Save("zed", "a\\zb");
    a.Save("del", "\\e\\e");
    a.Save("bs", "\xc3\xa9\\b\\b");
    a.Save("Up", "U");
    struct Case {
        const char* text;
        TextPos caret;
        const char* want;
        TextPos wantCaret;
    };
    const Case cases[] = {
        // The brace, a line break indented after it, one more unit, a line break keeping the
        // indentation, and the closing brace moved back a level by the bracket rule.
        {"x\nbr", {2, 1}, "x\n{\n\t\t\n\t}", {2, 3}},
        {"x\npf", {2, 1}, "x\nprintf(", {6, 1}},
        {"x\ntrail", {5, 1}, "x\nab", {2, 1}},
        {"x\nzed", {3, 1}, "x\nab", {2, 1}},
        {"x\ndel\n\xe2\x82\xacz", {3, 1}, "x\nz", {0, 1}},
        {"x\nbs", {2, 1}, "x", {1, 0}},      // one character back, then the line join
        {"x\nup", {2, 1}, "x\nup", {2, 1}},  // names compare with case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EditRig rig(c.text);
        a.Apply(rig.view);
        rig.Caret(c.caret.x, c.caret.y);
        EXPECT_TRUE(rig.view.QueryCommandState(ID_EDIT_AUTOEXPAND).enabled);
        ASSERT_TRUE(rig.view.RunCommand(ID_EDIT_AUTOEXPAND));
        EXPECT_EQ(rig.Text(), c.want);
        EXPECT_EQ(rig.view.QueryCaretPos(), c.wantCaret);
        rig.Key(KEY_BACKSPACE, KEYMOD_ALT);  // one Undo restores the abbreviation
        EXPECT_EQ(rig.Text(), c.text);
    }
}

TEST(EditAbbreviations, LargeExpansions) {
    AbbreviationRig a;
    a.Save("big", std::string(1 << 20, 'y'));
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "w\\n";
    a.Save("many", lines);
    EditRig rig("x\nbig");
    a.Apply(rig.view);
    rig.Caret(3, 1);
    rig.view.RunCommand(ID_EDIT_AUTOEXPAND);
    EXPECT_EQ(rig.buffer.QueryLineLength(1), 1 << 20);
    rig.view.RunCommand(ID_EDIT_UNDO);
    rig.buffer.SetWriteProtected(false);
    EditRig many("x\nmany");
    a.Apply(many.view);
    many.Caret(4, 1);
    many.view.RunCommand(ID_EDIT_AUTOEXPAND);
    EXPECT_EQ(many.buffer.QueryLineCount(), 10002);
    many.view.RunCommand(ID_EDIT_UNDO);
    EXPECT_EQ(many.Text(), "x\nmany");
}

// --- case mapping beside GNU sed ---------------------------------------------------------------

std::optional<std::string> SedCase(const std::string& text, bool upper, const ScratchDir& dir) {
    auto file = dir / "in.txt";
    WriteFile(file, text + "\n");
    int exitCode = -1;
    auto out = RunProcessCapture(
        {"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/sed", upper ? "s/.*/\\U&/" : "s/.*/\\L&/", "--", file.string()},
        &exitCode);
    if (!out || exitCode != 0 || out->empty()) return std::nullopt;
    out->pop_back();
    return out;
}

TEST(EditCase, UpperAndLowerAgreeWithSed) {
    if (!HaveTool("/usr/bin/sed")) ORV_SKIP_MISSING() << "sed missing";
    ScratchDir dir;
    // Latin with diacritics and the special cases, Greek with final sigma, Cyrillic, Armenian,
    // full-width Latin, a title-case digraph, and letters whose byte length changes.
    const char* samples[] = {
        "abcXYZ 0123 _!?",
        "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x84\xc3\x96\xc3\x9c \xc3\xa9\xc3\xa8\xc3\xa7\xc3\xb1 \xc5\x99\xc5\xbe\xc4\x8d",
        "stra\xc3\x9f"
        "e \xe1\xba\x9e",                                     // ß stays in upper case; ẞ lowers to ß
        "\xc4\xb0stanbul \xc4\xb1rmak",                       // İ and ı
        "\xc7\x85 \xc7\x84 \xc7\x86",                         // ǅ Ǆ ǆ
        "\xce\xbf\xce\xb4\xcf\x8c\xcf\x82 \xce\xa3\xce\x99",  // οδός ΣΙ
        "\xd0\xbc\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0 \xd0\x81\xd0\xb6",
        "\xd5\xa1\xd5\xa2\xd5\xa3 \xd4\xb1",                           // Armenian
        "\xef\xbd\x81\xef\xbd\x82 \xef\xbc\xa1",                       // full-width a b A
        "\xc8\xba\xe2\xb1\xa5 \xc9\x90",                               // Ⱥ ⱥ ɐ: two and three bytes
        "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xf0\x90\x90\xa8",  // no case, emoji, Deseret
    };
    for (const char* sample : samples) {
        for (bool upper : {true, false}) {
            SCOPED_TRACE(std::string(sample) + (upper ? " upper" : " lower"));
            auto sed = SedCase(sample, upper, dir);
            ASSERT_TRUE(sed);
            EXPECT_EQ(ChangeTextCase(sample, upper ? TextCase::Upper : TextCase::Lower, false), *sed);

            // Through the command: the selection covers the new text, one Undo restores it.
            EditRig rig(std::string("<") + sample + ">");
            int length = rig.buffer.QueryLineLength(0);
            rig.Select(1, 0, length - 1, 0);
            rig.view.RunCommand(upper ? ID_EDIT_UPPERCASE : ID_EDIT_LOWERCASE);
            EXPECT_EQ(rig.Text(), "<" + *sed + ">");
            auto [s, e] = rig.Selection();
            EXPECT_EQ(s, (TextPos{1, 0}));
            EXPECT_EQ(e, (TextPos{1 + int(sed->size()), 0}));
            rig.view.RunCommand(ID_EDIT_UNDO);
            EXPECT_EQ(rig.Text(), std::string("<") + sample + ">");
        }
    }
    // Invalid bytes stay as they are.
    EXPECT_EQ(ChangeTextCase("a\xff\xc3"
                             "b",
                             TextCase::Upper, false),
              "A\xff\xc3"
              "B");
}

TEST(EditCase, AsciiCaseOfLargeTextMatchesTr) {
    if (!HaveTool("/usr/bin/tr")) ORV_SKIP_MISSING() << "tr missing";
    ScratchDir dir;
    std::string text;
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) text += char(32 + rng() % 95);
    WriteFile(dir / "in.txt", text);
    int exitCode = -1;
    auto out = RunProcessCapture({"/usr/bin/env", "LC_ALL=C", "/bin/sh", "-c",
                                  "/usr/bin/tr '[:lower:]' '[:upper:]' < \"$1\"", "sh", (dir / "in.txt").string()},
                                 &exitCode);
    ASSERT_TRUE(out);
    EXPECT_EQ(ChangeTextCase(text, TextCase::Upper, false), *out);
}

// Long texts go through the case change sixteen bytes at a time: runs of ASCII of every length
// broken by multi-byte letters and stray high bytes, and every byte value around the letter
// ranges, change as each piece does on its own.
TEST(EditCase, LongMixedTextsChangeAsTheirPieces) {
    const char* pieces[] = {"\xc3\xa9",
                            "\xc3\x89",
                            "stra\xc3\x9f"
                            "e",
                            "\xce\xa3",
                            "\xff",
                            "\xc4\xb0",
                            "@[`{AZaz"};
    std::mt19937 rng(11);
    for (bool upper : {true, false}) {
        const TextCase mode = upper ? TextCase::Upper : TextCase::Lower;
        std::string text, expected;
        for (int i = 0; i < 3000; ++i) {
            if (rng() % 3 == 0) {
                // Each piece is shorter than sixteen bytes: changed a byte at a time.
                const std::string piece = pieces[rng() % (sizeof pieces / sizeof *pieces)];
                text += piece;
                expected += ChangeTextCase(piece, mode, false);
            } else {
                for (size_t k = 0, n = rng() % 40; k < n; ++k) {
                    const char c = char(1 + rng() % 127);
                    text += c;
                    expected += char(upper ? g_ascii_toupper(c) : g_ascii_tolower(c));
                }
            }
        }
        EXPECT_EQ(ChangeTextCase(text, mode, false), expected) << (upper ? "upper" : "lower");
    }
}

// A case change that keeps every line's length changes the bytes in place: one undo record,
// the lines stay, and undo and redo swap the old and new bytes.
TEST(EditCase, SameLengthChangeOverLinesUndoesAndRedoes) {
    EditRig rig("first line\nsecond \xc3\xa9t\xc3\xa9\nthird line");
    rig.Select(6, 0, 5, 2);
    rig.view.RunCommand(ID_EDIT_UPPERCASE);
    EXPECT_EQ(rig.Text(), "first LINE\nSECOND \xc3\x89T\xc3\x89\nTHIRD line");
    EXPECT_EQ(rig.buffer.QueryUndoRecordCount(), 1);
    auto [s, e] = rig.Selection();
    EXPECT_EQ(s, (TextPos{6, 0}));
    EXPECT_EQ(e, (TextPos{5, 2}));
    EXPECT_TRUE(rig.buffer.IsModified());
    rig.view.RunCommand(ID_EDIT_UNDO);
    EXPECT_EQ(rig.Text(), "first line\nsecond \xc3\xa9t\xc3\xa9\nthird line");
    EXPECT_FALSE(rig.buffer.IsModified());
    rig.view.RunCommand(ID_EDIT_REDO);
    EXPECT_EQ(rig.Text(), "first LINE\nSECOND \xc3\x89T\xc3\x89\nTHIRD line");
    // A change of length (two-byte A with stroke lower-cases to three bytes) takes the replacing way.
    EditRig grow(
        "A\xc8\xba"
        "B\nC");
    grow.Select(0, 0, 1, 1);
    grow.view.RunCommand(ID_EDIT_LOWERCASE);
    EXPECT_EQ(grow.Text(),
              "a\xe2\xb1\xa5"
              "b\nc");
    grow.view.RunCommand(ID_EDIT_UNDO);
    EXPECT_EQ(grow.Text(),
              "A\xc8\xba"
              "B\nC");
}

TEST(EditTyping, CodePageBufferTypesItsBytes) {
    EditRig rig;
    rig.buffer.SetCodePage(CODE_PAGE_CP1250);
    rig.Type("a\xc5\xa1\xe5\xad\x97\xc5\xbd");  // a, š, a character CP1250 lacks, Ž
    EXPECT_EQ(rig.Text(), "a\x9a\x8e");
    rig.Select(0, 0, 3, 0);
    rig.view.RunCommand(ID_EDIT_UPPERCASE);
    EXPECT_EQ(rig.Text(), "A\x8a\x8e");
}

// Changes in place keep the widths the view has measured only where every byte before and after
// is one cell: after each change, its undo and its redo, the longest width is what a new view
// measures on the same text. A tab or a character above ASCII put in must be measured again.
TEST(EditCase, WidthsAfterChangesInPlace) {
    struct Case {
        const char* name;
        const char* text;
        TextPos start, end;
        const char* put;  // nullptr: the Upper case command over the range
    } cases[] = {
        {"ASCII upper case over lines", "ab\nabcdef\nxyz", {1, 0}, {2, 2}, nullptr},
        {"a tab put in on one line", "ab\nabc", {0, 0}, {1, 0}, "\t"},
        {"a tab put in over lines", "abc\nab\nabcd", {3, 0}, {1, 1}, "\r\n\t"},
        {"a tab taken out", "\tab\nabc", {0, 0}, {1, 0}, "x"},
        {"a two-cell character put in", "abc\nab", {0, 0}, {3, 0}, "\xe4\xb8\x80"},
        // lines of 26 bytes: sixteen, eight and two at a time
        {"a tab among sixteen bytes", "abcdefghijklmnopqrstuvwxyz\nab", {0, 0}, {26, 0}, "abcde\tghijklmnopqrstuvwxyz"},
        {"a tab among eight bytes", "abcdefghijklmnopqrstuvwxyz\nab", {0, 0}, {26, 0}, "abcdefghijklmnopqr\ttuvwxyz"},
        {"two bytes for one cell",
         "abcdefghijklmnopqrstuvwxyz\nab",
         {0, 0},
         {26, 0},
         "abc\xc3\xa9"
         "fghijklmnopqrstuvwxyz"},
        {"ASCII upper case of long lines",
         "abcdefghijklmnopqrstuvwxyz\nabcdefghijklmnopqrstuvwxyz0123",
         {0, 0},
         {30, 1},
         nullptr},
        {"UTF-8 upper case", "\xc3\xa9t\xc3\xa9\nab\tc", {0, 0}, {4, 1}, nullptr},
    };
    const auto fresh = [](const std::string& text) {
        EditRig other(text);
        return other.view.LongestLineWidth();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(c.text);
        ASSERT_EQ(rig.view.LongestLineWidth(), fresh(c.text));  // measured before the change
        if (c.put) {
            std::string text = c.put;
            ASSERT_TRUE(rig.buffer.OverwriteTextRange(&rig.view, c.start, c.end, text, UNDO_TYPING));
        } else {
            rig.Select(c.start.x, c.start.y, c.end.x, c.end.y);
            rig.view.RunCommand(ID_EDIT_UPPERCASE);
        }
        const std::string changed = rig.Text();
        EXPECT_NE(changed, c.text);
        EXPECT_EQ(rig.view.LongestLineWidth(), fresh(changed));
        rig.view.RunCommand(ID_EDIT_UNDO);
        EXPECT_EQ(rig.Text(), c.text);
        EXPECT_EQ(rig.view.LongestLineWidth(), fresh(c.text));
        rig.view.RunCommand(ID_EDIT_REDO);
        EXPECT_EQ(rig.Text(), changed);
        EXPECT_EQ(rig.view.LongestLineWidth(), fresh(changed));
    }
}

TEST(EditCase, SingleByteCodePageKeepsLength) {
    // CP1250: š (0x9A) and Š (0x8A), ž (0x9E) and Ž (0x8E), ł (0xB3) and Ł (0xA3).
    EXPECT_EQ(ChangeTextCase("a\x9a\x9e\xb3", TextCase::Upper, true), "A\x8a\x8e\xa3");
    EXPECT_EQ(ChangeTextCase("A\x8a\x8e\xa3", TextCase::Lower, true), "a\x9a\x9e\xb3");
}

// --- UTF-8 stays valid ---------------------------------------------------------------------------

TEST(EditUtf8, BackspaceAndDeleteKeepUtf8Valid) {
    const std::string text =
        "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
        "b\xce\xa9\xe4\xb8\xad\xf0\x90\x8d\x88";
    for (int key : {KEY_BACKSPACE, KEY_DELETE}) {
        EditRig rig(text);
        rig.Caret(key == KEY_BACKSPACE ? int(text.size()) : 0, 0);
        int removed = 0;
        while (rig.buffer.QueryLineLength(0) > 0) {
            rig.Key(key);
            std::string now(rig.buffer.QueryLine(0));
            ASSERT_TRUE(g_utf8_validate(now.data(), gssize(now.size()), nullptr)) << removed;
            ++removed;
        }
        EXPECT_EQ(removed, 8);  // characters, not bytes
    }
}

// --- random sequences ---------------------------------------------------------------------------

// A random edit command (or typed character) of the view.
void RandomStep(EditRig& rig, std::mt19937& rng) {
    static const int commands[] = {ID_EDIT_DELETE,      ID_EDIT_DELETE_BACK,  ID_EDIT_DELETE_WORD_BACK,
                                   ID_EDIT_DELETE_WORD, ID_EDIT_TAB,          ID_EDIT_UNTAB,
                                   ID_EDIT_LOWERCASE,   ID_EDIT_UPPERCASE,    ID_EDIT_SWAPCASE,
                                   ID_EDIT_CAPITALIZE,  ID_EDIT_SENTENCE,     ID_EDIT_PASTE,
                                   ID_EDIT_CUT,         ID_EDIT_AUTOCOMPLETE, ID_EDIT_SWITCH_OVRMODE};
    static const char* typed[] = {"a", " ", "\n", "{", "}", "(", "\xc3\xa9", "\xe2\x82\xac", "\t"};
    int lines = rig.buffer.QueryLineCount();
    int y = int(rng() % unsigned(lines));
    int x = int(rng() % unsigned(rig.buffer.QueryLineLength(y) + 1));
    // Positions on character starts (UTF-8 text).
    while (x > 0 && rig.buffer.IsTrailByteAt(y, x)) --x;
    switch (rng() % 4) {
    case 0: rig.Caret(x, y); break;
    case 1: {
        int y2 = int(rng() % unsigned(lines));
        int x2 = int(rng() % unsigned(rig.buffer.QueryLineLength(y2) + 1));
        while (x2 > 0 && rig.buffer.IsTrailByteAt(y2, x2)) --x2;
        rig.Select(x, y, x2, y2);
        break;
    }
    default: break;
    }
    if (rng() % 2)
        rig.Type(typed[rng() % std::size(typed)]);
    else
        rig.view.RunCommand(commands[rng() % std::size(commands)]);
}

TEST(EditProperties, RandomCommandsUndoToTheOriginal) {
    const std::string original = "int main() {\n    if (x) { return 1; }\n\tprintf(\"\xc3\xa9\");\n}\n\nend";
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        EditRig rig(original);
        rig.clipboard.has = true;
        rig.clipboard.text = "pasted\ntext";
        rig.view.SetViewFlags(rng() % 2 ? SRC_BRACE_STYLE_A | SRC_FUNCTION_BRACE : SRC_BRACE_STYLE_B);
        rig.view.insertTabs = rng() % 2;
        for (int i = 0; i < 60; ++i) RandomStep(rig, rng);
        int guard = 0;
        while (rig.buffer.HasUndo() && guard++ < 10000) rig.view.RunCommand(ID_EDIT_UNDO);
        ASSERT_EQ(rig.Text(), original);
        EXPECT_FALSE(rig.buffer.IsModified());
        // And redo everything, then undo again.
        while (rig.buffer.HasRedo()) rig.view.RunCommand(ID_EDIT_REDO);
        while (rig.buffer.HasUndo()) rig.view.RunCommand(ID_EDIT_UNDO);
        EXPECT_EQ(rig.Text(), original);
    }
}

TEST(EditProperties, ReadOnlyTextNeverChanges) {
    const std::string original = "abc def\n  x {\n\tghi\n";
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        EditRig rig(original);
        rig.buffer.SetWriteProtected(true);
        rig.clipboard.has = true;
        rig.clipboard.text = "z";
        for (int i = 0; i < 100; ++i) RandomStep(rig, rng);
        for (int id : {ID_EDIT_UNDO, ID_EDIT_REDO}) rig.view.RunCommand(id);
        EXPECT_EQ(rig.Text(), original);
    }
}

// Block indent and unindent of many lines are each one change of the buffer with one undo record,
// and so are their undo and redo: the view is told once each time.
TEST(EditProperties, BlockIndentOfManyLinesUndoesInOneStep) {
    struct Counter : TextBufferView {
        int notices = 0;
        void OnBufferChanged(TextBufferView*, const BufferChangeContext*, unsigned, int) override { ++notices; }
    } counter;
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n";
    EditRig rig(text);
    rig.view.insertTabs = false;
    rig.Caret(0, 0);
    rig.Type("x");
    rig.buffer.AttachView(&counter);
    const auto oneChange = [&](const char* what, const std::function<void()>& act) {
        const int records = rig.buffer.QueryUndoRecordCount();
        counter.notices = 0;
        act();
        EXPECT_EQ(counter.notices, 1) << what;
        EXPECT_LE(rig.buffer.QueryUndoRecordCount(), records + 1) << what;
    };
    rig.Select(0, 0, 0, 100000);
    oneChange("indent", [&] { rig.Key(KEY_TAB); });
    EXPECT_EQ(rig.buffer.QueryLine(0), "    xline 0");
    EXPECT_EQ(rig.buffer.QueryLine(99999), "    line 99999");
    EXPECT_EQ(rig.buffer.QueryLine(100000), "");
    EXPECT_EQ(rig.view.QueryCommandState(ID_EDIT_UNDO).text, "&Undo Indent\tCtrl+Z");
    oneChange("undo", [&] { rig.view.RunCommand(ID_EDIT_UNDO); });  // the whole indent in one step
    EXPECT_EQ(rig.buffer.QueryLine(0), "xline 0");
    EXPECT_EQ(rig.buffer.QueryLine(99999), "line 99999");
    oneChange("redo", [&] { rig.view.RunCommand(ID_EDIT_REDO); });
    EXPECT_EQ(rig.buffer.QueryLine(99999), "    line 99999");
    rig.Select(0, 0, 0, 100000);
    oneChange("unindent", [&] { rig.Key(KEY_TAB, KEYMOD_SHIFT); });
    EXPECT_EQ(rig.buffer.QueryLine(50000), "line 50000");
    oneChange("undo", [&] { rig.view.RunCommand(ID_EDIT_UNDO); });  // the whole unindent in one step
    EXPECT_EQ(rig.buffer.QueryLine(0), "    xline 0");
    EXPECT_EQ(rig.buffer.QueryLine(99999), "    line 99999");
    // A selection that ends inside its last line indents that line too (to the caret's next stop).
    rig.Select(2, 2, 7, 5);
    rig.Key(KEY_TAB);
    EXPECT_EQ(rig.buffer.QueryLine(1), "    line 1");
    EXPECT_EQ(rig.buffer.QueryLine(2), "     line 2");
    EXPECT_EQ(rig.buffer.QueryLine(5), "     line 5");
    EXPECT_EQ(rig.buffer.QueryLine(6), "    line 6");
    rig.buffer.DetachView(&counter);

    // Stop in the progress window leaves the text and the history as they were.
    const std::string before = rig.Text();
    const int records = rig.buffer.QueryUndoRecordCount();
    rig.owner.longCommandGoesOn = false;
    rig.Select(0, 0, 0, 100000);
    rig.Key(KEY_TAB);
    EXPECT_GT(rig.owner.longCommandAsks, 0);
    EXPECT_EQ(rig.owner.longCommandEnds, 1 + 3);  // the three block edits above ended too
    EXPECT_EQ(rig.Text(), before);
    EXPECT_EQ(rig.buffer.QueryUndoRecordCount(), records);
}

}  // namespace
