// A list pane over folders without a local path: the Trash filled by `gio trash`, Computer, and
// the pane's command table as the running pane reports it (Lock, Up, New Folder, Refresh).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "filelist/ListCommands.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace navtest {

void Pump(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    wxTheApp->ProcessPendingEvents();
}

void WaitForList(CFileListView& list) {
    Pump([&] { return !list.IsFilling() && !list.HasPendingFileOperations(); });
}

std::set<std::string> RowNames(CFileListView& list) {
    std::set<std::string> out;
    for (size_t i = 0; i < list.RowCount(); ++i) out.insert(list.RowText(i, kColName));
    return out;
}

void RunTool(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv.back();
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct PaneFixture {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv homeEnv{"HOME", home.Path().string()};
    orv::test::ScopedEnv dataEnv{"XDG_DATA_HOME", (home / "data").string()};
    plat::Profile profile;
    wxFrame* frame = nullptr;
    CListPane* pane = nullptr;

    PaneFixture() {
        fs::create_directories(home / "data");
        frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(700, 500));
        pane = new CListPane(frame, 1, profile, nullptr);
        pane->List().confirm = [](const std::string&) { return true; };
        pane->List().showError = [](const std::string& message) { ADD_FAILURE() << message; };
        frame->Show();
        WaitForList(pane->List());
    }
    ~PaneFixture() { delete frame; }
};

}  // namespace navtest

TEST(ListPaneNamespace, TrashFilterDeleteAndUp) {
    if (!orv::test::HaveTool("/usr/bin/gio")) ORV_SKIP_MISSING() << "gio missing";
    navtest::PaneFixture f;
    // Two trashed folders named alike, pictures and a near miss of the filter.
    for (const char* d : {"one/Photos", "two/Photos"}) fs::create_directories(f.home / d);
    for (const char* file : {"a.jpg", "B.JPG", "x.jp", "note.txt", "a.jpg.txt"})
        orv::test::WriteFile(f.home / file, "x");
    for (const char* item : {"one/Photos", "two/Photos", "a.jpg", "B.JPG", "x.jp", "note.txt", "a.jpg.txt"}) {
        std::string target = (f.home / item).string();
        navtest::RunTool(
            {"/usr/bin/env", "XDG_DATA_HOME=" + (f.home / "data").string(), "/usr/bin/gio", "trash", target});
    }
    const fs::path trash = f.home / "data" / "Trash";
    ASSERT_EQ(navtest::Listing(trash / "files").size(), 7u);

    CListPane& pane = *f.pane;
    CFileListView& list = pane.List();
    ASSERT_TRUE(pane.ShowFolder("trash:///"));
    navtest::WaitForList(list);
    EXPECT_TRUE(pane.ShowsNamespaceFolder());
    EXPECT_EQ(list.RowCount(), 7u);

    // The filter passes every folder and the files matching a pattern whole, case-blind.
    pane.EnterTypeFilter("*.jpg;");
    navtest::WaitForList(list);
    std::multiset<std::string> shown;
    for (size_t i = 0; i < list.RowCount(); ++i) shown.insert(list.RowText(i, kColName));
    EXPECT_EQ(shown, (std::multiset<std::string>{"Photos", "Photos", "a.jpg", "B.JPG"}));

    // The table: New Folder has nowhere to go in the Trash; Up leads to the desktop; Lock needs
    // both lists.
    EXPECT_EQ(pane.CommandState(43377)->enabled, false);
    EXPECT_EQ(pane.CommandState(41778)->enabled, true);
    EXPECT_EQ(pane.CommandState(9938)->enabled, false);
    EXPECT_EQ(pane.CommandState(41080)->target, PaneTarget::kNamespaceList);

    // Open As Text on a Trash entry opens its file in the trash folder.
    std::vector<std::string> opened;
    pane.openFileAs = [&](const std::string& path, uint32_t) { opened.push_back(path); };
    for (size_t i = 0; i < list.RowCount(); ++i)
        if (list.RowText(i, kColName) == "a.jpg") list.SetSelectedRows({i}, long(i));
    ASSERT_TRUE(pane.ExecuteListCommand(listcmd::kOpenAsText));
    EXPECT_EQ(opened, std::vector<std::string>{(trash / "files" / "a.jpg").string()});

    // Delete in the Trash removes the entries for good, their records with them.
    list.SelectAll();
    ASSERT_TRUE(pane.ExecuteListCommand(41080));
    navtest::WaitForList(list);
    pane.EnterTypeFilter("*.*");
    navtest::WaitForList(list);
    EXPECT_EQ(navtest::Listing(trash / "files"), (std::vector<std::string>{"a.jpg.txt", "note.txt", "x.jp"}));
    EXPECT_EQ(navtest::Listing(trash / "info"),
              (std::vector<std::string>{"a.jpg.txt.trashinfo", "note.txt.trashinfo", "x.jp.trashinfo"}));
    EXPECT_EQ(navtest::RowNames(list), (std::set<std::string>{"a.jpg.txt", "note.txt", "x.jp"}));

    // Up from the Trash: the desktop, at the top of the namespace.
    ASSERT_TRUE(pane.ExecuteListCommand(41778));
    navtest::WaitForList(list);
    EXPECT_TRUE(list.CurrentFolder().IsDesktop());
    EXPECT_EQ(pane.CommandState(41778)->enabled, false);
    EXPECT_FALSE(pane.GoUp());
}

TEST(ListPaneNamespace, LockWantsBothListsAndTheFolderList) {
    navtest::PaneFixture f;
    CListPane& pane = *f.pane;
    int locked = 0;
    pane.onLocked = [&] { ++locked; };
    // One list on show: the key reaches the command, which refuses.
    EXPECT_TRUE(pane.ExecuteListCommand(9938));
    EXPECT_FALSE(pane.IsLocked());
    bool both = true;
    pane.bothListsShown = [&] { return both; };
    EXPECT_EQ(pane.CommandState(9938)->enabled, true);
    EXPECT_EQ(pane.CommandState(9938)->checked, false);
    EXPECT_TRUE(pane.ExecuteListCommand(9938));
    EXPECT_TRUE(pane.IsLocked());
    EXPECT_EQ(pane.CommandState(9938)->checked, true);
    EXPECT_EQ(locked, 1);
    // In search results the lock is off; so is Rename.
    pane.ShowSearchResults(f.home.Path().string());
    EXPECT_EQ(pane.CommandState(9938)->enabled, false);
    EXPECT_EQ(pane.CommandState(43024)->target, PaneTarget::kNone);
    both = false;
    pane.ShowFolder(f.home.Path().string());
    navtest::WaitForList(pane.List());
    EXPECT_EQ(pane.CommandState(9938)->enabled, false);
}

TEST(ListPaneNamespace, ComputerShowsTheMountsAndTakesNoNewFolder) {
    navtest::PaneFixture f;
    CListPane& pane = *f.pane;
    ASSERT_TRUE(pane.ShowFolder("computer:///"));
    navtest::WaitForList(pane.List());
    EXPECT_TRUE(pane.ShowsNamespaceFolder());
    EXPECT_GE(pane.List().RowCount(), 1u);  // "/" at least
    EXPECT_EQ(pane.NewFolderTarget(), "");
    EXPECT_TRUE(pane.NewFolder().empty());
    // Up: the desktop.
    EXPECT_TRUE(pane.GoUp());
    navtest::WaitForList(pane.List());
    EXPECT_TRUE(pane.List().CurrentFolder().IsDesktop());
}

TEST(ListPaneNamespace, StepStartsFromTheExactRowThenTheOnlyOneWithoutCase) {
    navtest::PaneFixture f;
    const fs::path dir = f.home / "pics";
    fs::create_directories(dir);
    for (const char* name : {"Photo.jpg", "photo.jpg", "note.txt"}) orv::test::WriteFile(dir / name, "x");
    CListPane& pane = *f.pane;
    ASSERT_TRUE(pane.ShowFolder(dir.string()));
    navtest::WaitForList(pane.List());
    CFileListView& list = pane.List();
    auto rowOf = [&](const std::string& name) { return list.FindItemByPath((dir / name).string()); };
    struct Row {
        const char* path;
        const char* row;  // "" for none
    };
    const Row rows[] = {
        {"Photo.jpg", "Photo.jpg"}, {"photo.jpg", "photo.jpg"}, {"PHOTO.JPG", ""},  // two rows differ in case only
        {"NOTE.TXT", "note.txt"},   {"gone.txt", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(list.FindStepRow((dir / r.path).string()), *r.row ? rowOf(r.row) : -1) << r.path;
}
