// ShowFile's passes with fake viewers and a fake window: which viewer a code reaches, the
// toolbar it asks for, what counts as shown, the temporary copy of open mode 2, reload, the
// animated cursor's timer, and the arithmetic of the commands.
#include <gtest/gtest.h>

#include "preview/PreviewCore.h"
#include "tests/support/TestSupport.h"

using namespace orv::preview;

namespace {

// Stands in for the real window: requests are only recorded or counted, and the answers come from
// fields a test can set before it calls the core.
struct FakeWindow : IPreviewWindow {
    bool hasWindow = true;
    bool soundOff = false;
    std::string title;
    // Every request is appended, not overwritten, so comparing the whole vector also catches a
    // toolbar or message asked for twice or in the wrong order.
    std::vector<int> toolbars;
    std::vector<unsigned> messages;
    int timerStarts = 0, timerKills = 0, destroyed = 0;
    // -1 marks a scroll range that was never set. The positions 7 and 9 are non-zero and differ
    // from each other, so a viewer that sees them in its record got them from the window and not
    // from a default.
    int scrollW = -1, scrollH = -1, posX = 7, posY = 9;

    bool HasWindow() const override { return hasWindow; }
    void SetWindowText(const std::string& t) override { title = t; }
    void WhitenClientArea() override {}
    void DrawPreviewMessage(unsigned id) override { messages.push_back(id); }
    void SetContextToolBar(int kind) override { toolbars.push_back(kind); }
    void SetScrollSizes(int w, int h) override { scrollW = w, scrollH = h; }
    void ScrollPosition(int& x, int& y) const override { x = posX, y = posY; }
    // No real timer runs. A test plays the tick by calling OnCursorTimer itself, so the results
    // don't depend on time.
    void StartCursorTimer() override { ++timerStarts; }
    void KillCursorTimer() override { ++timerKills; }
    bool SoundOff() const override { return soundOff; }
    void DestroyViewerWindows() override { ++destroyed; }
};

// Every entry point registered: records which was called and answers `answer`.
struct FakeViewers {
    // The functions stored in the table capture this object's address, so it must stay where it
    // was built and outlive every call made through the table. A copy's table would still write to
    // the calls of the object it was copied from.
    PreviewViewerTable table;
    std::vector<PreviewEntry> calls;
    // Read when a viewer is called, not when it is registered, so a test can set it after
    // construction and change the answer of every viewer this constructor set.
    bool answer = true;
    explicit FakeViewers(std::vector<PreviewEntry> registered) {
        for (PreviewEntry e : registered)
            table.Set(e, [this, e](PreviewWindowRecord&) {
                calls.push_back(e);
                return answer;
            });
    }
};

// Casts each number from 0 up to Count, so it relies on the enumerators being consecutive from 0
// with Count last. An entry added before Count is then registered without a change here.
std::vector<PreviewEntry> AllEntries() {
    std::vector<PreviewEntry> v;
    for (size_t i = 0; i < size_t(PreviewEntry::Count); ++i) v.push_back(PreviewEntry(i));
    return v;
}

TEST(PreviewShowFile, CodesReachTheirViewersAndToolbars) {
    using E = PreviewEntry;
    struct Row {
        uint16_t code;
        // Compared as a whole sequence, so a code that tries another viewer before the right one
        // fails its row, even if the right one is reached in the end.
        std::vector<E> calls;  // when every viewer succeeds
        int toolbar;
    } rows[] = {
        {1, {E::DrawIcoFileImages}, kToolBarPreview},   {2, {E::DrawCursorFile}, kToolBarPreview},
        {3, {E::DrawCursorFile}, kToolBarPreview},      {5, {E::ShowProgramVersionList}, kToolBarPreview},
        {7, {E::DrawTrueTypeSample}, kToolBarPreview},  {10, {E::ShowDbaseTable}, kToolBarPreview},
        {60, {E::ShowPluginWindow}, kToolBarPreview},   {101, {E::StartFliPlayer}, kToolBarMedia},
        {104, {E::OpenMciByType}, kToolBarMedia},       {105, {E::OpenMciByType}, kToolBarMedia},
        {21, {E::DrawMetafileFile}, kToolBarPreview},   {23, {E::DrawCgmInWindow}, kToolBarPreview},
        {24, {E::DrawWpgInWindow}, kToolBarPreview},    {29, {E::ShowGhostscriptFile}, kToolBarPreview},
        {90, {E::ShowPluginMetafile}, kToolBarPreview}, {100, {E::StartMediaControl}, kToolBarMedia},
        {102, {E::StartMediaControl}, kToolBarMedia},   {501, {E::StartBrowserControl}, kToolBarPreview},
    };
    for (const Row& r : rows) {
        // Window, viewers and core are new for each row because the recorded vectors grow with
        // each call, and because a core that already shows a file ignores a second ShowFile.
        FakeWindow w;
        FakeViewers v(AllEntries());
        PreviewCore core(w, v.table);
        EXPECT_EQ(core.ShowFile("/f", "shown name", 0, r.code), 1) << r.code;
        EXPECT_EQ(v.calls, r.calls) << r.code;
        EXPECT_EQ(w.toolbars, std::vector<int>{r.toolbar}) << r.code;
        // The title comes from the display name, the second argument, and not from the path "/f".
        EXPECT_EQ(w.title, "shown name");
        EXPECT_EQ(core.RequestedCode(), r.code);
    }
}

// Result 0 means the file was not shown and is left to the hex viewer; result 1 beside a message
// means the message itself counts as showing the file. Codes 101, 104 and 105 take the second way,
// while 100, also a media code, gives 0 and no message.
TEST(PreviewShowFile, FailuresFallToHexOrShowAMessage) {
    struct Row {
        const char* name;
        uint16_t code;
        bool registered;  // viewers exist but fail, or nobody registered them
        bool soundOff;
        int result;
        std::vector<unsigned> messages;
    } rows[] = {
        {"cursor the viewer rejects", 2, true, false, 0, {}},
        {"icon without a viewer", 1, false, false, 0, {}},
        {"code nobody shows", 4, true, false, 0, {}},
        {"media control fails: 500 has no pass", 100, true, false, 0, {}},
        {"animation fails: message, shown", 101, true, false, 1, {kTextErrorPreviewing}},
        {"sound fails: message, shown", 104, true, false, 1, {kTextErrorPreviewing}},
        {"sound off", 105, true, true, 1, {kTextSoundOff}},
        {"sound without a viewer", 104, false, false, 1, {kTextErrorPreviewing}},
    };
    for (const Row& r : rows) {
        FakeWindow w;
        w.soundOff = r.soundOff;
        FakeViewers v(r.registered ? AllEntries() : std::vector<PreviewEntry>{});
        // Matters only for rows with registered viewers: they are called and refuse. With an empty
        // table nothing is called, and the core has to reach its result from the missing entry.
        v.answer = false;
        PreviewCore core(w, v.table);
        EXPECT_EQ(core.ShowFile("/f", "f", 0, r.code), r.result) << r.name;
        EXPECT_EQ(w.messages, r.messages) << r.name;
    }
    // An empty path is not shown; a second ShowFile on a shown window changes nothing.
    FakeWindow w;
    FakeViewers v(AllEntries());
    PreviewCore empty(w, v.table);
    // The icon viewer is registered and would answer true, so the 0 comes from the empty path
    // alone.
    EXPECT_EQ(empty.ShowFile("", "", 0, 1), 0);
    // The toolbar is asked for even when the path is empty. This must be checked before the next
    // core is used, since that one shares the window and appends its own request.
    EXPECT_EQ(w.toolbars, std::vector<int>{kToolBarPreview});
    PreviewCore core(w, v.table);
    ASSERT_EQ(core.ShowFile("/a", "a", 0, 1), 1);
    // Answers 1 because the window is already showing something, not because "/b" was opened: the
    // record below still holds "/a" and code 1.
    EXPECT_EQ(core.ShowFile("/b", "b", 0, 7), 1);
    EXPECT_EQ(core.Record()->path, "/a");
    EXPECT_EQ(core.Record()->fileType, 1);
}

// Deletion needs both conditions: the file was opened as an archive copy, and it was shown. Each
// of the three blocks closes a viewer with a different combination of the two.
TEST(PreviewShowFile, TheTemporaryCopyIsDeletedAtCloseOnly) {
    orv::test::ScratchDir dir;
    const std::filesystem::path copy = dir / "entry.txt";  // no ".TMP" in the name: ownership decides
    orv::test::WriteFile(copy, "x");
    {
        FakeWindow w;
        FakeViewers v(AllEntries());
        PreviewCore core(w, v.table);
        ASSERT_EQ(core.ShowFile(copy, "archive.zip/entry.txt", kOpenModeArchiveCopy, 1), 1);
        // Reload has to go through the viewer again without the deletion that closing brings, or
        // there would be no file left to show. It also keeps the display path and open mode, so
        // the later close still knows that it owns the copy.
        ASSERT_EQ(core.Reload(), 1);
        EXPECT_TRUE(std::filesystem::exists(copy)) << "reload shows the copy again";
        EXPECT_EQ(core.Record()->displayPath, "archive.zip/entry.txt");
        EXPECT_EQ(core.Record()->openMode, kOpenModeArchiveCopy);
        core.CloseViewer();
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    // Written again because the close above deleted it. The last block needs no new file, as this
    // one survives the second block.
    orv::test::WriteFile(copy, "x");
    {
        FakeWindow w;
        FakeViewers v(AllEntries());
        v.answer = false;
        PreviewCore core(w, v.table);
        ASSERT_EQ(core.ShowFile(copy, "e", kOpenModeArchiveCopy, 1), 0);
        core.CloseViewer();
        EXPECT_TRUE(std::filesystem::exists(copy)) << "a copy not shown stays for the hex viewer";
    }
    {
        FakeWindow w;
        FakeViewers v(AllEntries());
        PreviewCore core(w, v.table);
        // Same file and a successful viewer as in the first block, but open mode 0, so only the
        // mode accounts for the different outcome at close.
        ASSERT_EQ(core.ShowFile(copy, "e", 0, 1), 1);
        core.CloseViewer();
        EXPECT_TRUE(std::filesystem::exists(copy)) << "an ordinary file is never deleted";
    }
}

// The viewer keeps its frame number in the record's position, so the core must hand it the same
// record on every tick. A successful draw starts the timer once for the next frame; a failed one
// doesn't.
TEST(PreviewShowFile, AnimatedCursorsTickUntilAFrameFails) {
    FakeWindow w;
    FakeViewers v({});
    int frames = 0;
    v.table.Set(PreviewEntry::DrawCursorFile, [&](PreviewWindowRecord& rec) {
        EXPECT_EQ(rec.position, uint64_t(frames));
        ++rec.position;
        // True for the first three calls and false from the fourth. ShowFile makes call one and
        // two ticks make calls two and three, which gives three timer starts; the third tick makes
        // call four and adds none.
        return ++frames <= 3;
    });
    PreviewCore core(w, v.table);
    ASSERT_EQ(core.ShowFile("/a.ani", "a", 0, 3), 1);
    EXPECT_EQ(w.timerStarts, 1);
    core.OnCursorTimer();
    core.OnCursorTimer();
    EXPECT_EQ(w.timerStarts, 3);
    core.OnCursorTimer();  // the fourth frame fails: no new tick
    EXPECT_EQ(w.timerStarts, 3);
    // Reload starts over at frame 0.
    frames = 0;
    // With the test's counter back at 0, the viewer's own check requires Reload to clear the
    // position first. One draw then leaves it at 1, where a kept position would go on from 4.
    ASSERT_EQ(core.Reload(), 1);
    EXPECT_EQ(core.Record()->position, 1u);
}

// The first draw has step 1, and each change is added to the current step and redraws at once: 1,
// then 1+2=3, 3-2=1 and 1-2=-1. Steps may go below zero.
TEST(PreviewShowFile, FontSizeStepsRedrawAndSetTheScrollRange) {
    FakeWindow w;
    FakeViewers v({});
    std::vector<int> steps;
    v.table.Set(PreviewEntry::DrawTrueTypeSample, [&](PreviewWindowRecord& rec) {
        steps.push_back(rec.fontStep);
        // Holds on every redraw although the pass before left 300 in this field, so the core must
        // refill it from the window before each call.
        EXPECT_EQ(rec.scrollX, 7);  // the scroll position comes in
        rec.scrollX = 300;          // and the drawn extent goes out
        rec.scrollY = 200 + rec.fontStep;
        return true;
    });
    PreviewCore core(w, v.table);
    ASSERT_EQ(core.ShowFile("/f.ttf", "f", 0, 7), 1);
    core.ChangeFontSize(+2);
    core.ChangeFontSize(-2);
    core.ChangeFontSize(-2);
    EXPECT_EQ(steps, (std::vector<int>{1, 3, 1, -1}));
    EXPECT_EQ(w.scrollW, 300);
    // The extent of the last draw counts: 200 plus step -1 is 199.
    EXPECT_EQ(w.scrollH, 199);
    FakeWindow w2;
    PreviewCore icon(w2, v.table);
    icon.ShowFile("/i.ico", "i", 0, 1);
    EXPECT_FALSE(icon.CanChangeFontSize());
}

TEST(PreviewCommands, MenusPagesNamesAndClipboardText) {
    const std::pair<uint16_t, int> menus[] = {{5, 10167},   {1, 10161},   {2, 10161}, {20, 10161}, {29, 10161},
                                              {100, 10159}, {199, 10159}, {3, 10166}, {7, 10166},  {10, 10166}};
    for (auto [code, menu] : menus) EXPECT_EQ(PreviewContextMenuId(code), menu) << code;
    EXPECT_EQ(PreviewContextMenu(10167).size(), 5u);
    EXPECT_EQ(PreviewContextMenu(10166).size(), 2u);

    const std::pair<uint16_t, int> pages[] = {{1, 2}, {2, 2},  {5, 2}, {20, 2},  {29, 2},  {80, 2},  {99, 2},
                                              {7, 0}, {10, 0}, {3, 0}, {100, 2}, {101, 2}, {104, 0}, {501, 0}};
    // Neighbouring codes can differ: 2 has page set 2 and 3 has 0, and among the media codes 101
    // has 2 while 104 has 0.
    for (auto [code, set] : pages) EXPECT_EQ(PrintPageSet(code), set) << code;

    const std::pair<const char*, const char*> names[] = {
        {"/home/U/Icons/app", "/home/U/Icons/app.ico"},
        {"/home/U/Icons/App.ICO", "/home/U/Icons/App.ICO"},
        {"/home/U/Icons/a.ico.bak", "/home/U/Icons/a.ico.bak.ico"},
        {"/x/ico", "/x/ico.ico"},
        {"/x/.ico", "/x/.ico"},
        {"/x/a", "/x/a.ico"},
    };
    // Only the end of the name counts, in either case. "/x/ico" has no dot and gets the ending,
    // while "/x/.ico" stays as it is, although std::filesystem sees no extension in a name that
    // only starts with a dot.
    for (auto [in, out] : names) EXPECT_EQ(EnsureIcoExtension(in).string(), out) << in;

    // The explicit length 4 keeps the zero bytes in the string; without it the literal would end
    // after "a". The inner zero becomes a space and the last one is dropped.
    EXPECT_EQ(ClipboardTextOf(std::string("a\0b\0", 4)), "a b");
    EXPECT_EQ(ClipboardTextOf("plain"), "plain");
    EXPECT_EQ(CopyKindOf(21), CopyKind::Metafile);
    EXPECT_EQ(CopyKindOf(23), CopyKind::Cgm);
    EXPECT_EQ(CopyKindOf(24), CopyKind::Wpg);
    EXPECT_EQ(CopyKindOf(1), CopyKind::Picture);
}

// Both the side and the area are limited. 32767 x 1 passes, but 32767 x 32767 is 1,073,676,289
// pixels and is refused, while 16384 x 16384 is 268,435,456 and still passes.
TEST(PreviewCommands, DefineAreaSizeLimits) {
    struct Row {
        const char* name;
        long width, height;
        AreaSizeCheck want;
    } rows[] = {
        {"a width of 0 makes no picture", 0, 300, AreaSizeCheck::Nothing},
        {"a height of 0 makes no picture", 300, 0, AreaSizeCheck::Nothing},
        {"a negative side", -5, 300, AreaSizeCheck::Nothing},
        {"one pixel", 1, 1, AreaSizeCheck::Ok},
        {"the largest side, thin", 32767, 1, AreaSizeCheck::Ok},
        {"one past the largest side", 32768, 1, AreaSizeCheck::TooLarge},
        {"both sides at the largest: past the picture limit", 32767, 32767, AreaSizeCheck::TooLarge},
        {"16384 square: at the picture limit", 16384, 16384, AreaSizeCheck::Ok},
    };
    for (const Row& r : rows) EXPECT_EQ(CheckAreaSize(r.width, r.height), r.want) << r.name;
}

}  // namespace
