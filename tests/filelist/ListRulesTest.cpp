// The lists' display-free rules: marks and their file, date ranges, select-list-item steps, the
// mark toggle, delete questions, keys and their delays, drop effects, edge scrolling, clipboard forms.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "filelist/ItemProperties.h"
#include "filelist/ListClipboard.h"
#include "filelist/ListInput.h"
#include "filelist/ListSelection.h"
#include "filelist/MarkedFiles.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Paths are compared byte for byte, and Add and Remove answer whether they changed anything. The
// test does not create the data folder itself, so the first Save has to succeed at a path it was
// only given by name.
TEST(MarkedFiles, ExactPathsAndTheirFile) {
    orv::test::ScratchDir dir;
    const fs::path ini = dir / "data" / "mytag.ini";
    MarkedFiles marks;
    EXPECT_TRUE(marks.Add("/p/a"));
    EXPECT_FALSE(marks.Add("/p/a"));
    EXPECT_TRUE(marks.Add("/p/A"));  // another case is another path
    // Each name is awkward for a line-based text file: a line break, a byte that is not valid
    // UTF-8, and characters that ini syntax or percent escapes use. They must come back unchanged
    // from Load.
    for (const char* p : {"/p/b", "/p/new\nline", "/p/bad\xff", "/p/%=[]"}) marks.Add(p);
    ASSERT_TRUE(marks.Save(ini));
    MarkedFiles loaded;
    loaded.Load(ini);
    EXPECT_EQ(loaded.Paths(), marks.Paths());
    // /p/a, /p/A and the four awkward names make six; the refused second /p/a is not counted.
    EXPECT_EQ(plat::Profile(ini).GetInt("Tag", "Count", 0), 6);

    // Three after six: Count 3, keys 1..3, and loading gives three.
    MarkedFiles three;
    for (const char* p : {"/x/1", "/x/2", "/x/3"}) three.Add(p);
    ASSERT_TRUE(three.Save(ini));
    MarkedFiles again;
    again.Load(ini);
    EXPECT_EQ(again.Paths(), three.Paths());
    // The earlier save of six paths wrote to this same file, so key 4 would still be here if Save
    // only overwrote keys 1 to 3.
    EXPECT_FALSE(plat::Profile(ini).HasValue("Tag", "4"));

    EXPECT_TRUE(again.Remove("/x/2"));
    EXPECT_FALSE(again.Remove("/x/2"));
    EXPECT_FALSE(again.IsMarked("/x/2"));
    EXPECT_TRUE(again.IsMarked("/x/3"));
    MarkedFiles none;
    // Saving an empty set counts as success and removes the file, rather than leaving one with a
    // count of 0.
    ASSERT_TRUE(none.Save(ini));
    EXPECT_FALSE(fs::exists(ini));
}

TEST(ListSelection, DateRanges) {
    // Rows last written on 1..5 March at the start and the end of each day.
    std::vector<int64_t> rows;
    for (int day = 1; day <= 5; ++day) {
        // Day d owns rows 2(d-1) and 2(d-1)+1, its first and its last second (86399 = 86400 - 1),
        // so a range that cuts a day short loses one of them.
        rows.push_back(LocalSeconds({2024, 3, day}));
        rows.push_back(LocalSeconds({2024, 3, day}) + 86399);
    }
    auto dayOf = [](size_t row) { return int(row / 2) + 1; };
    struct Press {
        int from, to;
        bool shift, ctrl;
    };
    struct Row {
        const char* name;
        std::vector<Press> presses;
        std::set<int> days;
    };
    const Row table[] = {
        {"one day, any time of it", {{2, 2, false, false}}, {2}},
        {"shift widens to 2..4", {{2, 2, false, false}, {4, 4, true, false}}, {2, 3, 4}},
        {"ctrl adds 4 alone", {{2, 2, false, false}, {4, 4, false, true}}, {2, 4}},
        {"a new plain range replaces", {{2, 2, false, false}, {4, 4, false, false}}, {4}},
        {"shift with no range yet", {{3, 4, true, false}}, {3, 4}},
        {"ends in either order", {{4, 2, false, false}}, {2, 3, 4}},
        {"shift widens downwards", {{4, 4, false, false}, {1, 1, true, false}}, {1, 2, 3, 4}},
    };
    for (const Row& t : table) {
        SCOPED_TRACE(t.name);
        // The selector remembers the range of earlier presses, which is what shift widens, so each
        // table row needs a fresh one.
        DateRangeSelector selector;
        std::set<size_t> selected;
        for (const Press& p : t.presses) {
            const auto plan = selector.Select({2024, 3, p.from}, {2024, 3, p.to}, p.shift, p.ctrl);
            // The plan is applied as a list would do it: clear first if asked, then add the rows
            // inside the range. Clearing afterwards would drop the new rows, and ignoring the flag
            // would leave day 2 selected after a plain press on day 4.
            if (plan.clearFirst) selected.clear();
            for (size_t r = 0; r < rows.size(); ++r)
                if (DateRangeSelector::Contains(plan, rows[r])) selected.insert(r);
        }
        std::set<int> days;
        for (size_t r : selected) days.insert(dayOf(r));
        EXPECT_EQ(days, t.days);
        // The set of days holds a day even if just one of its two rows was selected, so both are
        // checked here: rows 4 and 5 for day 3.
        for (int d : t.days) EXPECT_TRUE(selected.count(size_t(d - 1) * 2) && selected.count(size_t(d - 1) * 2 + 1));
    }
    // Midnight ends the day: 00:00 of 3 March is outside 2..2.
    DateRangeSelector s;
    EXPECT_FALSE(
        DateRangeSelector::Contains(s.Select({2024, 3, 2}, {2024, 3, 2}, false, false), LocalSeconds({2024, 3, 3})));
    // Across a year's end and a leap day.
    const auto plan = s.Select({2023, 12, 31}, {2024, 2, 29}, false, false);
    // One day of December, 31 of January and 29 of February make 61 days, or 5270400 seconds. The
    // difference is whole days because high is the midnight after the last day, which itself lies
    // outside the range.
    EXPECT_EQ(plan.high - plan.low, (1 + 31 + 29) * 86400);

    // EST5 is five hours behind UTC with no daylight saving time. The C library has to reread TZ
    // through tzset; the epoch is then 19:00 of the day before, -18000 as local seconds.
    orv::test::ScopedEnv tz("TZ", "EST5");
    tzset();
    EXPECT_EQ(LocalSecondsOf(0), -5 * 3600);
}

// Selection works in two stages: FileListSelectStep gives the answer and perhaps a starting row,
// then FirstFileFrom looks forward from that row for a file. Because the search runs forward even
// for "previous", one row back from 3 is folder 2, and the search lands on 3 again.
TEST(ListSelection, SelectListItemSteps) {
    // Rows: 0 folder, 1 file, 2 folder, 3 file, 4 folder.
    const std::vector<bool> isFile{false, true, false, true, false};
    auto firstFile = [&](size_t from) {
        return FirstFileFrom(from, isFile.size(), [&](size_t i) { return bool(isFile[i]); });
    };
    struct Row {
        const char* name;
        int step;
        std::optional<size_t> found;
        int answer;
        std::optional<size_t> selects;  // after SelectFileFrom
        bool changes;
    };
    const Row table[] = {
        {"path itself", 0, 3, 1, 3, true},
        {"next of the last row", 1, 4, 0, std::nullopt, false},
        {"next when only folders follow clears", 1, 3, 1, std::nullopt, true},
        {"previous over a folder selects the path again", 2, 3, 1, 3, true},
        {"previous of row 0", 2, 0, 0, std::nullopt, false},
        {"first row skips the folder", 3, std::nullopt, 1, 1, true},
        {"last row is a folder: nothing selected", 4, std::nullopt, 1, std::nullopt, true},
        {"path not found", 0, std::nullopt, 1, std::nullopt, false},
        {"unknown step", 9, 1, 1, std::nullopt, false},
    };
    for (const Row& t : table) {
        SCOPED_TRACE(t.name);
        const auto out = FileListSelectStep(isFile.size(), t.step, t.found);
        EXPECT_EQ(out.answer, t.answer);
        // An empty "selects" can mean two things, and this tells them apart: with a starting row
        // the selection is replaced, possibly by nothing; without one it stays as it was.
        EXPECT_EQ(out.fromRow.has_value(), t.changes);
        if (out.fromRow) EXPECT_EQ(firstFile(*out.fromRow), t.selects);
    }
    // With no rows the first-row step answers 0, while the same step on five rows answers 1.
    EXPECT_EQ(FileListSelectStep(0, 3, std::nullopt).answer, 0);
}

TEST(ListSelection, MarkToggleAndDeleteQuestions) {
    EXPECT_FALSE(ToggleUnmarks(3, 2));  // marks the third
    EXPECT_TRUE(ToggleUnmarks(3, 3));
    // Unmarking needs every selected item to be marked already; with nothing selected the two
    // counts are equal, so the result is true.
    EXPECT_TRUE(ToggleUnmarks(0, 0));

    struct Row {
        bool permanent;
        size_t count;
        bool folder, search;
        unsigned id;
        const char* text;
    };
    // More than one item takes the plural question even when the folder flag is set. In a search
    // list a single folder gets the question of a single file, 693 instead of 694.
    const Row table[] = {
        {false, 1, false, false, 693, "Are you sure you want to send '/d/a b' to the Trash?"},
        {false, 1, true, false, 694, "Are you sure you want to send the folder /d/a b and all its contents"},
        {false, 1, true, true, 693, "Are you sure you want to send '/d/a b'"},
        {false, 3, false, false, 695, "Are you sure you want to send these 3 items to the Trash?"},
        {true, 1, false, false, 690, "Are you sure you want to delete /d/a b?"},
        {true, 1, true, false, 691, "Are you sure you want to remove the folder /d/a b and all its contents?"},
        {true, 2, true, false, 692, "Are you sure you want to delete these 2 items?"},
    };
    for (const Row& t : table) {
        const auto q = ChooseDeleteQuestion(t.permanent, t.count, t.folder, "/d/a b", t.search);
        EXPECT_EQ(q.textId, t.id);
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning of the question and leaves the rest of its text unchecked.
        EXPECT_EQ(q.text.rfind(t.text, 0), 0u) << q.text;
    }
    EXPECT_EQ(SelectionStatusText(1000000), "1000000 object(s) selected");
}

TEST(ListInput, KeysAndShowDelays) {
    EXPECT_EQ(ActionForKey(ListKey::kDelete, false, false), ListKeyAction::kDelete);
    EXPECT_EQ(ActionForKey(ListKey::kDelete, true, false), ListKeyAction::kDeletePermanently);
    EXPECT_EQ(ActionForKey(ListKey::kDown, false, false), ListKeyAction::kShowNext);
    EXPECT_EQ(ActionForKey(ListKey::kPageDown, false, false), ListKeyAction::kShowAfterPaging);
    EXPECT_EQ(ActionForKey(ListKey::kOther, false, false), ListKeyAction::kShowAfterTyping);
    EXPECT_EQ(ActionForKey(ListKey::kEnter, false, false), ListKeyAction::kOpenFirstSelected);
    EXPECT_EQ(ActionForKey(ListKey::kEnter, false, true), ListKeyAction::kNone);

    // Page Down held: keys at 0, 40 and 80 ms; the row shows 100 ms after the last one.
    ShowDelayTimer timer;
    // Each restart replaces the deadline instead of adding to it: 80 + 100 gives 180, so 179 is
    // too early and 30 ms remain at 150.
    for (int64_t t : {0, 40, 80}) timer.Restart(t, kPagingShowDelayMs);
    EXPECT_FALSE(timer.Fire(179));
    EXPECT_EQ(timer.Remaining(150), 30);
    EXPECT_TRUE(timer.Fire(180));
    EXPECT_FALSE(timer.Fire(400));  // once
    timer.Restart(1000, kTypingShowDelayMs);
    EXPECT_FALSE(timer.Fire(1499));
    EXPECT_TRUE(timer.Fire(1500));
}

TEST(ListInput, DropEffectsAndEdgeScrolling) {
    struct Row {
        const char* name;
        bool accepts, trash;
        // These are device numbers, and an empty one means the device is unknown. Equal numbers
        // propose a move, different or unknown ones a copy, unless the trash or a modifier key
        // decides.
        std::optional<uint64_t> target, source;
        bool ctrl, shift;
        unsigned effect;
    };
    const Row table[] = {
        {"other device copies", true, false, 1, 2, false, false, kDropCopy},
        {"same device moves", true, false, 1, 1, false, false, kDropMove},
        {"unknown source copies", true, false, 1, std::nullopt, false, false, kDropCopy},
        {"trash moves", true, true, 1, 2, false, false, kDropMove},
        {"ctrl+shift links", true, false, 1, 1, true, true, kDropLink},
        {"ctrl copies", true, false, 1, 1, true, false, kDropCopy},
        {"shift moves", true, false, 1, 2, false, true, kDropMove},
        {"a plain file row takes nothing", false, false, 1, 1, true, false, kDropNone},
    };
    for (const Row& t : table)
        EXPECT_EQ(EffectForProposal(ProposeDrop(t.accepts, t.trash, t.target, t.source), t.ctrl, t.shift), t.effect)
            << t.name;

    EXPECT_EQ(DragScrollZone(-1, 5, 100, 100), 0u);
    EXPECT_EQ(DragScrollZone(50, 50, 100, 100), 1u);
    // Bit 1 means inside the area, 2 left, 4 right, 8 top and 16 bottom. The left and top edge
    // zones cover positions 0 to 11, so 11 scrolls and 12 does not.
    EXPECT_EQ(DragScrollZone(11, 12, 100, 100), 1u | 2u);
    EXPECT_EQ(DragScrollZone(12, 11, 100, 100), 1u | 8u);
    EXPECT_EQ(DragScrollZone(99, 99, 100, 100), 1u | 4u | 16u);

    DragAutoScroll scroll;
    EXPECT_EQ(scroll.Update(1 | 16, 1000).dy, 0);
    // More than 200 ms must pass after entering an edge zone at 1000, so 1200 is still too early.
    EXPECT_EQ(scroll.Tick(1200).dy, 0);
    EXPECT_EQ(scroll.Tick(1201).dy, 1);  // held without motion: the timer keeps it going
    EXPECT_EQ(scroll.Update(1 | 16, 1300).dy, 1);
    const auto corner = scroll.Update(1 | 2 | 16, 1400);  // a new side waits again
    EXPECT_EQ(corner.dx, 0);
    // The left side was added at 1400, so its own wait ends after 1600.
    EXPECT_EQ(scroll.Tick(1601).dx, -1);
    EXPECT_EQ(scroll.Update(1, 1700).dy, 0);
    EXPECT_FALSE(scroll.Active());
}

TEST(ListClipboard, CopiedFilesForms) {
    FileDropList files;
    files.Add("/tmp/a b.txt");
    files.Add("/tmp/new\nline");
    // Entries are separated by line breaks, so one inside a name has to be written as %0A or it
    // would split the path in two.
    EXPECT_EQ(GnomeCopiedFiles(files, false), "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/new%0Aline");
    EXPECT_EQ(GnomeCopiedFiles(files, true).substr(0, 4), "cut\n");
    FileDropList back;
    bool cut = false;
    ASSERT_TRUE(ParseGnomeCopiedFiles(GnomeCopiedFiles(files, true), back, cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ(back.Paths(), files.Paths());
    EXPECT_FALSE(ParseGnomeCopiedFiles("move\nfile:///x", back, cut));
    EXPECT_EQ(KdeCutSelection(true), "1");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(ItemProperties, FactsOfFilesLinksAndFolders) {
    orv::test::ScratchDir dir;
    fs::create_directories(dir / "f" / "sub");
    fs::create_directories(dir / "outside");
    orv::test::WriteFile(dir / "outside" / "big", std::string(5000, 'o'));
    orv::test::WriteFile(dir / "f" / "a.png", std::string(100, 'a'));
    orv::test::WriteFile(dir / "f" / "sub" / "b", std::string(20, 'b'));
    // The link leads out of the counted folder to a 5000-byte file; following it would raise the
    // tally from 120 to 5120 bytes.
    fs::create_directory_symlink(dir / "outside", dir / "f" / "link");
    ::chmod((dir / "f" / "a.png").c_str(), 04750);

    const auto file = ReadItemProperties((dir / "f" / "a.png").string());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "a.png");
    EXPECT_EQ(file->place, (dir / "f").string());
    EXPECT_EQ(file->size, 100u);
    // Mode 04750 has the set-user-ID bit, shown as "s" in place of the owner's "x".
    EXPECT_EQ(file->permissions, "-rwsr-x---");
    const auto link = ReadItemProperties((dir / "f" / "link").string());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkTarget, (dir / "outside").string());
    // The properties describe the link itself, not the folder it points to, which would give "d".
    EXPECT_EQ(link->permissions[0], 'l');
    EXPECT_FALSE(ReadItemProperties((dir / "none").string()));
    // The sticky bit shows as "t" in place of the last "x".
    EXPECT_EQ(PermissionText(S_IFDIR | 01777), "drwxrwxrwt");

    std::atomic<bool> stop{false};
    const FolderTally tally = CountFolder((dir / "f").string(), stop);
    EXPECT_EQ(tally.bytes, 120u);  // the link's target is not counted
    EXPECT_EQ(tally.files, 3u);    // a.png, b and the link
    // Only sub counts: neither the starting folder nor the link to a folder is included.
    EXPECT_EQ(tally.folders, 1u);
}

}  // namespace
}  // namespace orv
