// The source view commands: bookmarks and marks, paired brackets, the source/header ladder over
// a real folder, the shared margin and word-wrap settings, font size, Go to Line and the status
// indicators.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TestSupport.h"
#include "tests/texteditor/EditViewTestSupport.h"
#include "texteditor/SourceTypes.h"

using namespace orv;
using namespace orv::test;

namespace {

struct FakeHost : SourceViewHost {
    std::string path;
    std::vector<std::string> opened;
    int dialogs = 0;
    std::string DocumentPath() const override { return path; }
    void OpenCurrentFile(const std::string& p) override { opened.push_back(p); }
    void RunLineNumberDialog(CCrystalTextView& view) override {
        ++dialogs;
        view.JumpToLine(3, false);
    }
};

TEST(SourceViewBookmarks, NumberedBookmarksMoveAndClear) {
    EditRig rig("0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    CCrystalEditView& v = rig.view;
    rig.Caret(0, 5);
    // Command ids for the numbered bookmarks run in sequence, so base + 3 addresses bookmark 3
    // both for setting and for going to it.
    v.RunCommand(ID_EDIT_SET_BOOKMARK_0 + 3);
    rig.Caret(0, 9);
    v.RunCommand(ID_EDIT_SET_BOOKMARK_0 + 3);
    EXPECT_EQ(rig.buffer.FindLineWithFlag(LINE_NUMBERED_BOOKMARK(3)), 9);
    EXPECT_EQ(rig.buffer.QueryLineFlags(5), 0u);
    rig.Caret(0, 1);
    v.RunCommand(ID_EDIT_GO_BOOKMARK_0 + 3);
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{0, 9}));
    v.RunCommand(ID_EDIT_SET_BOOKMARK_0 + 3);  // again on its line: removed
    EXPECT_EQ(rig.buffer.FindLineWithFlag(LINE_NUMBERED_BOOKMARK(3)), -1);
    rig.Caret(0, 2);
    v.RunCommand(ID_EDIT_GO_BOOKMARK_0 + 3);  // none: the caret stays
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{0, 2}));

    // Bookmarks 0 and 9, the two ends of the range, are set on different lines, and a single
    // command must clear both.
    v.RunCommand(ID_EDIT_SET_BOOKMARK_0 + 0);
    rig.Caret(0, 7);
    v.RunCommand(ID_EDIT_SET_BOOKMARK_0 + 9);
    v.RunCommand(ID_EDIT_CLEAR_BOOKMARKS);
    // The mask covers ten flag bits at once, so one search shows that no line has kept any of
    // them.
    EXPECT_EQ(rig.buffer.FindLineWithAnyFlag(0x3FF), -1);
}

TEST(SourceViewBookmarks, MarksAndTheirCommandStates) {
    EditRig rig("a\nb\nc\nd\ne");
    CCrystalEditView& v = rig.view;
    EXPECT_FALSE(v.QueryCommandState(ID_EDIT_GOTO_NEXT_BOOKMARK).enabled);
    rig.Caret(0, 1);
    rig.Key(KEY_F2, KEYMOD_ALT);
    rig.Caret(0, 3);
    rig.Key(KEY_F2, KEYMOD_ALT);
    EXPECT_TRUE(v.MarksPresent());
    // The caret starts in column 1, yet both jumps below land in column 0: going to a mark does
    // not keep the column.
    rig.Caret(1, 4);
    rig.Key(KEY_F2, KEYMOD_CTRL);  // next wraps to line 1
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{0, 1}));
    rig.Key(KEY_F2, KEYMOD_SHIFT);  // previous wraps to line 3
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{0, 3}));
    rig.Key(KEY_F2, KEYMOD_ALT);  // off on line 3; line 1 keeps its mark
    EXPECT_TRUE(v.QueryCommandState(ID_EDIT_CLEAR_ALL_BOOKMARKS).enabled);
    rig.Caret(0, 1);
    rig.Key(KEY_F2, KEYMOD_ALT);  // the last mark goes
    // The commands follow the marks that are left. They were still enabled with one mark remaining
    // and are disabled once the last is toggled off.
    for (int id : {ID_EDIT_GOTO_NEXT_BOOKMARK, ID_EDIT_GOTO_PREV_BOOKMARK, ID_EDIT_CLEAR_ALL_BOOKMARKS})
        EXPECT_FALSE(v.QueryCommandState(id).enabled) << id;
    rig.Key(KEY_F2, KEYMOD_ALT);
    rig.Caret(0, 4);
    rig.Key(KEY_F2, KEYMOD_ALT);
    rig.Key(KEY_F2, KEYMOD_CTRL | KEYMOD_SHIFT);
    EXPECT_EQ(rig.buffer.FindLineWithFlag(LINE_BOOKMARK), -1);
    EXPECT_FALSE(v.MarksPresent());
}

// A text as lines, for the bracket scan.
struct Lines : SearchLineSource {
    // QueryLineText hands out pointers into these strings, so the list must not change while a
    // scan is running.
    std::vector<std::string> lines;
    int QueryLineCount() const override { return int(lines.size()); }
    int QueryLineLength(int l) const override { return int(lines[size_t(l)].size()); }
    const char* QueryLineText(int l) const override { return lines[size_t(l)].c_str(); }
};

TEST(SourceViewBrackets, PairedBracketScan) {
    // The order is block comment start, block comment end, line comment start. The second set
    // leaves all three empty, and an empty marker must not count as found at every position.
    const CommentMarkers c{"/*", "*/", "//"};
    const CommentMarkers none{};
    struct Case {
        const char* name;
        std::vector<std::string> text;
        // Positions are column first, then line, both from 0. The caret may stand on a bracket or
        // just after one.
        TextPos caret;
        CommentMarkers markers;
        bool found;
        TextPos target;
    };
    const Case cases[] = {
        {"caret on the closer of f()", {"f()"}, {2, 0}, c, true, {1, 0}},
        {"caret after the last closer", {"(a(b))"}, {6, 0}, c, true, {1, 0}},
        {"caret on the opener, forward", {"x (a(b)) y"}, {2, 0}, c, true, {7, 0}},
        {"block comment skipped forward", {"(a /* ) */ b)"}, {0, 0}, c, true, {12, 0}},
        {"block comment skipped backward", {"( /* ( */ )"}, {10, 0}, c, true, {0, 0}},
        {"line comment on a later line", {"(x", "// )", ")"}, {0, 0}, c, true, {0, 2}},
        {"markers compare without case", {"(x", "REM )", ")"}, {0, 0}, {"", "", "rem"}, true, {0, 2}},
        {"less-than is a bracket", {"a < b >"}, {2, 0}, c, true, {6, 0}},
        {"quotes are not recognised", {"(\")\")"}, {0, 0}, c, true, {2, 0}},
        {"empty markers never match", {"( /* ) */ )"}, {0, 0}, none, true, {5, 0}},
        {"starting inside a comment skips to its next start", {"/* ( */ ) /* x */ )"}, {3, 0}, c, false, {}},
        {"unmatched", {"((", "x"}, {0, 0}, c, false, {}},
        {"no bracket at the caret", {"abc"}, {1, 0}, c, false, {}},
        {"caret beyond the line", {"()"}, {9, 0}, c, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Lines lines;
        lines.lines = k.text;
        // No case expects this position, so a scan that reports success without writing a target
        // fails the comparison. When nothing is found, the target is not compared.
        TextPos target{-7, -7};
        EXPECT_EQ(FindPairedBracket(lines, k.caret, k.markers, target), k.found);
        if (k.found) EXPECT_EQ(target, k.target);
    }
}

TEST(SourceViewBrackets, UnmatchedOverAMillionLines) {
    Lines lines;
    // Each line has a comment to skip, and with no closer the first scan must read to the very
    // end. Work that grew faster than the text, or a call nested for each line, would show up
    // here.
    lines.lines.assign(1000000, "x /* y */ z");
    lines.lines[0] = "{";
    TextPos target;
    EXPECT_FALSE(FindPairedBracket(lines, {0, 0}, {"/*", "*/", "//"}, target));
    lines.lines.back() = "}";
    EXPECT_TRUE(FindPairedBracket(lines, {0, 0}, {"/*", "*/", "//"}, target));
    EXPECT_EQ(target, (TextPos{0, 999999}));
    // The caret is after the closer on the last line, so the scan runs backward over the whole
    // text and ends after the opener, in column 1.
    EXPECT_TRUE(FindPairedBracket(lines, {1, 999999}, {"/*", "*/", "//"}, target));
    EXPECT_EQ(target, (TextPos{1, 0}));
}

TEST(SourceViewBrackets, CommandUsesTheSourceTypeMarkers) {
    SourceTypeTable table;
    // A copy, so the table keeps its own row. It is declared before the rig because the view goes
    // on using the row it is given, and locals are destroyed in reverse order.
    SourceTypeEntry row = *table.RowById(4);
    EditRig rig("if (a /* ) */) {\n}");
    rig.view.ApplySourceTypeSettings(&row);
    rig.Caret(3, 0);
    EXPECT_TRUE(rig.view.QueryCommandState(ID_EDIT_MATCHBRACE).enabled);
    rig.Key('[', KEYMOD_CTRL);
    // The bracket at column 9 is inside the comment, so the match for column 3 is the one at 13.
    // That works only if the markers came from the applied row.
    EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{13, 0}));
    rig.Caret(16, 0);  // after "{": caret-after, goes after "}"
    rig.view.RunCommand(ID_EDIT_MATCHBRACE);
    EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{1, 1}));
    // Column 1 has "f" on the right and "i" on the left, so there is no bracket on either side and
    // the command is disabled.
    rig.Caret(1, 0);
    EXPECT_FALSE(rig.view.QueryCommandState(ID_EDIT_MATCHBRACE).enabled);
}

TEST(SourceViewHeaders, LadderOverAFolder) {
    ScratchDir dir;
    auto touch = [&](const char* name) { WriteFile(dir / name, "x"); };
    // Cuts the result down to the bare file name, or to an empty string if there is no candidate,
    // so the checks do not depend on where the scratch folder is.
    auto pick = [&](const char* name) {
        std::string found = SourceHeaderCandidate((dir / name).string(), ProbeFileIgnoringCase);
        return found.empty() ? std::string() : std::filesystem::path(found).filename().string();
    };
    touch("x.cpp");
    touch("x.h");
    touch("x.hpp");
    EXPECT_EQ(pick("x.cpp"), "x.h");  // even when x.hpp exists
    // There is no "x.C" in the folder: the starting file itself need not exist, as only its name
    // decides what is looked for.
    EXPECT_EQ(pick("x.C"), "x.h");
    EXPECT_EQ(pick("X.CPP"), "x.h");  // the name that differs only in case
    // Repeated switching goes round in a circle here: x.cpp to x.h, x.h to x.hpp, and x.hpp back
    // to x.cpp.
    EXPECT_EQ(pick("x.h"), "x.hpp");
    EXPECT_EQ(pick("x.hpp"), "x.cpp");

    // Files are added from the lowest rank up, and each new one takes over from the last. For a
    // header the order is therefore .hpp, .inl, .c, .cpp.
    touch("a.h");
    EXPECT_EQ(pick("a.h"), "");
    touch("a.cpp");
    EXPECT_EQ(pick("a.h"), "a.cpp");
    touch("a.c");
    EXPECT_EQ(pick("a.h"), "a.c");
    touch("a.inl");
    EXPECT_EQ(pick("a.h"), "a.inl");
    // From an .inl file the .c is taken although a.cpp and a.h exist as well.
    EXPECT_EQ(pick("a.inl"), "a.c");
    touch("a.hpp");
    EXPECT_EQ(pick("a.h"), "a.hpp");

    EXPECT_EQ(pick("noext"), "");
    EXPECT_EQ(pick("x.txt"), "");
    std::filesystem::create_directory(dir / "f.h");  // a folder is no header
    touch("f.cpp");
    EXPECT_EQ(pick("f.cpp"), "");
    // The link has a fitting name but its target does not exist. The probe has to look through the
    // link, or the view would be told to open a file that is not there.
    ASSERT_EQ(symlink("missing.h", (dir / "g.h").c_str()), 0);  // a dangling link
    touch("g.cpp");
    EXPECT_EQ(pick("g.cpp"), "");
}

TEST(SourceViewHeaders, CommandOpensThroughTheHostInCViewsOnly) {
    ScratchDir dir;
    WriteFile(dir / "m.c", "int x;");
    WriteFile(dir / "m.h", "extern int x;");
    SourceTypeTable table;
    SourceTypeEntry c = *table.RowById(4);
    SourceTypeEntry plain = table.Row(0);
    FakeHost host;
    // The other file is looked for next to the path the host reports; the text in the rig plays no
    // part in it.
    host.path = (dir / "m.c").string();
    EditRig rig("int x;");
    rig.view.SetSourceViewHost(&host);
    rig.view.ApplySourceTypeSettings(&plain);
    EXPECT_FALSE(rig.view.QueryCommandState(ID_EDIT_SWITCH_SOURCE_HEADER).enabled);
    // Run on purpose while disabled: the command checks the source type itself and does not rely
    // on the caller having asked for its state.
    rig.view.RunCommand(ID_EDIT_SWITCH_SOURCE_HEADER);
    EXPECT_TRUE(host.opened.empty());
    rig.view.ApplySourceTypeSettings(&c);
    EXPECT_TRUE(rig.view.QueryCommandState(ID_EDIT_SWITCH_SOURCE_HEADER).enabled);
    rig.view.RunCommand(ID_EDIT_SWITCH_SOURCE_HEADER);
    // Comparing the whole list also proves that the file was opened exactly once, and that the
    // earlier try in the plain view added nothing.
    EXPECT_EQ(host.opened, (std::vector<std::string>{(dir / "m.h").string()}));
}

TEST(SourceViewSettings, MarginAndWrapWriteTheSharedRow) {
    SourceTypeTable table;
    SourceTypeEntry row = *table.RowById(4);
    // Both flags are forced to a known start, margin on and wrap off, so the two toggles below
    // have a fixed outcome whatever the table's defaults are.
    row.flags |= SRC_SELECTION_MARGIN;
    row.flags &= ~uint32_t(SRC_WORD_WRAP);
    EditRig one("a"), two("b");
    one.view.ApplySourceTypeSettings(&row);
    // Both views get the same row object, not copies of it. A toggle in the first writes into that
    // row, which is how the second can pick it up later.
    two.view.ApplySourceTypeSettings(&row);
    one.view.RunCommand(ID_VIEW_SELMARGIN);
    one.view.RunCommand(ID_VIEW_WORDWRAP);
    EXPECT_FALSE(one.view.IsSelectionMarginShown());
    EXPECT_TRUE(one.view.IsWordWrapOn());
    EXPECT_TRUE(one.view.QueryCommandState(ID_VIEW_WORDWRAP).checked);
    EXPECT_FALSE(row.flags & SRC_SELECTION_MARGIN);
    EXPECT_TRUE(row.flags & SRC_WORD_WRAP);
    EXPECT_TRUE(two.view.IsSelectionMarginShown());  // until its settings are applied again
    two.view.ApplySourceTypeSettings(&row);
    EXPECT_FALSE(two.view.IsSelectionMarginShown());
    EXPECT_TRUE(two.view.IsWordWrapOn());
}

TEST(SourceViewSettings, FontPagesLineDialogAndIndicators) {
    EditRig rig("\tab\ncd\nef\ngh");
    CCrystalEditView& v = rig.view;
    // Far more steps than the range needs: the height must stop at the limit and stay there, first
    // at the top and then at the bottom.
    for (int i = 0; i < 200; ++i) v.RunCommand(ID_VIEW_LARGER_FONT);
    EXPECT_EQ(v.BaseFontHeight(), FONT_HEIGHT_MAX);
    for (int i = 0; i < 200; ++i) v.RunCommand(ID_VIEW_SMALLER_FONT);
    EXPECT_EQ(v.BaseFontHeight(), FONT_HEIGHT_MIN);

    EXPECT_EQ(v.QueryCommandState(ID_INDICATOR_POSITION).text, "Ln 1, Col 1");
    rig.Caret(1, 0);
    // The caret is one character in, but that character is a tab. The column shown counts the
    // width on screen, 4 for the tab, and starts from 1, which gives 5.
    EXPECT_EQ(v.QueryCommandState(ID_INDICATOR_POSITION).text, "Ln 1, Col 5");
    EXPECT_EQ(v.QueryCommandState(ID_INDICATOR_CRLF).text, "DOS");
    rig.buffer.ChangeLineEndStyle(LINE_END_LF);
    EXPECT_EQ(v.QueryCommandState(ID_INDICATOR_CRLF).text, "UNIX");
    // The indicator gives its text even when overwrite is off; the enabled state alone tells the
    // two modes apart.
    EXPECT_EQ(v.QueryCommandState(ID_EDIT_INDICATOR_OVR).text, "OVR");
    EXPECT_FALSE(v.QueryCommandState(ID_EDIT_INDICATOR_OVR).enabled);

    v.RunCommand(ID_VIEW_LAST_PAGE);
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{2, 3}));
    v.RunCommand(ID_VIEW_FIRST_PAGE);
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{0, 0}));

    FakeHost host;
    v.SetSourceViewHost(&host);
    rig.Key('G', KEYMOD_CTRL);
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_EQ(v.QueryCaretPos().y, 2);
}

}  // namespace
