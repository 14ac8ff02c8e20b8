// The list under the user's hands: keys and their show delays on an injected clock, clicks that
// preview, renames in place, Delete to the trash and Shift+Delete, Copy to Folder, marks across
// refills, and the clipboard as another program reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "common/NameForDisplay.h"
#include "common/Process.h"
#include "filelist/ItemProperties.h"
#include "filelist/MarkedFiles.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListRowCommands.h"
#include "filelist/gui/PropertiesWindow.h"
#include "filelist/gui/ShellActions.h"
#include "filelist/gui/ShellIdListDataObject.h"
#include "filelist/ShellIdListBlock.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

void Pump() {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
}

struct Fixture {
    orv::test::ScratchDir dir;
    orv::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "xdg-data").string()};
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    wxFrame* frame = nullptr;
    CFileListView* list = nullptr;
    int64_t now = 1000;
    std::vector<std::string> previews, questions, errors;
    bool answerYes = true;

    explicit Fixture(bool previewOnClick = true) {
        fs::create_directories(dir / "xdg-data");
        fs::create_directories(dir / "shown" / "folder" / "inner");
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            orv::test::WriteFile(dir / "shown" / name, std::string(10, name[0]));
        profile.WriteInt("Default", "no preview", previewOnClick ? 0 : 1);
        frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(20, 20), wxSize(700, 500));
        list = new CFileListView(frame, state, profile, ns);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        list->clock = [this] { return now; };
        list->previewFile = [this](const std::string& path, const std::string&) { previews.push_back(path); };
        list->confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answerYes;
        };
        list->showError = [this](const std::string& e) { errors.push_back(e); };
        Show();
    }
    ~Fixture() { delete frame; }

    void Show() {
        list->ShowFolder((dir / "shown").string());
        orv::test::PumpUntil([&] { return !list->IsFilling(); });
    }
    size_t RowOf(const std::string& name) {
        for (size_t r = 0; r < list->RowCount(); ++r)
            if (list->RowText(r, kColName) == name) return r;
        return size_t(-1);
    }
    void Select(std::initializer_list<const char*> names) {
        std::vector<size_t> rows;
        for (const char* n : names) rows.push_back(RowOf(n));
        list->SetSelectedRows(rows, long(rows.front()));
    }
    // Until no file operation, fill or refresh runs. The list ignores Delete while it reads its
    // rows again, and the change watch may start such a refresh whenever events are processed:
    // nothing is processed after the list is seen idle, so the next key finds it idle. Bounded
    // by a count of passes (each at least 2 ms), not by a clock that a busy machine outruns.
    void WaitOperations() {
        for (int pass = 0; pass < 300000; ++pass) {
            if (!list->HasPendingFileOperations() && !list->IsRefreshing() && !list->IsFilling()) return;
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        ADD_FAILURE() << "the list did not become idle";
    }
};

TEST(ListInteraction, KeysShowRowsAfterTheirDelays) {
    Fixture f;
    f.Select({"a.txt"});
    // Page Down: shown 100 ms after the last key, by the injected clock.
    EXPECT_FALSE(f.list->HandleListKey(WXK_PAGEDOWN, false, false, false));
    f.now += 60;
    f.list->HandleListKey(WXK_PAGEDOWN, false, false, false);
    f.now += 99;
    f.list->OnShowTimer();
    EXPECT_TRUE(f.previews.empty());
    EXPECT_TRUE(f.list->IsShowTimerPending());
    f.now += 1;
    f.list->OnShowTimer();
    ASSERT_EQ(f.previews.size(), 1u);
    EXPECT_EQ(f.previews[0], (f.dir / "shown" / "a.txt").string());
    // Typing waits 500 ms.
    f.list->HandleListKey('x', false, false, false);
    f.now += 499;
    f.list->OnShowTimer();
    EXPECT_EQ(f.previews.size(), 1u);
    f.now += 1;
    f.list->OnShowTimer();
    EXPECT_EQ(f.previews.size(), 2u);
    // An arrow shows the row reached at once (after the control moved).
    f.list->HandleListKey(WXK_DOWN, false, false, false);
    Pump();
    EXPECT_EQ(f.previews.size(), 3u);
    // A folder is never previewed; neither are several rows.
    f.Select({"folder"});
    f.list->ShowItem(f.RowOf("folder"), false);
    f.Select({"a.txt", "b.txt"});
    f.list->ShowItem(f.RowOf("a.txt"), false);
    EXPECT_EQ(f.previews.size(), 3u);
}

// Ctrl+A in the rows selects them all and the status bar counts them (the control's own select-all
// left the count of the row clicked before).
TEST(ListInteraction, CtrlASelectsEveryRowAndTheStatusCountsThem) {
    Fixture f;
    std::string status;
    f.list->onSelectionStatus = [&](const std::string& text, uint64_t) { status = text; };
    f.Select({"a.txt"});
    wxWindow* rows = f.list->Details()->RowWindow() ? f.list->Details()->RowWindow() : f.list->Details();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    key.m_controlDown = true;
    key.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(key);
    Pump();
    EXPECT_EQ(f.list->SelectedRows().size(), f.list->RowCount());
    EXPECT_EQ(status, std::to_string(f.list->RowCount()) + " object(s) selected");
}

TEST(ListInteraction, NoPreviewOptionKeepsClicksQuiet) {
    Fixture f(false);
    f.Select({"a.txt"});
    f.list->ShowItem(f.RowOf("a.txt"), false);
    EXPECT_TRUE(f.previews.empty());
    f.list->ShowItem(f.RowOf("a.txt"), true);  // a forced show (stepping through files)
    EXPECT_EQ(f.previews.size(), 1u);
}

TEST(ListInteraction, RenameInPlaceNeverOverwritesAndRefreshesNot) {
    Fixture f;
    const size_t row = f.RowOf("a.txt");
    SharedMarkedFiles().Clear();
    f.Select({"a.txt"});
    f.list->MarkSelection(true);
    // A refused name: the label and the file stay, the change watch is back on.
    EXPECT_FALSE(f.list->RenameRow(row, "b.txt"));
    EXPECT_EQ(f.list->RowText(row, kColName), "a.txt");
    EXPECT_EQ(orv::test::ReadFile(f.dir / "shown" / "b.txt"), std::string(10, 'b'));
    EXPECT_TRUE(f.list->IsRefreshOnChange());
    EXPECT_EQ(f.errors.size(), 1u);
    EXPECT_FALSE(f.list->RenameRow(row, "x/y"));
    // A good name: the row takes it without a refresh of its own; its mark follows it.
    ASSERT_TRUE(f.list->RenameRow(row, "-renamed $(x).txt"));
    EXPECT_EQ(f.list->RowText(row, kColName), "-renamed $(x).txt");
    EXPECT_TRUE(fs::exists(f.dir / "shown" / "-renamed $(x).txt"));
    EXPECT_FALSE(f.list->IsRefreshOnChange());
    EXPECT_TRUE(SharedMarkedFiles().IsMarked((f.dir / "shown" / "-renamed $(x).txt").string()));
    EXPECT_FALSE(SharedMarkedFiles().IsMarked((f.dir / "shown" / "a.txt").string()));
    SharedMarkedFiles().Clear();
}

TEST(ListInteraction, RenamedRowIsSortedByItsNewNameAtTheNextRefresh) {
    Fixture f;
    ASSERT_TRUE(f.list->RenameRow(f.RowOf("a.txt"), "zz.txt"));
    // A file added later lists again in order: the renamed row goes by its new name.
    orv::test::WriteFile(f.dir / "shown" / "e.txt", "e");
    f.list->RefreshRows();
    f.WaitOperations();
    ASSERT_NE(f.RowOf("e.txt"), size_t(-1));
    EXPECT_LT(f.RowOf("d.txt"), f.RowOf("e.txt"));
    EXPECT_LT(f.RowOf("e.txt"), f.RowOf("zz.txt"));
    EXPECT_EQ(f.RowOf("zz.txt"), f.list->RowCount() - 1);
}

TEST(ListInteraction, DeleteTrashesAndShiftDeleteDeletes) {
    Fixture f;
    // No: nothing happens.
    f.answerYes = false;
    f.WaitOperations();
    f.Select({"a.txt"});
    EXPECT_TRUE(f.list->HandleListKey(WXK_DELETE, false, false, false));
    ASSERT_EQ(f.questions.size(), 1u);
    EXPECT_EQ(f.questions[0],
              "Are you sure you want to send '" + (f.dir / "shown" / "a.txt").string() + "' to the Trash?");
    EXPECT_TRUE(fs::exists(f.dir / "shown" / "a.txt"));

    // Yes on three rows: one question, all three to the trash, the rows go.
    f.answerYes = true;
    f.WaitOperations();
    f.Select({"a.txt", "b.txt", "folder"});
    f.list->HandleListKey(WXK_DELETE, false, false, false);
    EXPECT_EQ(f.questions.back(), "Are you sure you want to send these 3 items to the Trash?");
    f.WaitOperations();
    EXPECT_TRUE(f.errors.empty());
    const fs::path trash = f.dir / "xdg-data" / "Trash";
    EXPECT_EQ(orv::test::ReadFile(trash / "files" / "a.txt"), std::string(10, 'a'));
    EXPECT_TRUE(fs::is_directory(trash / "files" / "folder" / "inner"));
    // Restorable: the info file names where it came from.
    EXPECT_NE(orv::test::ReadFile(trash / "info" / "b.txt.trashinfo").find("Path=" + (f.dir / "shown").string()),
              std::string::npos);
    EXPECT_EQ(f.RowOf("a.txt"), size_t(-1));
    EXPECT_EQ(f.RowOf("folder"), size_t(-1));

    // Shift+Delete asks the permanent question and deletes.
    f.WaitOperations();
    f.Select({"c.txt"});
    f.list->HandleListKey(WXK_DELETE, true, false, false);
    EXPECT_EQ(f.questions.back(), "Are you sure you want to delete " + (f.dir / "shown" / "c.txt").string() + "?");
    f.WaitOperations();
    EXPECT_FALSE(fs::exists(f.dir / "shown" / "c.txt"));
    EXPECT_FALSE(fs::exists(trash / "files" / "c.txt"));
    EXPECT_EQ(f.RowOf("c.txt"), size_t(-1));
    EXPECT_EQ(f.RowOf("d.txt") != size_t(-1), true);
}

TEST(ListInteraction, DeleteDuringAFillAsksNothing) {
    Fixture f;
    f.Select({"a.txt"});
    f.list->ShowFolder((f.dir / "shown").string());  // a new fill is running
    ASSERT_TRUE(f.list->IsFilling());
    f.list->DeleteSelection(false);
    EXPECT_TRUE(f.questions.empty());
    orv::test::PumpUntil([&] { return !f.list->IsFilling(); });
    EXPECT_TRUE(fs::exists(f.dir / "shown" / "a.txt"));
}

// Notes the message boxes shown, as the user would read them, and closes each with OK.
class MessageBoxes : public wxModalDialogHook {
public:
    std::vector<std::string> texts;
    MessageBoxes() { Register(); }
    ~MessageBoxes() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) texts.push_back(box->GetMessage().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST(ListInteraction, FailuresOfTheListReachTheUserWithoutATestHook) {
    Fixture f;
    f.list->showError = nullptr;  // as in the program
    orv::test::WriteFile(f.dir / "a file", "x");
    std::vector<std::vector<std::string>> mailed;
    struct Row {
        const char* name;
        std::function<void()> act;
        const char* said;
    };
    const Row rows[] = {
        {"Copy to a folder that cannot be made",
         [&] {
             f.list->chooseFolder = [&](const std::string&) { return (f.dir / "a file" / "new").string(); };
             f.Select({"a.txt"});
             f.list->CopyOrMoveToFolder(false);
         },
         "the folder could not be made"},
        {"a slideshow without its program",
         [&] {
             SlideshowRunner::SettingsFile() = f.dir / "slides" / "glvss.ini";
             SlideshowRunner::Program() = f.dir / "no such folder" / "glvss";
             f.Select({"a.txt", "b.txt"});
             f.list->StartSlideshow();
             SlideshowRunner::SettingsFile().clear();
             SlideshowRunner::Program().clear();
         },
         "the slideshow program is missing"},
        {"Send Photos of files that are no pictures",
         [&] {
             f.list->mailFiles = [&](const std::vector<std::string>& paths) {
                 mailed.push_back(paths);
                 return true;
             };
             f.Select({"a.txt", "b.txt"});
             f.list->SendPhotos(640);
         },
         "b.txt: not a picture that can be read"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MessageBoxes boxes;
        r.act();
        f.WaitOperations();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(r.said), std::string::npos) << boxes.texts[0];
    }
    EXPECT_FALSE(fs::exists(f.dir / "a file" / "new"));
    EXPECT_TRUE(mailed.empty()) << "no mail without a picture";
    EXPECT_TRUE(f.errors.empty());
}

TEST(ListInteraction, CopyAndMoveToFolderRememberTheFolder) {
    Fixture f;
    fs::create_directories(f.dir / "target");
    orv::test::WriteFile(f.dir / "target" / "b.txt", "old");
    std::string offered;
    f.list->chooseFolder = [&](const std::string& start) {
        offered = start;
        return (f.dir / "target").string();
    };
    std::vector<plat::shell::Collision> collisions;
    f.list->askCollision = [&](const plat::shell::Collision& c, CFileOpWindowObserver::Reply reply) {
        collisions.push_back(c);
        reply(plat::shell::CollisionChoice::kRename, false);
    };
    std::vector<std::string> closed;
    f.list->closeFileWindow = [&](const std::string& path) {
        closed.push_back(path);
        return true;
    };
    f.Select({"a.txt", "b.txt"});
    f.list->CopyOrMoveToFolder(false);
    f.WaitOperations();
    EXPECT_EQ(offered, "");
    EXPECT_EQ(f.profile.GetString("Copy", "Dir"), (f.dir / "target").string());
    EXPECT_EQ(closed.size(), 2u);
    ASSERT_EQ(collisions.size(), 1u);
    EXPECT_EQ(orv::test::ReadFile(f.dir / "target" / "b.txt"), "old");
    EXPECT_EQ(orv::test::ReadFile(f.dir / "target" / "b (2).txt"), std::string(10, 'b'));
    EXPECT_EQ(orv::test::ReadFile(f.dir / "target" / "a.txt"), std::string(10, 'a'));

    // A viewer that refuses to close (a modified document cancelled) stops the move.
    f.list->closeFileWindow = [](const std::string&) { return false; };
    f.Select({"d.txt"});
    f.list->CopyOrMoveToFolder(true);
    f.WaitOperations();
    EXPECT_TRUE(fs::exists(f.dir / "shown" / "d.txt"));

    f.list->closeFileWindow = nullptr;
    f.list->CopyOrMoveToFolder(true);
    f.WaitOperations();
    EXPECT_EQ(offered, (f.dir / "target").string());
    EXPECT_FALSE(fs::exists(f.dir / "shown" / "d.txt"));
    EXPECT_TRUE(fs::exists(f.dir / "target" / "d.txt"));
    EXPECT_EQ(f.RowOf("d.txt"), size_t(-1));
}

TEST(ListInteraction, MarksSurviveRefillsAndSelectMarked) {
    Fixture f;
    SharedMarkedFiles().Clear();
    f.Select({"b.txt", "d.txt"});
    f.list->ToggleMarkSelection();
    f.Select({"a.txt"});
    f.Show();  // a refill
    EXPECT_TRUE(f.list->Row(f.RowOf("b.txt")).marked);
    EXPECT_FALSE(f.list->Row(f.RowOf("a.txt")).marked);
    EXPECT_EQ(f.list->SelectMarked(), 2u);
    EXPECT_EQ(f.list->SelectedRows(), (std::vector<size_t>{f.RowOf("b.txt"), f.RowOf("d.txt")}));
    f.list->ToggleMarkSelection();  // all marked: unmarks
    EXPECT_FALSE(f.list->Row(f.RowOf("b.txt")).marked);
    EXPECT_TRUE(SharedMarkedFiles().Empty());
    EXPECT_EQ(f.list->SelectMarked(), 0u);
    EXPECT_TRUE(f.list->SelectedRows().empty());

    // Step through files: the next of the last file answers 0; from a folder to the first file.
    EXPECT_EQ(f.list->SelectListItem(1, (f.dir / "shown" / "d.txt").string()), 0);
    EXPECT_EQ(f.list->SelectListItem(3, {}), 1);
    EXPECT_EQ(f.list->SelectedRows(), std::vector<size_t>{f.RowOf("a.txt")});
    EXPECT_EQ(f.list->SelectListItem(0, (f.dir / "shown" / "A.TXT").string()), 1);  // exact paths only
    EXPECT_EQ(f.list->SelectedRows(), std::vector<size_t>{f.RowOf("a.txt")});
}

TEST(ListInteraction, ClipboardOffersWhatOtherProgramsPaste) {
    if (!orv::test::HaveTool("/usr/bin/xclip")) ORV_SKIP_MISSING() << "xclip missing";
    Fixture f;
    f.Select({"a.txt", "b.txt"});
    auto readAs = [&](const char* type) {
        std::atomic<bool> done{false};
        std::string out;
        std::thread reader([&] {
            out = RunProcessCapture({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", type}).value_or("");
            done = true;
        });
        orv::test::PumpUntil([&] { return done.load(); });
        reader.join();
        return out;
    };
    const std::string a = "file://" + (f.dir / "shown" / "a.txt").string();
    const std::string b = "file://" + (f.dir / "shown" / "b.txt").string();
    ASSERT_TRUE(f.list->PutSelectionOnClipboard(false));
    EXPECT_EQ(readAs("x-special/gnome-copied-files"), "copy\n" + a + "\n" + b);
    EXPECT_EQ(readAs("text/uri-list"), a + "\r\n" + b + "\r\n");
    EXPECT_EQ(readAs("application/x-kde-cutselection"), "0");
    ASSERT_TRUE(f.list->PutSelectionOnClipboard(true));
    EXPECT_EQ(readAs("x-special/gnome-copied-files"), "cut\n" + a + "\n" + b);
    EXPECT_EQ(readAs("application/x-kde-cutselection"), "1");
    // The private drag format never goes on the clipboard.
    EXPECT_EQ(readAs("OV10DataFormat"), "");
}

// A cut is spent by its paste: the files move once, and the clipboard no longer offers them, so
// a second paste neither moves again nor reports the files missing. A cut another program put on
// the clipboard is spent the same way.
TEST(ListInteraction, ACutIsSpentByItsPaste) {
    Fixture f;
    const fs::path target = f.dir / "shown" / "folder";
    f.Select({"a.txt"});
    ASSERT_TRUE(f.list->PutSelectionOnClipboard(true));
    f.Select({"folder"});
    ASSERT_TRUE(f.list->PasteIntoSelection());
    orv::test::PumpUntil([&] { return fs::exists(target / "a.txt") && !fs::exists(f.dir / "shown" / "a.txt"); });
    EXPECT_EQ(orv::test::ReadFile(target / "a.txt"), std::string(10, 'a'));
    EXPECT_FALSE(ClipboardHasFiles());
    EXPECT_FALSE(f.list->PasteIntoSelection()) << "nothing left to paste";
    Pump();
    EXPECT_TRUE(f.errors.empty()) << f.errors.front();

    // A copy stays on the clipboard for as many pastes as the user makes.
    f.Select({"b.txt"});
    ASSERT_TRUE(f.list->PutSelectionOnClipboard(false));
    f.Select({"folder"});
    ASSERT_TRUE(f.list->PasteIntoSelection());
    orv::test::PumpUntil([&] { return fs::exists(target / "b.txt"); });
    EXPECT_TRUE(ClipboardHasFiles());

    if (!orv::test::HaveTool("/usr/bin/xclip")) return;
    const std::string uri = "file://" + (f.dir / "shown" / "c.txt").string();
    ASSERT_TRUE(SpawnProcess({"/bin/sh", "-c",
                              "printf 'cut\\n%s' \"$0\" | /usr/bin/xclip -selection clipboard -t "
                              "x-special/gnome-copied-files -i",
                              uri}));
    // Waited for as the X server answers another client: asking through the toolkit while the
    // clipboard changes hands crosses its answers (a reply taken for another request). That client
    // may ask this program (the owner until xclip takes over), so events run while it waits.
    const auto xclipHolds = [&] {
        std::atomic<bool> done{false};
        std::string held;
        std::thread ask([&] {
            held = RunProcessCapture(
                       {"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"})
                       .value_or("");
            done = true;
        });
        orv::test::PumpUntil([&] { return done.load(); }, 20000);
        ask.join();
        return held == "cut\n" + uri;
    };
    ASSERT_TRUE(orv::test::PumpUntil(xclipHolds));
    Pump();
    f.Select({"folder"});
    ASSERT_TRUE(f.list->PasteIntoSelection());
    orv::test::PumpUntil([&] { return fs::exists(target / "c.txt") && !fs::exists(f.dir / "shown" / "c.txt"); });
    EXPECT_TRUE(fs::exists(target / "c.txt"));
    EXPECT_FALSE(ClipboardHasFiles());
    EXPECT_TRUE(f.errors.empty()) << f.errors.front();
}

}  // namespace

namespace {

TEST(ListInteraction, PropertiesCountAFolderOnAWorker) {
    Fixture f;
    orv::test::WriteFile(f.dir / "shown" / "folder" / "inner" / "x", std::string(3000, 'x'));
    fs::create_directory_symlink(f.dir / "shown", f.dir / "shown" / "folder" / "loop");
    CPropertiesWindow* window = CPropertiesWindow::Show(f.frame, (f.dir / "shown" / "folder").string());
    ASSERT_NE(window, nullptr);
    orv::test::PumpUntil([&] { return window->SizeText() != "counting..."; });
    EXPECT_NE(window->SizeText().find("(3000 bytes), 2 files, 1 folders"), std::string::npos) << window->SizeText();
    window->Destroy();
    EXPECT_EQ(CPropertiesWindow::Show(f.frame, (f.dir / "nothing").string()), nullptr);

    // Several rows (Alt+Enter on a selection): one window with their count, their folder and
    // the size of everything they hold; a row whose file is gone counts for nothing.
    const std::vector<std::string> several{(f.dir / "shown" / "folder").string(), (f.dir / "shown" / "a.txt").string(),
                                           (f.dir / "shown" / "gone.txt").string()};
    const ItemsSummary summary = SummarizeItems(several);
    EXPECT_EQ(summary.items, 2u);
    EXPECT_EQ(summary.files, 1u);
    EXPECT_EQ(summary.folders, 1u);
    EXPECT_EQ(summary.place, (f.dir / "shown").string());
    EXPECT_EQ(SummarizeItems({(f.dir / "shown" / "a.txt").string(), (f.dir / "xdg-data").string()}).place, "");
    window = CPropertiesWindow::Show(f.frame, several);
    ASSERT_NE(window, nullptr);
    orv::test::PumpUntil([&] { return window->SizeText() != "counting..."; });
    EXPECT_NE(window->SizeText().find("(3010 bytes), 3 files, 2 folders"), std::string::npos) << window->SizeText();
    EXPECT_EQ(window->GetTitle(), "2 items Properties");
    window->Destroy();
    EXPECT_EQ(CPropertiesWindow::Show(f.frame, std::vector<std::string>{(f.dir / "nothing").string(), ""}), nullptr);
}

}  // namespace

namespace {

TEST(ListInteraction, DragOffersThePrivateBlockThenUris) {
    const std::vector<plat::shell::ShellId> ids{*plat::shell::ShellId::Child("a b"), *plat::shell::ShellId::Child("c")};
    FileDropList paths;
    paths.Add("/x/a b");
    paths.Add("/x/c");
    std::unique_ptr<wxDataObject> data(MakeShellIdListDataObject(ids, paths));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetFormatCount(), 2u);
    std::vector<wxDataFormat> formats(2);
    data->GetAllFormats(formats.data());
    EXPECT_EQ(formats[0], PrivateDragFormat());
    EXPECT_EQ(formats[1], wxDataFormat("text/uri-list"));
    std::vector<uint8_t> block(data->GetDataSize(PrivateDragFormat()));
    ASSERT_TRUE(data->GetDataHere(PrivateDragFormat(), block.data()));
    EXPECT_EQ(ReadShellIdListBlock(block), ids);
    EXPECT_EQ(CopyFirstDroppedPath(*data), "/x/a b");
    // The clipboard's object carries no private block.
    std::unique_ptr<wxDataObject> copied(MakeCopiedFilesDataObject(paths, true));
    EXPECT_FALSE(copied->IsSupported(PrivateDragFormat()));
    EXPECT_EQ(CopyFirstDroppedPath(*copied), "/x/a b");
}

// Names that are not UTF-8 (and other awkward ones) in the texts that show them: the delete
// question and the Properties window's title say the name as the list's row shows it.
TEST(ListInteraction, TheDeleteQuestionAndPropertiesTitleShowEveryName) {
    struct Row {
        const char* what;
        std::string name;
        std::string readable;
    };
    const Row rows[] = {
        {"Latin-1", "r\xe9sum\xe9.txt", "sum"},
        {"a lone continuation byte",
         "a\x80"
         "b.txt",
         "b.txt"},
        {"a newline", "two\nlines.txt", "lines.txt"},
        {"255 bytes", std::string(251, 'n') + ".txt", "nnnn.txt"},
        {"valid UTF-8", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    // The question as the message box shows it (no test hook: the program's own box).
    class Asked : public wxModalDialogHook {
    public:
        std::vector<std::string> texts;
        Asked() { Register(); }
        ~Asked() override { Unregister(); }
        int Enter(wxDialog* dialog) override {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) texts.push_back(box->GetMessage().utf8_string());
            return wxID_NO;
        }
        void Exit(wxDialog*) override {}
    };
    Fixture f;
    for (const Row& r : rows) orv::test::WriteFile(f.dir / "shown" / r.name, "kept");
    f.Show();
    f.list->confirm = nullptr;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const size_t row = f.RowOf(orv::NameForDisplay(r.name));
        ASSERT_NE(row, size_t(-1));
        f.list->SetSelectedRows({row}, long(row));
        Asked asked;
        f.list->DeleteSelection(false);
        ASSERT_EQ(asked.texts.size(), 1u);
        EXPECT_NE(asked.texts[0].find(r.readable), std::string::npos) << asked.texts[0];
        EXPECT_TRUE(fs::exists(f.dir / "shown" / r.name)) << "No keeps the file";

        CPropertiesWindow* window = CPropertiesWindow::Show(f.frame, (f.dir / "shown" / r.name).string());
        ASSERT_NE(window, nullptr);
        const std::string title = window->GetTitle().utf8_string();
        EXPECT_NE(title.find(r.readable), std::string::npos) << title;
        EXPECT_TRUE(title.ends_with(" Properties")) << title;
        window->Destroy();
    }
}

}  // namespace
