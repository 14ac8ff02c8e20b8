/*
 * Exercises a line-based text buffer through its edit, undo, bookmark and copy calls. Edits go in
 * as line and character; the buffer answers with the end position, and an attached view gets
 * change notices, with a context that moves stored positions along. RecordingView keeps those
 * notices and positions so that a test can check what a change announced as well as the text it
 * left. Positions are written as {character, line}, the reverse of the argument order of the edit
 * calls. Several tests rest on the undo position, a count of records that redo raises and undo
 * lowers and against which the saved state is compared.
 */
#include "texteditor/TextBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace orv;

namespace {

struct Notice {
    unsigned flags;
    int line;
    bool hasContext;
};

class RecordingView : public TextBufferView {
public:
    void OnBufferChanged(TextBufferView*, const BufferChangeContext* ctx, unsigned flags, int line) override {
        notices.push_back({flags, line, ctx != nullptr});
        for (TextPos& p : tracked)
            if (ctx) ctx->AdjustPosition(p);
    }
    void AfterEditAction(int action, std::string_view text) override {
        lastAction = action;
        lastText = std::string(text);
    }
    std::vector<Notice> notices;
    std::vector<TextPos> tracked;
    int lastAction = 0;
    std::string lastText;
};

std::string AllText(const CCrystalTextBuffer& b) {
    std::string s;
    int last = b.QueryLineCount() - 1;
    b.CopyText(0, 0, last, b.QueryLineLength(last), s, "\n");
    return s;
}

// Keeps apart what AllText joins: one line "x\ny" and the two lines "x" and "y" look the same
// there.
std::vector<std::string> Lines(const CCrystalTextBuffer& b) {
    std::vector<std::string> v;
    for (int l = 0; l < b.QueryLineCount(); ++l) v.emplace_back(b.QueryLine(l));
    return v;
}

// Outside an open undo group each call makes an undo step of its own. A failed ASSERT leaves this
// helper and not the test that called it.
void Insert(CCrystalTextBuffer& b, int line, int ch, std::string_view text, TextBufferView* view = nullptr,
            int action = UNDO_TYPING) {
    int el = 0, ec = 0;
    ASSERT_TRUE(b.InsertTextAt(view, line, ch, text, el, ec, action));
}

}  // namespace

TEST(TextBuffer, InsertionSplitsLinesAtCrOnly) {
    // CR ends a line and takes one directly following CR or LF with it; LF by itself is ordinary
    // text. So in "a\r\r\rb" the first two CRs are one break and the third is another, which
    // leaves an empty line between a and b. The NUL row gives its length of 3, since a string
    // built from a bare literal would stop after a.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        TextPos end;
        unsigned flags;
    } cases[] = {
        {"cr lf breaks once", std::string("a\r\nb"), {"a", "b"}, {1, 1}, CHANGE_TEXT | CHANGE_LINE_COUNT},
        {"lone lf stays in the line", std::string("x\ny"), {"x\ny"}, {3, 0}, CHANGE_SINGLE_LINE | CHANGE_TEXT},
        {"cr cr is one break", std::string("x\r\ry"), {"x", "y"}, {1, 1}, CHANGE_TEXT | CHANGE_LINE_COUNT},
        {"lone cr breaks", std::string("x\ry"), {"x", "y"}, {1, 1}, CHANGE_TEXT | CHANGE_LINE_COUNT},
        {"cr cr cr gives two breaks", std::string("a\r\r\rb"), {"a", "", "b"}, {1, 2}, CHANGE_TEXT | CHANGE_LINE_COUNT},
        {"nul bytes are text",
         std::string("a\0b", 3),
         {std::string("a\0b", 3)},
         {3, 0},
         CHANGE_SINGLE_LINE | CHANGE_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCrystalTextBuffer b;
        b.StartEmpty();
        RecordingView v;
        b.AttachView(&v);
        int el = -1, ec = -1;
        ASSERT_TRUE(b.InsertTextAt(&v, 0, 0, c.text, el, ec, UNDO_TYPING));
        EXPECT_EQ(Lines(b), c.lines);
        EXPECT_EQ((TextPos{ec, el}), c.end);
        ASSERT_EQ(v.notices.size(), 1u);
        EXPECT_EQ(v.notices[0].flags, c.flags);
        EXPECT_EQ(v.notices[0].line, 0);
        EXPECT_TRUE(b.IsModified());
        EXPECT_EQ((b.QueryLastChange()), c.end);
        b.DetachView(&v);
    }
}

TEST(TextBuffer, InsertIntoMiddleKeepsTailAndCapacityRule) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    Insert(b, 0, 0, "hello world");
    int el = 0, ec = 0;
    ASSERT_TRUE(b.InsertTextAt(nullptr, 0, 5, ",\r\nnew", el, ec, UNDO_PASTE));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{"hello,", "new world"}));
    EXPECT_EQ(el, 1);
    EXPECT_EQ(ec, 3);  // end of the inserted text, not of the line
    // Capacity is the next multiple of 16 strictly above the length: 6 and 9 bytes here both give
    // 16, and a line of 16 bytes would need 32.
    for (int l = 0; l < b.QueryLineCount(); ++l) {
        int len = b.QueryLineLength(l), cap = b.QueryLineCapacity(l);
        EXPECT_GT(cap, len);
        EXPECT_LE(cap, len + 16);
        EXPECT_EQ(cap % 16, 0);
    }
}

TEST(TextBuffer, DeletionAcrossLinesJoinsAndAdjustsPositions) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    Insert(b, 0, 0, "l0\r\nl1\r\nabcdef\r\nline3\r\nxyzuvwq\r\nline5");
    RecordingView v;
    v.tracked = {{2, 5}, {5, 4}, {4, 3}, {1, 2}, {4, 2}, {0, 1}};
    b.AttachView(&v);
    ASSERT_TRUE(b.DeleteTextRange(&v, 2, 3, 4, 1, UNDO_DELETE));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{"l0", "l1", "abcyzuvwq", "line5"}));
    EXPECT_EQ(v.tracked[0], (TextPos{2, 3}));  // line 5 moves to line 3
    EXPECT_EQ(v.tracked[1], (TextPos{7, 2}));  // char 5 of line 4 -> char 7 of line 2
    EXPECT_EQ(v.tracked[2], (TextPos{3, 2}));  // inside the range -> the start
    EXPECT_EQ(v.tracked[3], (TextPos{1, 2}));  // before the start on the start line
    EXPECT_EQ(v.tracked[4], (TextPos{3, 2}));  // after the start on the start line
    EXPECT_EQ(v.tracked[5], (TextPos{0, 1}));  // earlier lines stay
    ASSERT_EQ(v.notices.size(), 1u);
    EXPECT_EQ(v.notices[0].flags, CHANGE_TEXT | CHANGE_LINE_COUNT);
    EXPECT_EQ(v.notices[0].line, 2);
    EXPECT_EQ(v.lastAction, UNDO_DELETE);
    EXPECT_EQ(v.lastText, "def\r\nline3\r\nx");

    TextPos caret;
    ASSERT_TRUE(b.UndoLastGroup(caret));
    EXPECT_EQ(AllText(b), "l0\nl1\nabcdef\nline3\nxyzuvwq\nline5");
    // Undoing a deletion puts the caret at the end of the restored text, not at its start.
    EXPECT_EQ(caret, (TextPos{1, 4}));
    b.DetachView(&v);
}

TEST(TextBuffer, InsertionContextMovesOnlyLaterPositions) {
    InsertionContext ctx({3, 2}, {4, 5});
    struct {
        TextPos in, out;
    } rows[] = {{{9, 1}, {9, 1}}, {{3, 2}, {3, 2}}, {{2, 2}, {2, 2}}, {{5, 2}, {6, 5}}, {{0, 4}, {0, 7}}};
    for (auto& r : rows) {
        TextPos p = r.in;
        ctx.AdjustPosition(p);
        EXPECT_EQ(p, r.out) << r.in.x << "," << r.in.y;
    }
}

TEST(TextBuffer, MergedGroupUndoesAsOneStepToItsStart) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    Insert(b, 0, 0, "base ");
    RecordingView v;
    for (const char* ch : {"a", "b", "c"}) {
        // The true argument joins this group to the step before it, so the three groups and the
        // first insert form a single chain.
        b.OpenUndoGroup(true);
        int el, ec;
        ASSERT_TRUE(b.InsertTextAt(&v, 0, b.QueryLineLength(0), ch, el, ec, UNDO_TYPING));
        b.CloseUndoGroup(&v);
    }
    EXPECT_EQ(AllText(b), "base abc");
    TextPos caret;
    ASSERT_TRUE(b.UndoLastGroup(caret));
    // The first typed group merged into the "base " group as well: merging joins the previous group.
    EXPECT_EQ(AllText(b), "");
    EXPECT_EQ(caret, (TextPos{0, 0}));
    EXPECT_FALSE(b.HasUndo());
    ASSERT_TRUE(b.RedoNextGroup(caret));
    EXPECT_EQ(AllText(b), "base abc");
    EXPECT_EQ(caret, (TextPos{8, 0}));

    // Without merge every group is its own step.
    CCrystalTextBuffer c;
    c.StartEmpty();
    for (const char* ch : {"a", "b"}) {
        c.OpenUndoGroup(false);
        int el, ec;
        c.InsertTextAt(&v, 0, c.QueryLineLength(0), ch, el, ec, UNDO_TYPING);
        c.CloseUndoGroup(&v);
    }
    ASSERT_TRUE(c.UndoLastGroup(caret));
    EXPECT_EQ(AllText(c), "a");
    std::string name;
    EXPECT_TRUE(c.DescribeUndo(name));
    EXPECT_EQ(name, "Typing");
    EXPECT_TRUE(c.DescribeRedo(name));
    EXPECT_EQ(name, "Typing");
}

TEST(TextBuffer, TrimmingDropsWholeOldestGroup) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    // Group 1: three records; then single-record groups up to the limit.
    b.OpenUndoGroup();
    for (int i = 0; i < 3; ++i) Insert(b, 0, 0, "g");
    b.CloseUndoGroup();
    // Starting at 3 counts the records of the first group, so the history is exactly full after
    // this loop.
    for (int i = 3; i < UNDO_SIZE_LIMIT; ++i) Insert(b, 0, 0, "x");
    EXPECT_EQ(b.QueryUndoRecordCount(), UNDO_SIZE_LIMIT);
    Insert(b, 0, 0, "y");
    // The extra insert pushes out all three records of the first group, though dropping one would
    // make room: undoing what is left of a cut group would stop halfway through that step.
    EXPECT_EQ(b.QueryUndoRecordCount(), UNDO_SIZE_LIMIT - 3 + 1);
    EXPECT_EQ(b.QueryUndoPosition(), b.QueryUndoRecordCount());
    // Everything left undoes; the first group's text stays.
    TextPos caret;
    while (b.HasUndo()) ASSERT_TRUE(b.UndoLastGroup(caret));
    EXPECT_EQ(AllText(b), "ggg");
}

TEST(TextBuffer, GroupBeingBuiltIsNeverTrimmed) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    b.SetUndoLimit(8);
    Insert(b, 0, 0, "start");
    b.OpenUndoGroup();
    // Twenty records exceed the limit of 8, but the open group must stay whole, or one undo would
    // leave some of the z characters behind.
    for (int i = 0; i < 20; ++i) Insert(b, 0, 0, "z");
    b.CloseUndoGroup();
    TextPos caret;
    ASSERT_TRUE(b.UndoLastGroup(caret));
    EXPECT_EQ(AllText(b), "start");
}

TEST(TextBuffer, ModifiedFlagFollowsSavedPosition) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    EXPECT_FALSE(b.IsModified());
    Insert(b, 0, 0, "a");
    Insert(b, 0, 1, "b");
    TextPos caret;
    ASSERT_TRUE(b.UndoLastGroup(caret));
    ASSERT_TRUE(b.UndoLastGroup(caret));
    EXPECT_FALSE(b.IsModified());  // back at the loaded text
    ASSERT_TRUE(b.RedoNextGroup(caret));
    EXPECT_TRUE(b.IsModified());
}

TEST(TextBuffer, TrimmedSavedPositionNeverReportsUnmodified) {
    // Saved at position 5; 1024 more records trim the history past it. Undoing everything must
    // not land on a stale "saved" number while the text differs from the saved file.
    CCrystalTextBuffer b;
    b.StartEmpty();
    b.SetUndoLimit(16);
    for (int i = 0; i < 5; ++i) Insert(b, 0, 0, "s");
    b.MarkSavedState();
    for (int i = 0; i < 30; ++i) Insert(b, 0, 0, "t");
    // Trimming renumbers the records that remain, so 5 would come to stand for another text. The
    // saved position becomes -1, which no undo position equals.
    EXPECT_EQ(b.QuerySavedPosition(), -1);
    TextPos caret;
    while (b.HasUndo()) {
        ASSERT_TRUE(b.UndoLastGroup(caret));
        EXPECT_TRUE(b.IsModified());
    }

    // Saved in the redo tail that a new edit drops.
    CCrystalTextBuffer c;
    c.StartEmpty();
    Insert(c, 0, 0, "a");
    Insert(c, 0, 1, "b");
    c.MarkSavedState();  // saved "ab"
    ASSERT_TRUE(c.UndoLastGroup(caret));
    Insert(c, 0, 1, "X");  // drops "b" and with it the saved state
    // The save was made at position 2, and after the undo the new insert reaches position 2 again
    // with "aX". Keeping the number 2 would make that text look saved.
    EXPECT_EQ(c.QuerySavedPosition(), -1);
    ASSERT_TRUE(c.UndoLastGroup(caret));
    EXPECT_TRUE(c.IsModified());
    ASSERT_TRUE(c.RedoNextGroup(caret));
    EXPECT_TRUE(c.IsModified());
}

TEST(TextBuffer, ReadOnlyRefusesEditsAndHistoryMoves) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    Insert(b, 0, 0, "abc");
    b.SetWriteProtected(true);
    int el, ec;
    EXPECT_FALSE(b.InsertTextAt(nullptr, 0, 0, "x", el, ec, UNDO_TYPING));
    EXPECT_FALSE(b.DeleteTextRange(nullptr, 0, 0, 0, 1, UNDO_DELETE));
    EXPECT_EQ(b.QueryUndoRecordCount(), 1);
    TextPos caret;
    // A refused undo must leave the position at 1; moving it without changing the text would put
    // history and text out of step.
    EXPECT_FALSE(b.UndoLastGroup(caret));
    EXPECT_EQ(b.QueryUndoPosition(), 1);
    EXPECT_EQ(AllText(b), "abc");
    b.SetWriteProtected(false);
    ASSERT_TRUE(b.UndoLastGroup(caret));
    b.SetWriteProtected(true);
    EXPECT_FALSE(b.RedoNextGroup(caret));
    EXPECT_EQ(b.QueryUndoPosition(), 0);
}

TEST(TextBuffer, EmptyEditStillNotifiesAndRecords) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    RecordingView v;
    b.AttachView(&v);
    // An empty text changes no bytes, yet it goes the normal way: one notice, one record and the
    // modified state.
    Insert(b, 0, 0, "", &v);
    ASSERT_EQ(v.notices.size(), 1u);
    EXPECT_EQ(v.notices[0].flags, CHANGE_SINGLE_LINE | CHANGE_TEXT);
    EXPECT_TRUE(b.IsModified());
    EXPECT_EQ(b.QueryUndoRecordCount(), 1);
    b.DetachView(&v);
}

// Bytes changed in place take the range's own shape: each line's part as long as it was, CR LF
// between the parts and no CR inside one; any other text is refused and nothing changes.
TEST(TextBuffer, OverwriteTakesOnlyTheRangesShape) {
    // The range covers "xy", "abcd" and "z", so a fitting text has parts of 2, 4 and 1 bytes, 11
    // with the two CR LF pairs. Four of the refused rows are 11 bytes long too, which shows that
    // total length does not decide; the place and form of the breaks do.
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {"XY\r\nABCD\r\nZ", true},   {"XY\r\nABCD\r\nZZ", false}, {"XY\r\nABC\r\nZ", false},
        {"XY\r\nAB\rD\r\nZ", false}, {"XY\nABCDE\r\nZ", false},   {"XY\r\nABCD\nZ", false},
        {"XY\r\r\nABC\r\nZ", false}, {"XYABCD\r\n\r\nZ", false},
    };
    for (const Case& c : cases) {
        CCrystalTextBuffer b;
        b.StartEmpty();
        Insert(b, 0, 0, "12xy\rabcd\rz9");
        std::string text = c.text;
        EXPECT_EQ(b.OverwriteTextRange(nullptr, {2, 0}, {1, 2}, text, UNDO_TYPING), c.taken) << c.text;
        EXPECT_EQ(AllText(b), c.taken ? "12XY\nABCD\nZ9" : "12xy\nabcd\nz9") << c.text;
    }
}

TEST(TextBuffer, NumberedBookmarksAreExclusive) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    std::string breaks;
    for (int i = 0; i < 20; ++i) breaks += "\r\n";
    Insert(b, 0, 0, breaks);
    RecordingView v;
    b.AttachView(&v);
    const uint32_t bm3 = LINE_NUMBERED_BOOKMARK(3);
    b.ChangeLineFlag(4, bm3, true, true);
    v.notices.clear();
    b.ChangeLineFlag(10, bm3, true, true);
    EXPECT_EQ(b.QueryLineFlags(4) & bm3, 0u);
    EXPECT_EQ(b.QueryLineFlags(10) & bm3, bm3);
    ASSERT_EQ(v.notices.size(), 2u);
    EXPECT_EQ(v.notices[0].line, 4);
    EXPECT_EQ(v.notices[1].line, 10);
    EXPECT_EQ(v.notices[1].flags, CHANGE_SINGLE_LINE | CHANGE_FLAGS_ONLY);
    v.notices.clear();
    b.ChangeLineFlag(10, bm3, true, true);
    EXPECT_TRUE(v.notices.empty());
    b.ChangeLineFlag(10, 0x3, true, true);  // two bits: nothing
    EXPECT_TRUE(v.notices.empty());
    EXPECT_EQ(b.FindLineWithFlag(0x3), -1);
    EXPECT_EQ(b.FindLineWithFlag(bm3), 10);
    b.DetachView(&v);
}

TEST(TextBuffer, BookmarkNavigationWraps) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    EXPECT_EQ(b.NextBookmarkedLine(0), -1);
    std::string breaks;
    for (int i = 0; i < 9; ++i) breaks += "\r\n";
    Insert(b, 0, 0, breaks);
    // False as the last argument lets several lines carry the flag, which ordinary bookmarks need.
    b.ChangeLineFlag(2, LINE_BOOKMARK, true, false);
    // The search begins at the following line and looks at its own starting line last, so 2 leads
    // to 6 once both are set.
    EXPECT_EQ(b.NextBookmarkedLine(2), 2);  // the only bookmark is found from itself
    b.ChangeLineFlag(6, LINE_BOOKMARK, true, false);
    EXPECT_EQ(b.NextBookmarkedLine(0), 2);
    EXPECT_EQ(b.NextBookmarkedLine(2), 6);
    EXPECT_EQ(b.NextBookmarkedLine(7), 2);  // wraps
    EXPECT_EQ(b.PreviousBookmarkedLine(6), 2);
    EXPECT_EQ(b.PreviousBookmarkedLine(1), 6);  // wraps backwards
}

TEST(TextBuffer, CopyTextEndingAtCharZero) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    Insert(b, 0, 0, "one\r\ntwo\r\nthree");
    std::string s;
    b.CopyText(0, 1, 2, 0, s);
    EXPECT_EQ(s, "ne\r\ntwo\r\n");
    b.CopyText(1, 1, 1, 3, s);
    EXPECT_EQ(s, "wo");
    b.CopyText(0, 0, 1, 3, s, "\n");
    EXPECT_EQ(s, "one\ntwo");
}

TEST(TextBuffer, TrailBytesAreUtf8Continuations) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    // The bytes are a, C5, 99 and b; of these 99 alone continues a character. The literal is split
    // because b would otherwise extend the escape before it. Offset 9 lies past the end and gives
    // false.
    Insert(b, 0, 0,
           "a\xC5\x99"
           "b");  // a ř b
    EXPECT_FALSE(b.IsTrailByteAt(0, 0));
    EXPECT_FALSE(b.IsTrailByteAt(0, 1));
    EXPECT_TRUE(b.IsTrailByteAt(0, 2));
    EXPECT_FALSE(b.IsTrailByteAt(0, 3));
    EXPECT_FALSE(b.IsTrailByteAt(0, 9));
}

TEST(TextBuffer, RandomEditsUndoAndRedoExactly) {
    std::mt19937 rng(12345);
    CCrystalTextBuffer b;
    b.StartEmpty();
    const char* pieces[] = {"a", "bc", "\r\n", "x\ry", "\n", "long piece ", "\r\r", "\xC3\xA9"};
    // states[i] is the text after i edits. Every edit, even a deletion of an empty range, has to
    // make one undo step, and the history must hold all 400, or the walk back below would fall out
    // of line.
    std::vector<std::string> states{AllText(b)};
    for (int step = 0; step < 400; ++step) {
        int line = std::uniform_int_distribution<int>(0, b.QueryLineCount() - 1)(rng);
        int ch = std::uniform_int_distribution<int>(0, b.QueryLineLength(line))(rng);
        if (rng() % 3 == 0 && b.QueryLineCount() > 1) {
            int l2 = std::uniform_int_distribution<int>(line, b.QueryLineCount() - 1)(rng);
            int c2 = std::uniform_int_distribution<int>(l2 == line ? ch : 0, b.QueryLineLength(l2))(rng);
            ASSERT_TRUE(b.DeleteTextRange(nullptr, line, ch, l2, c2, UNDO_DELETE));
        } else {
            int el, ec;
            ASSERT_TRUE(b.InsertTextAt(nullptr, line, ch, pieces[rng() % 8], el, ec, UNDO_TYPING));
        }
        states.push_back(AllText(b));
    }
    TextPos caret;
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(b.UndoLastGroup(caret));
        ASSERT_EQ(AllText(b), states[i - 1]) << "undo to step " << i - 1;
    }
    EXPECT_FALSE(b.IsModified());
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(b.RedoNextGroup(caret));
        ASSERT_EQ(AllText(b), states[i]) << "redo to step " << i;
    }
}

// A run of whole lines put in place of another is one change: one notice, one undo record, and
// undo and redo that each give back the exact lines (CR bytes inside them too) with one notice.
// Bookmarks stay on the line of the same place; positions after the run follow it.
TEST(TextBuffer, ReplacedLinesAreOneChangeEachWay) {
    CCrystalTextBuffer b;
    b.StartEmpty(LINE_END_LF);
    Insert(b, 0, 0, "zero\r\none\r\ntwo\r\nthree\r\nfour");
    // A lone CR inside a line, as an LF file can hold it.
    ASSERT_TRUE(b.ReplaceLines(
        nullptr, 1, 1,
        [] {
            // InsertTextAt would break the line at this CR; Append takes it as a byte of the line.
            CCrystalTextBuffer::LineRewrite r;
            r.Append("o\rne");
            return r;
        }(),
        {0, 1}, {0, 1}, UNDO_REPLACE));
    b.ChangeLineFlag(2, LINE_BOOKMARK, true, false);
    const std::vector<std::string> before = Lines(b);
    const int records = b.QueryUndoRecordCount();

    RecordingView view;
    b.AttachView(&view);
    view.tracked = {{2, 0}, {1, 2}, {3, 4}};
    CCrystalTextBuffer::LineRewrite rewrite;
    bool firstLine = true;
    for (const char* line : {"ONE\r", "", "TWO\nx", "new"}) {
        if (!firstLine) rewrite.EndLine();
        firstLine = false;
        rewrite.Append(line);
    }
    // The two positions are the carets for undo and redo: {5, 3} is the end of "three" before the
    // change, {3, 5} the end of "new" after it.
    ASSERT_TRUE(b.ReplaceLines(&view, 2, 3, std::move(rewrite), {5, 3}, {3, 5}, UNDO_REPLACE));
    const std::vector<std::string> after = {"zero", "o\rne", "ONE\r", "", "TWO\nx", "new", "four"};
    EXPECT_EQ(Lines(b), after);
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0].flags, unsigned(CHANGE_TEXT | CHANGE_LINE_COUNT));
    EXPECT_EQ(view.notices[0].line, 2);
    EXPECT_EQ(view.tracked, (std::vector<TextPos>{{2, 0}, {0, 2}, {3, 6}}));
    EXPECT_EQ(b.QueryUndoRecordCount(), records + 1);
    EXPECT_EQ(b.QueryLineFlags(2) & LINE_BOOKMARK, LINE_BOOKMARK);  // line 2 was bookmarked
    EXPECT_TRUE(b.IsModified());

    TextPos caret;
    // The second round shows that the record still holds both sets of lines after being used in
    // each direction.
    for (int round = 0; round < 2; ++round) {
        view.notices.clear();
        ASSERT_TRUE(b.UndoLastGroup(caret));
        EXPECT_EQ(Lines(b), before);
        EXPECT_EQ(caret, (TextPos{5, 3}));
        EXPECT_EQ(view.notices.size(), 1u);
        EXPECT_EQ(b.QueryLineFlags(2) & LINE_BOOKMARK, LINE_BOOKMARK);
        view.notices.clear();
        ASSERT_TRUE(b.RedoNextGroup(caret));
        EXPECT_EQ(Lines(b), after);
        EXPECT_EQ(caret, (TextPos{3, 5}));
        EXPECT_EQ(view.notices.size(), 1u);
    }
    // The first record undone too: the text it started from.
    ASSERT_TRUE(b.UndoLastGroup(caret));
    ASSERT_TRUE(b.UndoLastGroup(caret));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{"zero", "one", "two", "three", "four"}));

    // Refused with nothing changed: lines outside the text, a read-only buffer.
    EXPECT_FALSE(b.ReplaceLines(&view, 3, 5, CCrystalTextBuffer::LineRewrite(), {}, {}, UNDO_REPLACE));
    b.SetWriteProtected(true);
    EXPECT_FALSE(b.ReplaceLines(&view, 0, 0, CCrystalTextBuffer::LineRewrite(), {}, {}, UNDO_REPLACE));
    EXPECT_EQ(AllText(b), "zero\none\ntwo\nthree\nfour");
    b.DetachView(&view);
}

// A long insert of many lines (a paste of megabytes) makes the lines the short route makes, as one
// notice and one undo record, and its undo and redo give back the exact lines.
TEST(TextBuffer, LongInsertOfManyLinesIsOneChange) {
    std::string text;
    // Mixes three breaks until 300 KiB are reached. "\n\r" differs from the others: the LF stays
    // as the last byte of its line and the CR ends it, as in "row 5\n".
    for (int i = 0; text.size() < (size_t(300) << 10); ++i)
        text += "row " + std::to_string(i) + (i % 7 == 0 ? "\r\r" : i % 5 == 0 ? "\n\r" : "\r\n");
    text += "end";
    CCrystalTextBuffer shortRoute, longRoute;
    for (CCrystalTextBuffer* b : {&shortRoute, &longRoute}) {
        b->StartEmpty();
        Insert(*b, 0, 0, "head\r\nleft|right\r\ntail");
    }
    int el = 0, ec = 0;
    // RawInsertText on a second buffer provides the expected lines. Character 5 is just behind the
    // bar in "left|right", so "right" has to follow "end" on the last inserted line.
    ASSERT_TRUE(shortRoute.RawInsertText(nullptr, 1, 5, text, el, ec));
    const std::vector<std::string> before = Lines(longRoute);
    RecordingView view;
    longRoute.AttachView(&view);
    int ll = 0, lc = 0;
    const int records = longRoute.QueryUndoRecordCount();
    ASSERT_TRUE(longRoute.InsertTextAt(&view, 1, 5, text, ll, lc, UNDO_PASTE));
    EXPECT_EQ(Lines(longRoute), Lines(shortRoute));
    EXPECT_EQ((TextPos{lc, ll}), (TextPos{ec, el}));
    EXPECT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(longRoute.QueryUndoRecordCount(), records + 1);
    TextPos caret;
    ASSERT_TRUE(longRoute.UndoLastGroup(caret));
    EXPECT_EQ(Lines(longRoute), before);
    // Undo returns the caret to the insertion point, redo to the end of the inserted text.
    EXPECT_EQ(caret, (TextPos{5, 1}));
    ASSERT_TRUE(longRoute.RedoNextGroup(caret));
    EXPECT_EQ(Lines(longRoute), Lines(shortRoute));
    EXPECT_EQ(caret, (TextPos{ec, el}));
    longRoute.DetachView(&view);
}
