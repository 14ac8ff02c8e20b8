// The Image Manager under a display: runs over pictures made by ImageMagick, their rows, the
// stop between files, the closing rules, one Image Manager at a time, and the before-and-after
// question writing the file it shows.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include "batch/ImageManagerFiles.h"
#include "batch/gui/ConfirmImageReplaceDlg.h"
#include "common/gui/HelpPages.h"
#include "batch/gui/ImageManagerDlg.h"
#include "common/FileTypeCodes.h"
#include "imaging/DibImage.h"
#include "imaging/formats/OpeningFilters.h"
#include "photo/ImageDocumentModel.h"
#include "photo/gui/FixDlgWindow.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/GuiPump.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"

namespace {

// GoogleTest calls SetUp once before the first test and TearDown once after the last, so all tests
// share one running wx. The object is registered during static initialisation through kWx, and
// GoogleTest owns and deletes it.
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int argc = 1;
        static char name[] = "batch_image_manager_gui_tests";
        char* argv[] = {name, nullptr};
        // The application object must be in place before wxEntryStart, which uses the instance it
        // finds; no application class is declared in the test program.
        wxApp::SetInstance(new wxApp());
        ok_ = wxEntryStart(argc, argv);
        wxInitAllImageHandlers();
        // The default GUI log would show messages in a dialog and hold up the run, so they go to
        // stderr. SetActiveTarget returns the previous target, which the caller then has to
        // delete.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
    void TearDown() override {
        // Cleanup is only valid after a successful start.
        if (ok_) wxEntryCleanup();
    }
    bool ok_ = false;
};

::testing::Environment* const kWx = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

using namespace batch;
using batch::gui::CImageManagerDlg;
using orv::test::PumpUntil;
using orv::test::ScratchDir;

std::string S(const std::filesystem::path& p) { return p.string(); }

// Each test has its own scratch folder, profile and filter database. Options reach the dialog
// through the profile, and a run's end is reported through onRunEnded while the tests pump events.
class ImageManagerGui : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<orv::OpeningFilterDatabase>(
            orv::OpeningFilterDatabase::Folders{dir_.Path(), dir_.Path()}, true);
        db_->LoadOpeningFilters();
    }
    void TearDown() override {
        // Destroy on a top-level window is carried out later, from the event loop, so events are
        // pumped until the dialog is really gone. Otherwise the next test would find it still
        // open.
        if (CImageManagerDlg* open = batch::gui::TheImageManager()) open->Destroy();
        PumpUntil([] { return batch::gui::TheImageManager() == nullptr; }, 2000);
        // Done here because the members, db_ among them, are destroyed only after TearDown
        // returns.
        orv::PublishOpeningPatternTable(nullptr);
    }
    // The extension in the name selects the file format. The sizes used are not square, so a
    // quarter turn shows in the dimensions.
    std::filesystem::path Picture(const std::string& name, const char* size = "24x16") {
        const auto p = dir_ / name;
        EXPECT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", size, "plasma:fractal", "-depth", "8", S(p)}));
        return p;
    }
    // A rotate Image Manager over the files, writing into out/.
    CImageManagerDlg* Open(std::vector<std::string> files, int processMode, int overwrite = kOverwriteAll,
                           int close = 0) {
        // The profile must be filled before OpenImageManager is called with it. In these tests a
        // processMode of 0 runs straight through, while 1 brings up the before-and-after question
        // for each picture.
        profile_.WriteInt(kImageManagerSection, "2", processMode);
        profile_.WriteInt(kImageManagerSection, "overwrite", overwrite);
        profile_.WriteInt(kImageManagerSection, "close", close);
        profile_.WriteInt(kImageManagerSection, "rotate", kRotateRight);
        profile_.WriteString(kImageManagerSection, "folder", S(dir_ / "out"));
        EXPECT_TRUE(batch::gui::OpenImageManager(nullptr, files, kOpRotate, profile_));
        // Null if no dialog is open, so callers check it. The window is not the caller's to
        // delete; it goes through Destroy.
        return batch::gui::TheImageManager();
    }
    // Column 0 holds the source path, 1 the output path and 2 the status text. Rows come back in
    // display order.
    static std::vector<std::string> Column(CImageManagerDlg& dlg, int column) {
        std::vector<std::string> out;
        for (long i = 0; i < dlg.Results()->GetItemCount(); ++i)
            out.push_back(dlg.Results()->GetItemText(i, column).utf8_string());
        return out;
    }
    static bool RunAndWait(CImageManagerDlg& dlg) {
        bool ended = false;
        // Set before Start so that the end cannot be missed. The callback refers to a local of
        // this function and stays installed afterwards, so any later run needs its own callback
        // first, as each call here gives it.
        dlg.onRunEnded = [&] { ended = true; };
        dlg.Start();
        return PumpUntil([&] { return ended; }, 30000);
    }

    ScratchDir dir_;
    std::unique_ptr<orv::OpeningFilterDatabase> db_;
    plat::Profile profile_;
};

// Covers the layout around a run, the order of the rows, and one file that fails in the middle
// without stopping those after it.
TEST_F(ImageManagerGui, RunListsEachFileAndAFailureKeepsTheDialog) {
    const auto b = Picture("b.png"), a = Picture("A.png"), c = Picture("c.gif");
    const std::string gone = S(dir_ / "B-gone.png");  // deleted before its turn
    // Passed in an order that is neither sorted nor reversed, so the sorted list below must be the
    // dialog's doing.
    CImageManagerDlg* dlg = Open({S(b), S(c), gone, S(a)}, 0, kOverwriteAll, 1);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->Results()->IsShown());
    // A run shows its list below; the dialog keeps its width and Start and Close stay put.
    const int width = dlg->GetSize().x;
    wxWindow* start = dlg->FindWindow("IDC_IM_START");
    wxWindow* close = dlg->FindWindow(wxID_CANCEL);
    ASSERT_TRUE(start && close);
    const wxPoint startAt = start->GetPosition(), closeAt = close->GetPosition();
    const wxSize closeSize = close->GetSize();
    ASSERT_TRUE(RunAndWait(*dlg));
    EXPECT_TRUE(dlg->Results()->IsShown());
    EXPECT_EQ(dlg->GetSize().x, width);
    EXPECT_EQ(start->GetPosition(), startAt);
    EXPECT_EQ(close->GetPosition(), closeAt);
    EXPECT_EQ(close->GetSize(), closeSize);
    // Capitals sort before small letters by byte value, 'A' 65 and 'B' 66 before 'b' 98, so
    // B-gone.png comes ahead of b.png.
    EXPECT_EQ(Column(*dlg, 0), (std::vector<std::string>{S(a), gone, S(b), S(c)}));  // byte order
    EXPECT_EQ(Column(*dlg, 2), (std::vector<std::string>{"OK", "Error opening file", "OK", "OK"}));
    EXPECT_EQ(Column(*dlg, 1)[0], S(dir_ / "out/A.png"));
    // The gauge counts files dealt with, the failed one included.
    EXPECT_EQ(dlg->Progress()->GetValue(), 4);
    EXPECT_EQ(batch::gui::TheImageManager(), dlg);  // a failure keeps it open despite "close"
    // The 24x16 source was turned by a quarter, so width and height have changed places.
    EXPECT_EQ(orv::test::Run({"/usr/bin/identify", "-format", "%wx%h", S(dir_ / "out/c.gif")}), "16x24");

    // A second start lists only its own run; the outputs now exist and are overwritten.
    ASSERT_TRUE(RunAndWait(*dlg));
    EXPECT_EQ(dlg->Results()->GetItemCount(), 4);
    // The choices made at Start come back in the next Image Manager.
    EXPECT_EQ(profile_.GetInt(kImageManagerSection, "2", -1), 0);
}

// Cancel is noticed between files: the one in hand is finished, and those not yet begun are listed
// as cancelled.
TEST_F(ImageManagerGui, CancelStopsBetweenFilesAndListsTheRest) {
    std::vector<std::string> files;
    for (const char* n : {"1.png", "2.png", "3.png", "4.png", "5.png"}) files.push_back(S(Picture(n)));
    std::filesystem::create_directories(dir_ / "out");
    // Only the first two outputs exist beforehand, so exactly these two files raise the overwrite
    // question.
    for (const char* n : {"1.png", "2.png"}) orv::test::WriteFile(dir_ / "out" / n, "old");
    CImageManagerDlg* dlg = Open(files, 0, kOverwritePrompt);
    ASSERT_NE(dlg, nullptr);
    int asked = 0;
    // Stands in for the question on screen, and its return value is the answer.
    dlg->askOverwrite = [&](const std::string&) {
        // The user presses Cancel while the second file's question is up.
        if (++asked == 2) orv::test::ClickButton(*dlg, wxID_CANCEL);
        // Still answers yes after Cancel was pressed, which is why the second file ends as "OK"
        // and not "Cancel".
        return true;
    };
    ASSERT_TRUE(RunAndWait(*dlg));
    EXPECT_EQ(Column(*dlg, 2), (std::vector<std::string>{"OK", "OK", "Cancel", "Cancel", "Cancel"}));
    // The gauge runs to the end even though three of the five files were never processed.
    EXPECT_EQ(dlg->Progress()->GetValue(), 5);
    // The same button stops a run in progress and closes the dialog once the run is over, so its
    // label has changed back by now.
    EXPECT_EQ(dlg->FindWindow(wxID_CANCEL)->GetLabel(), "Close");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out/3.png"));
}

// A skipped file is not a failure, so with "close" set the dialog goes away by itself and the
// existing output keeps its contents.
TEST_F(ImageManagerGui, AllSkippedClosesAndOnlyOneImageManagerOpens) {
    const auto x = Picture("x.png");
    std::filesystem::create_directories(dir_ / "out");
    orv::test::WriteFile(dir_ / "out/x.png", "kept");
    CImageManagerDlg* dlg = Open({S(x)}, 0, kOverwriteNever, 1);
    ASSERT_NE(dlg, nullptr);
    // Another operation while this one is open is refused, and the user is told why.
    {
        // Collects the notices so the test can read the refusal.
        orv::test::RecordingNotifierScope notices;
        EXPECT_FALSE(batch::gui::OpenImageManager(nullptr, {S(x)}, kOpExport, profile_));
        ASSERT_EQ(notices.shown.size(), 1u);
        EXPECT_NE(notices.shown[0].find("already open"), std::string::npos);
    }
    EXPECT_EQ(batch::gui::TheImageManager(), dlg);

    std::vector<std::string> statuses;  // read as the run ends, before the dialog goes
    dlg->onRunEnded = [&] { statuses = Column(*dlg, 2); };
    dlg->Start();
    // Waits on the copied statuses, because the dialog may already be gone when the pump returns
    // and must not be touched from then on.
    ASSERT_TRUE(PumpUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector<std::string>{"Skipped"});
    ASSERT_TRUE(PumpUntil([] { return batch::gui::TheImageManager() == nullptr; }));  // nothing failed: closed
    EXPECT_EQ(orv::test::ReadFile(dir_ / "out/x.png"), "kept");
}

// The two steps answer one question each, in the order the files are processed.
TEST_F(ImageManagerGui, BeforeAndAfterSavesWhatItShows) {
    const auto p = Picture("p.png", "30x20"), q = Picture("q.png", "30x20");
    CImageManagerDlg* dlg = Open({S(p), S(q)}, 1);
    ASSERT_NE(dlg, nullptr);
    // The real question: the first picture saved, the second skipped.
    orv::test::AnswerModal<batch::gui::CConfirmImageReplaceDlg> answer({
        [](batch::gui::CConfirmImageReplaceDlg& d) {
            ASSERT_NE(d.NewImage(), nullptr);
            // A 30x20 picture turned by a quarter is 20 wide and 30 high, and the caption gives
            // the same pair.
            EXPECT_EQ(d.NewImage()->GetWidth(), 20);
            EXPECT_NE(d.NewCaption()->GetLabel().Find("(20, 30)"), wxNOT_FOUND);
            orv::test::ClickButton(d, d.FindWindow("IDC_CIR_SAVE")->GetId());
        },
        [](batch::gui::CConfirmImageReplaceDlg& d) {
            orv::test::ClickButton(d, d.FindWindow("IDC_CIR_SKIP")->GetId());
        },
    });
    ASSERT_TRUE(RunAndWait(*dlg));
    EXPECT_EQ(Column(*dlg, 2), (std::vector<std::string>{"OK", "Skip"}));
    // Skipping the second picture leaves the last saved path at the first.
    EXPECT_EQ(dlg->LastSavedPath(), S(dir_ / "out/p.png"));
    const auto ref = dir_ / "ref.png";
    // The size alone would be the same for a left and a right turn. Comparing pixels with a
    // clockwise turn by ImageMagick settles the direction.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", S(p), "-rotate", "90", S(ref)}));
    EXPECT_EQ(orv::test::DecodeRgb(dir_ / "out/p.png"), orv::test::DecodeRgb(ref));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out/q.png"));
}

// Help in the before-and-after question opens the page of the run's operation (Rotate) and leaves
// the question open; the run goes on with the answer given after it.
TEST_F(ImageManagerGui, BeforeAndAfterHelpOpensTheOperationsPage) {
    const auto p = Picture("p.png", "30x20");
    CImageManagerDlg* dlg = Open({S(p)}, 1);
    ASSERT_NE(dlg, nullptr);
    std::vector<std::string> pages;
    // Replaces the real opener, so no help viewer starts. Only the file name is kept, which makes
    // the check independent of where the help folder lies.
    orv::SetHelpOpenerForTest([&](const std::filesystem::path& page) { pages.push_back(page.filename().string()); });
    orv::test::AnswerModal<batch::gui::CConfirmImageReplaceDlg> answer({
        [](batch::gui::CConfirmImageReplaceDlg& d) {
            ASSERT_NE(d.FindWindow(wxID_HELP), nullptr);
            orv::test::ClickButton(d, wxID_HELP);
        },
        [](batch::gui::CConfirmImageReplaceDlg& d) {
            EXPECT_TRUE(d.IsModal()) << "Help ended the question";
            orv::test::ClickButton(d, d.FindWindow("IDC_CIR_SKIP")->GetId());
        },
    });
    ASSERT_TRUE(RunAndWait(*dlg));
    // Removed before pages goes out of scope, since the opener holds a reference to it.
    orv::SetHelpOpenerForTest(nullptr);
    // There is only one picture, so both steps ran on the same question: Help in the first left it
    // open for the second.
    EXPECT_EQ(answer.StepsRun(), 2u);
    EXPECT_EQ(pages, std::vector<std::string>{"3.html"});
    EXPECT_EQ(Column(*dlg, 2), std::vector<std::string>{"Skip"});
}

// Help in the Image Manager opens the page of its operation, and the window stays.
TEST_F(ImageManagerGui, HelpOpensThePageOfTheOperation) {
    const auto p = Picture("p.png");
    struct Row {
        int operation;
        const char* page;
    } rows[] = {{kOpResize, "1.html"}, {kOpChangeFormat, "2.html"}, {kOpRotate, "3.html"}, {kOpFix, "4.html"}};
    std::vector<std::string> pages;
    orv::SetHelpOpenerForTest([&](const std::filesystem::path& page) { pages.push_back(page.filename().string()); });
    // Only one Image Manager may exist, so each pass destroys its own and waits until it is gone;
    // otherwise the next OpenImageManager would be refused.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.page);
        pages.clear();
        ASSERT_TRUE(batch::gui::OpenImageManager(nullptr, {S(p)}, r.operation, profile_));
        CImageManagerDlg* dlg = batch::gui::TheImageManager();
        ASSERT_NE(dlg, nullptr);
        orv::test::ClickButton(*dlg, wxID_HELP);
        EXPECT_EQ(pages, std::vector<std::string>{r.page});
        EXPECT_EQ(batch::gui::TheImageManager(), dlg);
        dlg->Destroy();
        PumpUntil([] { return batch::gui::TheImageManager() == nullptr; }, 2000);
    }
    orv::SetHelpOpenerForTest(nullptr);
}

TEST_F(ImageManagerGui, FixDialogSavesOrStopsTheRun) {
    std::vector<std::string> files;
    for (const char* n : {"f1.png", "f2.png", "f3.png"}) files.push_back(S(Picture(n)));
    // The settings are written here because Open always starts a rotate run. The mode for Fix is
    // stored under "4", where the rotate runs use "2".
    profile_.WriteInt(kImageManagerSection, "4", 1);
    profile_.WriteString(kImageManagerSection, "folder", S(dir_ / "out"));
    ASSERT_TRUE(batch::gui::OpenImageManager(nullptr, files, kOpFix, profile_));
    CImageManagerDlg* dlg = batch::gui::TheImageManager();
    ASSERT_NE(dlg, nullptr);
    std::vector<std::string> statuses;
    // Installed before Start and kept across both dialogs; a filled statuses is the sign that the
    // whole run has ended.
    dlg->onRunEnded = [&] { statuses = Column(*dlg, 2); };
    dlg->Start();
    // The Fix dialog of each picture in turn: Save the first, Cancel at the second.
    for (int code : {99, 98}) {
        photo::CFixDlg* fix = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            // The Fix dialog is opened by the run, not by the test, so it is looked up among the
            // top-level windows. The search repeats while events are pumped, until one is visible.
            for (wxWindow* w : wxTopLevelWindows)
                if ((fix = dynamic_cast<photo::CFixDlg*>(w)) && fix->IsShown()) return true;
            fix = nullptr;
            return false;
        }));
        fix->Finish(code);
        // For 99 the condition holds at once, since the run goes on to the next picture. For 98 it
        // waits until the run has ended.
        ASSERT_TRUE(PumpUntil([&] { return !statuses.empty() || code == 99; }));
        // The condition is never true, so this simply pumps events for the full 300 ms. That gives
        // the finished dialog time to disappear, so the next search does not pick it up again.
        PumpUntil([] { return false; }, 300);
    }
    ASSERT_TRUE(PumpUntil([&] { return !statuses.empty(); }));
    // The third picture never gets a dialog; Cancel at the second ends the run, and the rest is
    // listed the same way.
    EXPECT_EQ(statuses, (std::vector<std::string>{"OK", "Cancel", "Cancel"}));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out/f1.png"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out/f2.png"));
}

}  // namespace
