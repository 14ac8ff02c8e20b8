/*
 * Drives the find and replace commands against a fake view, with scripted dialogs in place of real
 * ones. A dialog script receives the request the command prepared, keeps a copy and writes back
 * the user's answer; the tests then look at the view's selection, caret, text and messages.
 * Options persist under a registry key, and tests that do not care about them pass a null root.
 * Searching and selecting are separate calls: the length of a hit is held by the search object
 * until the next search.
 */
#include "texteditor/find/FindCommands.h"

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "tests/texteditor/FindTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orv;
using orv::test::FakeView;
using orv::test::RecordingNotifier;

namespace {

constexpr const char* kKey = "Software\\Kestrane\\Orvella\\9\\syntax preview";

class ScriptedFindDialog : public FindDialog {
public:
    ScriptedFindDialog(std::string text, uint32_t flags) : m_text(std::move(text)), m_flags(flags) {}
    void Run(FindDialogRequest& r) override {
        // The copy is taken before the answer overwrites the request, so seen holds what the
        // command offered and not what the script returned.
        seen = r;
        r.findText = m_text;
        r.flags = m_flags;
    }
    FindDialogRequest seen;

private:
    std::string m_text;
    uint32_t m_flags;
};

class ScriptedReplaceDialog : public ReplaceDialog {
public:
    // Runs inside Run, while OnReplace is still waiting for the dialog, so a script can edit the
    // view through the same commands object. When left empty, the request goes back unchanged.
    std::function<void(ReplaceDialogRequest&)> script;
    ReplaceDialogRequest seen;
    bool ran = false;
    void Run(ReplaceDialogRequest& r) override {
        ran = true;
        seen = r;
        if (script) script(r);
    }
};

class History : public FindTextHistory {
public:
    std::string newest;
    std::string NewestFindText() const override { return newest; }
};

// The message resource must contain "%s"; without it find returns npos and replace throws
// out_of_range.
std::string NotFoundText(const std::string& find) {
    std::string t = LoadResourceText(IDS_FIND_NOT_FOUND);
    t.replace(t.find("%s"), 2, find);
    return t;
}

// Runs Find with a scripted dialog, then Find Next; the message that showed (empty: none).
std::string FindAndReport(FindCommands& cmd, FakeView& view, const std::string& text, uint32_t flags) {
    // The notifier keeps its earlier messages, so only a grown count shows that this search
    // reported something. Looking at the last entry alone could return an old message.
    size_t before = view.notifier.shown.size();
    ScriptedFindDialog dialog(text, flags);
    cmd.OnFind(dialog);
    cmd.OnFindNext(nullptr);
    return view.notifier.shown.size() > before ? view.notifier.shown.back() : std::string();
}

}  // namespace

// TextPos is column, then line. The text holds "ab" at (0, 0) and (0, 1), and flags of 0 let "AB"
// match both. Finding with the dialog only stores the text and options; the first Find Next is
// what selects (0, 0) to (2, 0).
TEST(FindCommands, FindNextAndPreviousWrapAndReportMisses) {
    plat::Profile profile;
    RegistryRoot root(profile);
    FakeView view("ab x\nab");
    FindCommands cmd(view, root.Key(), kKey);
    ScriptedFindDialog dialog("AB", 0);
    cmd.OnFind(dialog);
    ASSERT_TRUE(cmd.lastFindValid);

    struct Step {
        bool previous;
        TextPos selStart, selEnd, caret;
    } steps[] = {
        {false, {0, 0}, {2, 0}, {2, 0}},                                   // from the caret at (0, 0)
        {false, {0, 1}, {2, 1}, {2, 1}}, {false, {0, 0}, {2, 0}, {2, 0}},  // wrapped
        {true, {0, 1}, {2, 1}, {0, 1}},  // backward from the selection start, wrapped; caret at the start
        {true, {0, 0}, {2, 0}, {0, 0}},
    };
    for (const Step& s : steps) {
        if (s.previous)
            cmd.OnFindPrevious(nullptr);
        else
            cmd.OnFindNext(nullptr);
        EXPECT_EQ(view.selStart, s.selStart);
        EXPECT_EQ(view.selEnd, s.selEnd);
        EXPECT_EQ(view.caret, s.caret);
        // The anchor goes to the caret and not to the far end of the hit, although the selection
        // spans the whole match.
        EXPECT_EQ(view.anchor, s.caret);
    }
    EXPECT_EQ(cmd.lastFindFlags, 0u);  // Find Previous puts the flags back
    EXPECT_TRUE(view.notifier.shown.empty());

    EXPECT_EQ(FindAndReport(cmd, view, "zz", SEARCH_MATCH_CASE), NotFoundText("zz"));
    EXPECT_NE(view.notifier.shown[0].find("\"zz\""), std::string::npos);
    // A malformed pattern finds nothing and says so; a runaway one gets its own message.
    EXPECT_EQ(FindAndReport(cmd, view, "a(", SEARCH_REGEXP), NotFoundText("a("));
    // The 40 letters can be split between the nested repeats in 2^39 ways, and each split fails at
    // the "!" that stands before the "b". The search has to stop by itself, and its message must
    // differ from the usual miss while still naming the pattern.
    FakeView slow("x\n" + std::string(40, 'a') + "!b");
    FindCommands slowCmd(slow, nullptr, kKey);
    std::string runaway = FindAndReport(slowCmd, slow, "(a+)+b", SEARCH_REGEXP);
    EXPECT_NE(runaway, NotFoundText("(a+)+b"));
    EXPECT_NE(runaway.find("(a+)+b"), std::string::npos);
}

TEST(FindCommands, MultiLineHitIsSelectedAcrossTheBreak) {
    FakeView view("xa\nby");
    FindCommands cmd(view, nullptr, kKey);
    ScriptedFindDialog dialog("a\\nb", SEARCH_REGEXP);
    cmd.OnFind(dialog);
    cmd.OnFindNext(nullptr);
    EXPECT_EQ(view.selStart, (TextPos{1, 0}));
    EXPECT_EQ(view.selEnd, (TextPos{1, 1}));
    EXPECT_EQ(view.caret, (TextPos{1, 1}));
}

TEST(FindCommands, FindDialogOptionsSelectionAndSavedFlags) {
    plat::Profile profile;
    RegistryRoot root(profile);
    FakeView view("alpha beta\ngamma");
    {
        // The commands object exists before the flags are written to the key, so the dialog sees
        // them only if they are read when Find runs and not in the constructor.
        FindCommands cmd(view, root.Key(), kKey);
        // A one-line selection becomes the find text; the flags come from the settings.
        ASSERT_TRUE(SaveRegistryNumber(root.Key(), kKey, "FindFlags", SEARCH_REGEXP | SEARCH_BACKWARD));
        view.Select({6, 0}, {10, 0});
        ScriptedFindDialog dialog("beta", SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD);
        cmd.OnFind(dialog);
        EXPECT_EQ(dialog.seen.findText, "beta");
        EXPECT_EQ(dialog.seen.flags, uint32_t(SEARCH_REGEXP | SEARCH_BACKWARD));
        // "beta" covers columns 6 to 10, and the search start offered to the dialog is the end of
        // that selection.
        EXPECT_EQ(dialog.seen.start, (TextPos{10, 0}));
        // Afterwards the dialog's own text and options hold; a selection across lines leaves the text.
        view.Select({2, 0}, {1, 1});
        ScriptedFindDialog second("x", 0);
        cmd.OnFind(second);
        EXPECT_EQ(second.seen.findText, "beta");
        EXPECT_EQ(second.seen.flags, uint32_t(SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD));
    }
    // 99 is a value no dialog here returns, so the 0 read below must come from the second dialog's
    // flags.
    uint32_t saved = 99;
    ASSERT_TRUE(LoadRegistryNumber(root.Key(), kKey, "FindFlags", saved));
    EXPECT_EQ(saved, 0u);
    // A new view reads the saved flags; a value of another type reads as 0.
    ASSERT_TRUE(SaveRegistryNumber(root.Key(), kKey, "FindFlags", SEARCH_WHOLE_WORD));
    ASSERT_TRUE(SaveRegistryString(root.Key(), kKey, "ReplaceFlags", "5"));
    FindCommands fresh(view, root.Key(), kKey);
    view.Select({0, 0}, {0, 0});
    ScriptedFindDialog dialog("x", 0);
    fresh.OnFind(dialog);
    EXPECT_EQ(dialog.seen.flags, uint32_t(SEARCH_WHOLE_WORD));
    ScriptedReplaceDialog replace;
    replace.script = [](ReplaceDialogRequest& r) { r.flags = SEARCH_REGEXP | SEARCH_BACKWARD; };
    // Column 7 lies inside "beta". The selection is empty, so the word at the caret becomes the
    // find text, ahead of the "x" left by the Find dialog, and no selection scope is offered.
    view.caret = {7, 0};
    fresh.OnReplace(replace);
    EXPECT_EQ(replace.seen.flags, 0u);
    EXPECT_EQ(replace.seen.findText, "beta");  // the word around the caret
    EXPECT_FALSE(replace.seen.offerSelectionScope);
    ASSERT_TRUE(LoadRegistryNumber(root.Key(), kKey, "ReplaceFlags", saved));
    EXPECT_EQ(saved, uint32_t(SEARCH_REGEXP));  // the direction is no Replace option
}

TEST(FindCommands, FindNextBeforeAnyFindUsesTheHistory) {
    FakeView view("one two\ntwo");
    FindCommands cmd(view, nullptr, kKey);
    History history;
    EXPECT_FALSE(cmd.OnUpdateFindNext(&history));
    EXPECT_FALSE(cmd.OnUpdateFindPrevious(nullptr));
    cmd.OnFindNext(&history);  // nothing to find: nothing happens
    EXPECT_TRUE(view.notifier.shown.empty());
    // Only the first line of the newest entry is searched for: "TWO" matches "two" at columns 4 to
    // 7, whereas the whole entry would match nothing.
    history.newest = "TWO\nolder";
    EXPECT_TRUE(cmd.OnUpdateFindNext(&history));
    cmd.OnFindNext(&history);  // flags 0: forward, without case
    EXPECT_EQ(view.selStart, (TextPos{4, 0}));
    EXPECT_EQ(view.selEnd, (TextPos{7, 0}));
    // Clearing the view forgets the dialog, not its flags.
    ScriptedFindDialog dialog("one", SEARCH_MATCH_CASE);
    cmd.OnFind(dialog);
    cmd.OnViewCleared();
    EXPECT_FALSE(cmd.lastFindValid);
    EXPECT_EQ(cmd.lastFindFlags, uint32_t(SEARCH_MATCH_CASE));
    cmd.OnFindNext(&history);  // "TWO" with case: not found
    // A count of one also shows that the earlier search from the history reported nothing.
    ASSERT_EQ(view.notifier.shown.size(), 1u);
    EXPECT_EQ(view.notifier.shown[0], NotFoundText("TWO"));
}

TEST(FindCommands, ReplaceSelectedTextIsOneUndoStep) {
    FakeView view("int x=1;\nint yy=22;");
    FindCommands cmd(view, nullptr, kKey);
    view.commands = &cmd;
    TextPos hit;
    const uint32_t flags = SEARCH_REGEXP | SEARCH_MATCH_CASE;

    ASSERT_EQ(cmd.SearchText("(\\w+)=(\\d+)", {0, 1}, flags, false, hit), SearchResult::Found);
    cmd.SelectFoundText(hit, cmd.search.lastMatchLength, false);
    int undoBefore = view.buffer.QueryUndoPosition();
    // Group 2, an equals sign, then group 1 in capitals gives "22=YY". That is 5 characters, as
    // long as the match, so the selection again ends at column 9.
    cmd.ReplaceSelectedText("\\2=\\U\\1", flags);
    EXPECT_EQ(view.Text(), "int x=1;\nint 22=YY;");
    EXPECT_EQ(cmd.lastReplaceLength, 5);
    EXPECT_EQ(view.selStart, (TextPos{4, 1}));
    EXPECT_EQ(view.selEnd, (TextPos{9, 1}));
    EXPECT_EQ(view.caret, (TextPos{9, 1}));
    TextPos caret;
    ASSERT_TRUE(view.buffer.UndoLastGroup(caret));
    EXPECT_EQ(view.Text(), "int x=1;\nint yy=22;");
    // A single undo brings back both the text and the undo position, so removing the match and
    // inserting the new text count as one step.
    EXPECT_EQ(view.buffer.QueryUndoPosition(), undoBefore);

    // A failed expansion deletes the match, inserts nothing, and leaves an empty selection there.
    ASSERT_EQ(cmd.SearchText("(\\w+)=(\\d+)", {0, 0}, flags, false, hit), SearchResult::Found);
    cmd.SelectFoundText(hit, cmd.search.lastMatchLength, false);
    // The pattern has only two groups, so \3 cannot be expanded. "x=1" goes from columns 4 to 7
    // and the caret stays at column 4; one undo still restores it.
    cmd.ReplaceSelectedText("\\3", flags);
    EXPECT_EQ(view.Text(), "int ;\nint yy=22;");
    EXPECT_EQ(view.selStart, (TextPos{4, 0}));
    EXPECT_EQ(view.selEnd, (TextPos{4, 0}));
    EXPECT_EQ(view.caret, (TextPos{4, 0}));
    ASSERT_TRUE(view.buffer.UndoLastGroup(caret));
    EXPECT_EQ(view.Text(), "int x=1;\nint yy=22;");

    // Plain text without a selection inserts at the caret.
    view.Select({0, 0}, {0, 0});
    view.caret = {3, 1};
    cmd.ReplaceSelectedText("_", 0);
    EXPECT_EQ(view.Text(), "int x=1;\nint_ yy=22;");

    // Replace All as one step: the caller groups several replacements.
    view.caret = {0, 0};
    view.buffer.OpenUndoGroup();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(cmd.SearchText("=", view.caret, SEARCH_MATCH_CASE, false, hit), SearchResult::Found);
        cmd.SelectFoundText(hit, cmd.search.lastMatchLength, false);
        // The last argument leaves the grouping to the undo group opened above, so one undo takes
        // back both replacements but keeps the "_" inserted earlier.
        cmd.ReplaceSelectedText(":=", 0, false);
    }
    view.buffer.CloseUndoGroup(&view);
    EXPECT_EQ(view.Text(), "int x:=1;\nint_ yy:=22;");
    ASSERT_TRUE(view.buffer.UndoLastGroup(caret));
    EXPECT_EQ(view.Text(), "int x=1;\nint_ yy=22;");
}

TEST(FindCommands, ReplaceParksTheSelectionWhileTheDialogRuns) {
    FakeView view("aa bb cc");
    FindCommands cmd(view, nullptr, kKey);
    view.commands = &cmd;
    ScriptedReplaceDialog dialog;
    dialog.script = [&](ReplaceDialogRequest& r) {
        r.findText = "aa";
        // The dialog replaces text before the parked selection.
        view.Select({0, 0}, {2, 0});
        // Replacing "aa" with "xxxx" adds two columns before the parked selection, so "bb" moves
        // from columns 3 to 5 to columns 5 to 7. The script's own selection of "aa" must not
        // survive the dialog.
        cmd.ReplaceSelectedText("xxxx", 0);
    };
    view.Select({3, 0}, {5, 0});
    cmd.OnReplace(dialog);
    EXPECT_TRUE(dialog.seen.selectionScope);
    EXPECT_TRUE(dialog.seen.offerSelectionScope);
    EXPECT_EQ(dialog.seen.rangeStart, (TextPos{3, 0}));
    EXPECT_EQ(dialog.seen.rangeEnd, (TextPos{5, 0}));
    EXPECT_EQ(view.Text(), "xxxx bb cc");
    EXPECT_EQ(view.selStart, (TextPos{5, 0}));
    EXPECT_EQ(view.selEnd, (TextPos{7, 0}));
    // Parking ends with the dialog: the shifted range is the view's selection again, and the
    // dialog's text stays as the last find text.
    EXPECT_FALSE(cmd.savedSelectionActive);
    EXPECT_TRUE(cmd.lastReplaceValid);
    EXPECT_EQ(cmd.lastFindText, "aa");

    // A view that cannot be edited does nothing.
    view.editable = false;
    ScriptedReplaceDialog unused;
    cmd.OnReplace(unused);
    EXPECT_FALSE(unused.ran);
}
