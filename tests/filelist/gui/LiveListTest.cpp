// The live folder list in a real window: rows follow what other programs do to the folder,
// pictures fill their thumbnail cells, totals follow, and closing with work in flight is clean.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "filelist/gui/FileGridCtrl.h"
#include "filelist/gui/FileListView.h"
#include "imaging/LoadDispatch.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// Runs the event loop until `done` holds; false after twenty seconds.
template <typename Pred>
bool PumpUntil(Pred done) {
    // The limit applies to each wait, not to the whole test. It is checked only after `done` has
    // failed, so a condition that already holds returns true at once without running any events.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Both calls are needed: the first delivers events queued for the application, the second
        // handles those from the window system. Passing true makes a nested Yield return quietly
        // instead of raising an error. The short sleep leaves time for background work.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

// A set makes the comparison independent of the sort order. It also merges equal names, so a
// doubled row does not show here; the tests check the count through Totals() or RowCount().
std::set<std::string> RowNames(CFileListView& list) {
    std::set<std::string> out;
    for (size_t i = 0; i < list.RowCount(); ++i) out.insert(std::string(list.Row(i).Name()));
    return out;
}

// The expected names come from a separate program rather than from the list's own reading of the
// folder. -A includes dot files but leaves out "." and "..", and -1 puts one name on each line. An
// empty folder gives an empty set.
std::set<std::string> LsA(const fs::path& folder) {
    const auto out = RunProcessCapture({"/bin/ls", "-A1", folder.string()});
    std::set<std::string> names;
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
}

bool RunTool(const std::vector<std::string>& argv) { return RunProcess(argv) == 0; }

// The destructor body runs before the members are destroyed, so the window and its list go while
// state, profile, ns and dir still exist. Keep the deletion there.
struct LiveFixture {
    orv::test::ScratchDir dir;
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    wxFrame* frame = nullptr;
    CFileListView* list = nullptr;

    LiveFixture() {
        auto table = std::make_shared<OpeningPatternTable>();
        // There is no entry for *.txt, so notes.txt in the thumbnail test matches no picture
        // pattern.
        table->entries = {{"*.JPG", img::kTypeJpeg}, {"*.PNG", img::kTypePng}, {"*.GIF", img::kTypeGif},
                          {"*.BMP", img::kTypeBmp}};
        PublishOpeningPatternTable(table);
        frame = new wxFrame(nullptr, wxID_ANY, "live list", wxPoint(20, 20), wxSize(900, 700));
        // The frame is the parent and deletes the list with itself, so `list` is a plain pointer
        // that must not be deleted separately.
        list = new CFileListView(frame, state, profile, ns);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
    }
    ~LiveFixture() {
        // A direct delete ends the window here. Destroy() would put a top-level window off until
        // idle time, when the members could already be gone.
        delete frame;
        PublishOpeningPatternTable(nullptr);
    }
    bool Follows(const fs::path& folder) {
        // The list must be idle before ls is run, because && stops at the first false term. If a
        // change has not been noticed yet, the names still differ and the wait goes on.
        return PumpUntil([&] { return !list->IsFilling() && !list->IsRefreshing() && RowNames(*list) == LsA(folder); });
    }
};

}  // namespace

TEST(LiveList, RowsFollowOtherProgramsAndTheListsOwnRenameRefreshesNot) {
    LiveFixture f;
    const fs::path shown = f.dir / "shown";
    fs::create_directory(shown);
    f.list->SetViewMode(kViewDetails);
    ASSERT_TRUE(f.list->ShowFolder(shown.string()));
    // An empty folder shown: files copied in appear.
    ASSERT_TRUE(PumpUntil([&] { return !f.list->IsFilling(); }));
    EXPECT_EQ(f.list->RowCount(), 0u);
    // The source lies outside the shown folder, so the copy is the only change the list sees
    // there.
    test::WriteFile(f.dir / "src.txt", "twelve bytes");
    ASSERT_TRUE(RunTool({"/bin/cp", (f.dir / "src.txt").string(), (shown / "a.txt").string()}));
    ASSERT_TRUE(f.Follows(shown));
    EXPECT_EQ(f.list->Totals().count, 1u);
    EXPECT_EQ(f.list->Totals().totalSize, 12u);

    ASSERT_TRUE(RunTool({"/bin/cp", (f.dir / "src.txt").string(), (shown / "b.txt").string()}));
    // No events are run between the copy and the rename, so the list meets both changes together
    // and must end with b.txt and c.txt.
    ASSERT_TRUE(RunTool({"/bin/mv", (shown / "a.txt").string(), (shown / "c.txt").string()}));
    ASSERT_TRUE(f.Follows(shown));
    ASSERT_TRUE(RunTool({"/bin/rm", (shown / "b.txt").string()}));
    ASSERT_TRUE(f.Follows(shown));
    EXPECT_EQ(f.list->Totals().count, 1u);

    // An editor's save (a new file renamed over the old): still one row, with the new size.
    test::WriteFile(shown / ".c.txt.swp", "a longer text now");
    fs::rename(shown / ".c.txt.swp", shown / "c.txt");
    ASSERT_TRUE(f.Follows(shown));
    // Follows compares names only, and c.txt is there before and after the save, so it can hold
    // before the new size is read. The 17 bytes need their own wait.
    ASSERT_TRUE(PumpUntil([&] { return f.list->Totals().totalSize == 17; }));

    // The list's own rename: the change it causes only re-arms the flag.
    f.list->SetRefreshOnChange(false);
    fs::rename(shown / "c.txt", shown / "d.txt");
    ASSERT_TRUE(PumpUntil([&] { return f.list->IsRefreshOnChange(); }));
    // The disk now has d.txt while the row still says c.txt, which shows that no refresh took
    // place.
    EXPECT_EQ(RowNames(*f.list), (std::set<std::string>{"c.txt"}));
    EXPECT_FALSE(f.list->IsRefreshing());
    // The next change refreshes again.
    test::WriteFile(shown / "e.txt", "");
    ASSERT_TRUE(f.Follows(shown));

    // The shown folder deleted: the rows go.
    fs::remove_all(shown);
    ASSERT_TRUE(PumpUntil([&] { return !f.list->IsRefreshing() && f.list->RowCount() == 0; }));
}

TEST(LiveList, ThumbnailCellsGetPicturesOrIconsAndDetailsShowPictureSizes) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    LiveFixture f;
    const fs::path shown = f.dir / "pics";
    fs::create_directory(shown);
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "640x480", "gradient:red-blue", (shown / "a.jpg").string()}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "100x50", "xc:green", (shown / "b.png").string()}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "30x20", "xc:yellow", (shown / "c.gif").string()}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "300x300", "xc:blue", (shown / "d.bmp").string()}));
    // The name matches a picture pattern but the content cannot be decoded, so this row must end
    // with an icon and no thumbnail.
    test::WriteFile(shown / "damaged.jpg", "\xFF\xD8\xFF\xE0 not really");
    test::WriteFile(shown / "notes.txt", "text");
    fs::create_directory(shown / "folder");

    f.list->SetViewMode(kViewThumbnails);
    ASSERT_TRUE(f.list->ShowFolder(shown.string()));
    auto allDone = [&] {
        // Seven rows: four good pictures, the damaged one, the text file and the folder.
        if (f.list->IsFilling() || f.list->RowCount() != 7) return false;
        f.list->Grid()->Update();  // drawing queues the visible rows
        for (size_t i = 0; i < f.list->RowCount(); ++i) {
            const FileListItem& item = f.list->Row(i);
            // A row is settled once it has either a picture or an icon; a negative largeIcon means
            // no icon yet.
            if (!item.thumbnail && item.largeIcon < 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(PumpUntil(allDone));
    for (size_t i = 0; i < f.list->RowCount(); ++i) {
        const FileListItem& item = f.list->Row(i);
        const std::string name(item.Name());
        const bool picture = name == "a.jpg" || name == "b.png" || name == "c.gif" || name == "d.bmp";
        EXPECT_EQ(item.thumbnail != nullptr, picture) << name;
        if (name == "a.jpg") {
            // The 4:3 shape is kept: 181 * 480 / 640 = 135.75, rounded to 136.
            EXPECT_EQ(item.thumbWidth, 181u);
            EXPECT_EQ(item.thumbHeight, 136u);
        }
        if (name == "folder" || name == "notes.txt") {
            // Icon cells: a 32 x 32 thumbnail, and no picture size.
            EXPECT_EQ(item.thumbWidth, 32u) << name;
            EXPECT_FALSE(item.pictureSizeRead && item.pictureWidth == 32) << name;
        }
    }

    // Details with the Image Size column: picture sizes as the headers give them.
    f.list->SetViewMode(kViewDetails);
    // Toggling a column that is already visible would hide it, so the width is checked first.
    if (f.list->Details()->GetColumnWidth(kColImageSize) <= 0) f.list->ToggleColumn(kColImageSize);
    f.list->RefreshRows();
    ASSERT_TRUE(PumpUntil([&] {
        for (size_t i = 0; i < f.list->RowCount(); ++i)
            if (f.list->Row(i).Name() == "d.bmp") return f.list->RowText(i, kColImageSize) == "(300,300)";
        return false;
    }));
    for (size_t i = 0; i < f.list->RowCount(); ++i) {
        if (f.list->Row(i).Name() == "a.jpg") {
            EXPECT_EQ(f.list->RowText(i, kColImageSize), "(640,480)");
        }
        if (f.list->Row(i).Name() == "folder") {
            EXPECT_EQ(f.list->RowText(i, kColImageSize), "");
        }
    }
    EXPECT_FALSE(f.list->TotalsTexts().size.empty());
}

// Closing while a fill, a refresh and many picture jobs are in flight: nothing waits on this
// thread, nothing is used after it is freed (the sanitizers watch).
TEST(LiveList, ClosingDuringAFillARefreshAndJobsIsClean) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    orv::test::ScratchDir dir;
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "1200x900", "plasma:", (dir / "p0.jpg").string()}));
    for (int i = 1; i < 60; ++i) fs::copy_file(dir / "p0.jpg", dir / ("p" + std::to_string(i) + ".jpg"));
    // Each round closes at a later stage: right after ShowFolder, then after the fill with drawing
    // done, then with a refresh just requested and a new file added. The close is the destruction
    // of `f` at the end of the body; `dir` outlives all rounds.
    for (int round = 0; round < 3; ++round) {
        LiveFixture f;
        f.list->SetViewMode(kViewThumbnails);
        ASSERT_TRUE(f.list->ShowFolder(dir.Path().string()));
        if (round > 0) {
            ASSERT_TRUE(PumpUntil([&] { return !f.list->IsFilling(); }));
            f.list->Grid()->Update();
            wxTheApp->ProcessPendingEvents();
        }
        if (round == 2) {
            f.list->RefreshRows();
            // Only the last round makes this copy, since copy_file throws when the target already
            // exists.
            fs::copy_file(dir / "p0.jpg", dir / "late.jpg");
        }
    }
}
