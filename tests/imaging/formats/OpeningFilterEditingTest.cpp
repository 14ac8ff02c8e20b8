// Editing the opening filters: the viewer list, Add, Change, Remove File Types, Change Name and
// Restore Defaults over a database in scratch folders.
#include "imaging/formats/OpeningFilterEditing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Drives the editing operations behind the opening-filter dialogs without a window, over a
// database whose user and program folders are scratch directories. A typical test fills a form or
// picks records, calls the operation, then compares the returned status with the group in memory,
// the merged table that file names are matched against, and the filter file on disk. Viewers are
// chosen by position in the viewer list but stored as codes, so many checks go from one to the
// other. The restore tests rename a saved file into the place of another list to see what gets
// loaded.
struct Fixture {
    ScratchDir user;
    ScratchDir program;
    // Both folders are declared above because this initialiser takes their paths; members are
    // built in order of declaration.
    OpeningFilterDatabase db{{user.Path(), program.Path()}};
    std::vector<FilterViewerItem> viewers = FilterViewerList();
    Fixture() { db.LoadOpeningFilters(); }
    // Gives a position in the list, not a code. For an unknown name it gives -1, which a form
    // takes as no viewer selected.
    int Viewer(const std::string& name) const {
        for (size_t i = 0; i < viewers.size(); ++i)
            if (viewers[i].name == name) return int(i);
        return -1;
    }
    // Matches against this database's own current table, so an edit shows here only once the table
    // has been rebuilt.
    uint16_t TypeOf(const std::string& name) const { return FileTypeOf(name, *db.MergedTable()); }
};

TEST(FilterViewerList, HoldsTheFixedItemsThenTheBuiltInEntries) {
    const auto items = FilterViewerList();
    // Three fixed items and the 62 built-in codes listed below.
    ASSERT_EQ(items.size(), 65u);
    EXPECT_EQ(items[0].name, "No Filter (Hex Display)");
    EXPECT_EQ(items[0].code, 0);
    EXPECT_EQ(items[1].name, "ActiveX");
    EXPECT_EQ(items[1].code, 501);
    // The fixed items do not follow code order: 501 stands before 500, so a position says nothing
    // about the code.
    EXPECT_EQ(items[2].name, "ActiveMove");
    EXPECT_EQ(items[2].code, 500);
    std::vector<uint16_t> codes;
    for (size_t i = 3; i < items.size(); ++i) {
        codes.push_back(items[i].code);
        EXPECT_EQ(items[i].name, GetDefaultTypeName(items[i].code));
    }
    // Group by group; PICT (206), Visio (27) and every entry with a fixed code left out.
    const std::vector<uint16_t> expected = {
        1,   2,   3,   4,   5,   6,   7,   8,   9,   301, 302, 304, 305, 306, 20,  21,  22,  23,  29,  200, 201,
        202, 203, 204, 205, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 219, 100, 101, 104, 105, 550, 551,
        552, 553, 554, 555, 556, 557, 558, 559, 560, 561, 562, 563, 564, 565, 566, 567, 568, 569, 570, 571};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(items[size_t(FindFilterViewer(items, 203))].name, "JPEG");
}

TEST(FilterViewerList, ChoiceCodes) {
    const auto items = FilterViewerList();
    struct Row {
        const char* name;
        int selection;
        bool useDefault;
        uint16_t code;
    };
    // The box overrides a valid selection, and any position outside the list gives 0 instead of
    // failing. With 65 items the last valid position is 64, so 65 is the first one past the end.
    const Row rows[] = {
        {"default filter box set", FindFilterViewer(items, 203), true, 0},
        {"nothing selected", -1, false, 0},
        {"first item", 0, false, 0},
        {"ActiveX", 1, false, 501},
        {"ActiveMove", 2, false, 500},
        {"a built-in viewer", FindFilterViewer(items, 203), false, 203},
        {"past the end", 65, false, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(ViewerChoiceCode(items, r.selection, r.useDefault), r.code) << r.name;
}

TEST(AddOpeningFilter, Rows) {
    struct Row {
        const char* name;
        FilterForm form;
        FilterEditStatus status;
        uint16_t code;           // of the new record
        std::string storedName;  // empty: as given
        std::string file;        // a file name, and the code matching gives it
        uint16_t fileCode;
    };
    // The stored field has 60 bytes and needs one for its terminator. A cut at 59 would split the
    // two-byte character, so all of it goes and 58 bytes remain.
    const std::string name60 = std::string(58, 'n') + "\xC3\xA9";  // 60 bytes, the last character cut
    // A viewer of -2 stands for the JPEG viewer, whose position is looked up once a fixture
    // exists; -1 is the real value for no selection. Position 1 is ActiveX, hence the code 501 in
    // several rows.
    const Row rows[] = {
        {"JPEG viewer", {"Camera", "*.xyz;*.abc", false, -2}, FilterEditStatus::Done, 203, "", "shot.ABC", 203},
        {"default filter: listed, no part in matching",
         {"Raw", "*.qqq", true, -1},
         FilterEditStatus::Done,
         0,
         "",
         "a.qqq",
         0},
        {"no viewer selected gives 0", {"None", "*.qq1", false, -1}, FilterEditStatus::Done, 0, "", "a.qq1", 0},
        {"a name cut inside a UTF-8 character",
         {name60, "*.qq2", false, 1},
         FilterEditStatus::Done,
         501,
         std::string(58, 'n'),
         "b.qq2",
         501},
        {"patterns without a pattern", {"Empty", ";;", false, 1}, FilterEditStatus::Done, 501, "", "x.;", 0},
        {"empty name", {"", "*.qq3", false, 1}, FilterEditStatus::EmptyName, 0, "", "", 0},
        {"both empty: the name first", {"", "", false, 1}, FilterEditStatus::EmptyName, 0, "", "", 0},
        {"empty patterns", {"Named", "", false, 1}, FilterEditStatus::EmptyPatterns, 0, "", "", 0},
    };
    // The row is copied, not referenced, because the placeholder viewer is replaced in it.
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.form.viewer == -2) row.form.viewer = f.Viewer("JPEG");
        const size_t before = f.db.Group(kImageGroup).size();
        EXPECT_EQ(AddOpeningFilter(f.db, kImageGroup, row.form, f.viewers), row.status);
        // A refused form must leave no trace, neither a record in the group nor a filter file. The
        // built-in defaults are not written on loading, so a file could only come from the edit.
        if (row.status != FilterEditStatus::Done) {
            EXPECT_EQ(f.db.Group(kImageGroup).size(), before);
            EXPECT_FALSE(fs::exists(f.db.GetFilterFilePath()));
            continue;
        }
        ASSERT_EQ(f.db.Group(kImageGroup).size(), before + 1);
        // New records go to the end of the group.
        const OpeningFilterRecord& added = f.db.Group(kImageGroup).back();
        EXPECT_EQ(added.name, row.storedName.empty() ? row.form.name : row.storedName);
        EXPECT_EQ(added.code, row.code);
        // The patterns take part in matching without a further call, so adding also rebuilds the
        // merged table. "shot.ABC" matches the second pattern, "*.abc", whatever its case.
        EXPECT_EQ(f.TypeOf(row.file), row.fileCode);
        // Saved at once: a fresh database reads the record back.
        OpeningFilterDatabase again({f.user.Path(), f.program.Path()});
        again.LoadOpeningFilters();
        EXPECT_EQ(again.Group(kImageGroup).back(), added);
    }
}

TEST(AddOpeningFilter, AFullGroupAndAnUnwritableFolder) {
    Fixture f;
    FilterForm form{"More", "*.mo", false, 1};
    // Leaves room for exactly one record, so the first form below fits and the same form is
    // refused the second time.
    while (f.db.Group(kGeneralGroup).size() < kMaxFilterRecords - 1)
        ASSERT_TRUE(f.db.AddRecord(kGeneralGroup, {"M", "*.m", 1}));
    EXPECT_EQ(AddOpeningFilter(f.db, kGeneralGroup, form, f.viewers), FilterEditStatus::Done);
    EXPECT_EQ(AddOpeningFilter(f.db, kGeneralGroup, form, f.viewers), FilterEditStatus::GroupFull);
    EXPECT_EQ(f.db.Group(kGeneralGroup).size(), kMaxFilterRecords);
    EXPECT_FALSE(FilterEditMessage(FilterEditStatus::GroupFull).empty());

    // A data folder that cannot be made (a file stands in its way).
    ScratchDir scratch;
    // A regular file cannot hold a subfolder, so creating the user folder below it fails, even for
    // root.
    WriteFile(scratch / "file", "x");
    OpeningFilterDatabase db({scratch / "file" / "Orvella", scratch.Path()});
    db.LoadOpeningFilters();
    const auto viewers = FilterViewerList();
    // NotSaved differs from the refusals above: the record has been added by then, and only the
    // write to disk failed.
    EXPECT_EQ(AddOpeningFilter(db, kImageGroup, {"Camera", "*.xyz", false, FindFilterViewer(viewers, 203)}, viewers),
              FilterEditStatus::NotSaved);
    // The change stays in memory and takes part in matching; the user is told.
    EXPECT_EQ(db.Group(kImageGroup).back().name, "Camera");
    EXPECT_EQ(FileTypeOf("a.xyz", *db.MergedTable()), 203);
    EXPECT_FALSE(FilterEditMessage(FilterEditStatus::NotSaved).empty());
}

TEST(ChangeFilterForm, FollowsTheSelectedRecord) {
    Fixture f;
    // A record of code 6 ("MS Office 2007" in an upgraded list) shows the viewer of code 6.
    ASSERT_TRUE(f.db.AddRecord(kDocumentGroup, {"MS Office 2007", "*.docx", 6}));
    ASSERT_TRUE(f.db.AddRecord(kDocumentGroup, {"Mac picture", "*.pict", 206}));
    // Two records were just appended, so the first of them stands at size - 2 and the picture
    // record right behind it.
    const int office = int(f.db.Group(kDocumentGroup).size()) - 2;
    ChangeFilterForm form(f.db, kDocumentGroup, f.viewers);
    // Selecting loads the record's name and patterns into the form and turns its code back into a
    // viewer position. That counts as no change.
    form.SelectRecord(office);
    EXPECT_EQ(form.form.name, "MS Office 2007");
    EXPECT_EQ(form.form.patterns, "*.docx");
    EXPECT_EQ(form.form.viewer, FindFilterViewer(f.viewers, 6));
    EXPECT_EQ(f.viewers[size_t(form.form.viewer)].name, GetDefaultTypeName(6));
    EXPECT_FALSE(form.Changed());
    // Mended: a code no viewer gives clears the selection (the previous one does not stay).
    form.SelectRecord(office + 1);
    // Code 206 is left out of the viewer list. The form held a valid viewer just before, so a
    // leftover selection would show here.
    EXPECT_EQ(form.form.viewer, -1);
}

TEST(ChangeFilterForm, ApplyRows) {
    struct Row {
        const char* name;
        // Runs on a form that already has the record selected and makes a single change, as one
        // user action would.
        std::function<void(ChangeFilterForm&, const Fixture&)> edit;
        FilterEditStatus status;
        // The code the stored record must have after Apply; 206 means it was left alone.
        uint16_t code;
        bool rebuilt;
    };
    // Because 206 has no viewer, an empty selection must not be taken as code 0: only the default
    // box sets 0 on purpose. A name plays no part in matching, so changing it alone needs no new
    // table.
    const Row rows[] = {
        {"only the name: the merged table stays", [](ChangeFilterForm& c, const Fixture&) { c.EditName("Pictures"); },
         FilterEditStatus::Done, 206, false},
        {"mended: no viewer chosen keeps the record's code",
         [](ChangeFilterForm& c, const Fixture&) { c.EditPatterns("*.pict;*.pct"); }, FilterEditStatus::Done, 206,
         true},
        {"a viewer chosen gives its code",
         [](ChangeFilterForm& c, const Fixture& f) { c.SelectViewer(f.Viewer("JPEG")); }, FilterEditStatus::Done, 203,
         true},
        {"the default box gives 0", [](ChangeFilterForm& c, const Fixture&) { c.SetUseDefault(true); },
         FilterEditStatus::Done, 0, true},
        {"no record selected", [](ChangeFilterForm& c, const Fixture&) { c.SelectRecord(-1); },
         FilterEditStatus::NoRecord, 206, false},
        {"empty patterns", [](ChangeFilterForm& c, const Fixture&) { c.EditPatterns(""); },
         FilterEditStatus::EmptyPatterns, 206, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        ASSERT_TRUE(f.db.AddRecord(kImageGroup, {"Mac picture", "*.pict", 206}));
        // Built here so that the snapshot taken next already covers the added record; any later
        // difference then comes from Apply.
        f.db.BuildMergedFilterTable();
        const int index = int(f.db.Group(kImageGroup).size()) - 1;
        const OpeningPatternSnapshot before = f.db.MergedTable();
        ChangeFilterForm form(f.db, kImageGroup, f.viewers);
        form.SelectRecord(index);
        row.edit(form, f);
        EXPECT_EQ(form.Apply(f.db), row.status);
        EXPECT_EQ(f.db.Group(kImageGroup)[size_t(index)].code, row.code);
        // A rebuild puts a new snapshot in place, while the one held in before stays usable for
        // the comparison.
        EXPECT_EQ(f.db.MergedTable() != before, row.rebuilt);
        // The statuses that close the dialog are, in these rows, the ones where the list was
        // saved, a change of name alone included. AddRecord writes no file itself, so one found
        // here comes from Apply.
        EXPECT_EQ(fs::exists(f.db.GetFilterFilePath()), ClosesDialog(row.status));
    }
}

TEST(RemoveOpeningFilters, KeepsTheRecordsNotSelected) {
    Fixture f;
    const OpeningFilterGroup before = f.db.Group(kDrawingGroup);
    // The positions refer to the group as it was before the call. If removing 0 shifted the rest
    // first, the wrong record would go as the second.
    const int selected[] = {0, 2};
    EXPECT_EQ(RemoveOpeningFilters(f.db, kDrawingGroup, selected), FilterEditStatus::Done);
    OpeningFilterGroup expected(before.begin() + 1, before.end());
    // The first record is already gone from the copy, so the original position 2 is now 1.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(f.db.Group(kDrawingGroup), expected);
    // Makes a file name from the first pattern of the removed record: "*.ab;*.cd" gives "x.ab". No
    // remaining pattern may match it.
    EXPECT_EQ(f.TypeOf("x" + before[0].patterns.substr(1, before[0].patterns.find(';') - 1)), 0);

    // Nothing selected: the group is saved unchanged.
    Fixture g;
    // A fresh fixture is used because the first one has already written its file, which would make
    // the existence check below meaningless.
    EXPECT_EQ(RemoveOpeningFilters(g.db, kDrawingGroup, {}), FilterEditStatus::Done);
    EXPECT_TRUE(fs::exists(g.db.GetFilterFilePath()));
    EXPECT_EQ(g.db.Group(kDrawingGroup), before);
}

TEST(RenameFilterGroup, Rows) {
    struct Row {
        const char* name;
        std::string given;
        FilterEditStatus status;
        std::string stored;
    };
    // 63 bytes is the longest name stored whole.
    const std::string long63(63, 'g');
    // In the UTF-8 row 62 letters and a three-byte character make 65 bytes; a cut at 63 would keep
    // one byte of that character, so it is dropped entirely. The refused empty name leaves the
    // built-in "Image" in effect.
    const Row rows[] = {
        {"a plain name", "Photos", FilterEditStatus::Done, "Photos"},
        {"63 characters stored whole", long63, FilterEditStatus::Done, long63},
        {"longer names cut to 63 bytes", long63 + "xyz", FilterEditStatus::Done, long63},
        {"a cut inside a UTF-8 character", std::string(62, 'g') + "\xE2\x82\xAC", FilterEditStatus::Done,
         std::string(62, 'g')},
        {"empty: nothing happens", "", FilterEditStatus::EmptyName, "Image"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plat::Profile profile;
        EXPECT_EQ(RenameFilterGroup(profile, kImageGroup, row.given), row.status);
        EXPECT_EQ(LoadFilterGroupNames(profile)[kImageGroup], row.stored);
        if (row.status == FilterEditStatus::Done) {
            // The key carries the group's index, so the image group is number 3.
            EXPECT_EQ(profile.GetString("Default", "button name 3"), row.stored);
        }
    }
}

TEST(RestoreDefaultFilters, Rows) {
    // Built-in defaults back after an edit.
    {
        Fixture f;
        // A copy, since the edit below changes the database's own groups.
        const OpeningFilterGroups defaults = f.db.Groups();
        ASSERT_EQ(AddOpeningFilter(f.db, kImageGroup, {"Camera", "*.xyz", false, f.Viewer("JPEG")}, f.viewers),
                  FilterEditStatus::Done);
        RestoreDefaultFilters(f.db);
        EXPECT_EQ(f.db.Groups(), defaults);
        // Restoring removes the user's saved list and writes no new one, so the next start finds
        // the defaults as well.
        EXPECT_FALSE(fs::exists(f.db.GetFilterFilePath()));
        EXPECT_EQ(f.TypeOf("a.xyz"), 0);
    }
    // An older "filter.pbn" survives and comes back, upgraded.
    {
        Fixture f;
        ASSERT_EQ(RemoveOpeningFilters(f.db, kDrawingGroup, std::vector<int>{0}), FilterEditStatus::Done);
        // The removal above saved a current file; renaming it leaves only an old-style list for
        // the restore to find.
        fs::rename(f.db.GetFilterFilePath(), f.db.GetOldFilterFilePath());
        // One less than the built-in group holds, so an equal count after the restore shows the
        // records came from the old file and not from the defaults.
        const size_t drawing = f.db.Group(kDrawingGroup).size();
        RestoreDefaultFilters(f.db);
        EXPECT_EQ(f.db.LoadedFrom(), OpeningFilterDatabase::Source::OldFile);
        EXPECT_EQ(f.db.Group(kDrawingGroup).size(), drawing);
        EXPECT_TRUE(fs::exists(f.db.GetOldFilterFilePath()));
    }
}

// The program's copy in a read-only folder: the failed delete is ignored and the copy read.
TEST(RestoreDefaultFilters, AReadOnlyProgramCopyStays) {
    // Root ignores the permission bits this test relies on, so the delete would succeed.
    if (geteuid() == 0) ORV_SKIP_FOR_THIS_USER() << "root deletes in read-only folders";
    {
        Fixture f;
        ASSERT_EQ(RemoveOpeningFilters(f.db, kDrawingGroup, std::vector<int>{0}), FilterEditStatus::Done);
        fs::rename(f.db.GetFilterFilePath(), f.db.GetProgramFilterCopyPath());
        // Deleting a file needs write permission on its folder, not on the file. Mode 0500 takes
        // that away but still lets the copy be found and read.
        ASSERT_EQ(chmod(f.program.Path().c_str(), 0500), 0);
        RestoreDefaultFilters(f.db);
        // Write permission comes back before the checks, so the folder's contents can be deleted
        // again whatever their outcome.
        chmod(f.program.Path().c_str(), 0700);
        EXPECT_EQ(f.db.LoadedFrom(), OpeningFilterDatabase::Source::ProgramCopy);
        EXPECT_TRUE(fs::exists(f.db.GetProgramFilterCopyPath()));
    }
}

}  // namespace
