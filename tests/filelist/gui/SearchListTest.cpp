// The find form and a list pane's search results: a search by the form fills the pane while the
// button reads Stop, find in previous results narrows, the type filter refills, a permanent
// delete takes the row away, and the form refuses an empty folder.
#include <chrono>
#include <functional>
#include <map>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "browser/ShellContextMenu.h"
#include "common/LocaleDates.h"
#include "common/Process.h"
#include "filelist/FindFormValues.h"
#include "filelist/ListPaneState.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/FindForm.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/SearchList.h"
#include "filelist/gui/ShellActions.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

std::set<std::string> RowNames(CFileListView& list) {
    std::set<std::string> names;
    for (size_t r = 0; r < list.RowCount(); ++r) names.insert(fs::path(list.RowFullPath(r)).filename().string());
    return names;
}

TEST(SearchListGuiTest, FormSearchFillsThePaneAndNarrows) {
    test::ScratchDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    fs::create_directories(dir / "tree/sub/deep");
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "sub/deep/a2.txt", "sub/pic.jpg", "note.doc"})
        test::WriteFile(dir / "tree" / name, std::string("text of ") + name);
    plat::Profile profile(dir / "p.ini");

    auto* frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(20, 20), wxSize(900, 600));
    std::vector<std::string> opened;
    auto* pane =
        new CListPane(frame, 1, profile, [&](const std::string& path, const std::string&) { opened.push_back(path); });
    std::vector<std::string> messages;
    FindFormHost host;
    host.treeFolder = [&] { return (dir / "tree").string(); };
    host.listPane = [&](int) { return pane; };
    host.showMessage = [&](const std::string& m) { messages.push_back(m); };
    auto* form = new CFindFileDlg(frame, profile, host);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(form, 0, wxEXPAND);
    sizer->Add(pane, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    CFileListView& list = pane->List();
    list.confirm = [](const std::string&) { return true; };

    // No folder: a message, no search.
    FindFormValues v = form->ReadValues();
    v.folder.clear();
    form->ShowValues(v);
    form->OnSearch();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(form->IsSearching());

    // A folder that is not there, or is no folder, is said so; nothing is searched.
    const struct {
        const char* name;
        fs::path folder;
    } missing[] = {{"missing folder", dir / "gone"}, {"a file", dir / "tree" / "a.txt"}};
    for (const auto& m : missing) {
        SCOPED_TRACE(m.name);
        messages.clear();
        v.folder = m.folder.string();
        form->ShowValues(v);
        form->OnSearch();
        EXPECT_FALSE(form->IsSearching());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(m.folder.string()), std::string::npos) << messages[0];
        EXPECT_NE(pane->State().PaneMode(), kPaneSearch);
    }
    messages.clear();

    v.folder = (dir / "tree").string();
    v.name = "*.TXT";
    v.recurse = true;
    form->ShowValues(v);
    form->OnSearch();
    EXPECT_TRUE(form->IsSearching());
    EXPECT_EQ(form->SearchButton()->GetLabel(), "Stop");
    orv::test::PumpUntil([&] { return !form->IsSearching(); });
    EXPECT_EQ(form->SearchButton()->GetLabel(), "Search");
    EXPECT_EQ(pane->State().PaneMode(), kPaneSearch);
    EXPECT_EQ(pane->Caption(), "Search Results - " + (dir / "tree").string() + "/");
    // The subfolders walked come as rows of their own while Include Folder is on.
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "a2.txt", "sub", "deep"}));
    EXPECT_EQ(form->ReadValues().folder, (dir / "tree").string() + "/");

    // Include Folder off and a type filter refill the rows from the kept results.
    pane->State().ToggleIncludeFolders();
    pane->EnterTypeFilter("*.doc");
    EXPECT_TRUE(RowNames(list).empty());
    EXPECT_EQ(pane->Caption(), "Search Results - " + (dir / "tree").string() + "/ [filtered]");
    pane->EnterTypeFilter("*.*");
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "a2.txt"}));

    // Find in previous results: only the rows shown are tested again.
    v = form->ReadValues();
    v.name = "a*";
    v.findInPrevious = true;
    form->ShowValues(v);
    form->OnSearch();
    orv::test::PumpUntil([&] { return !form->IsSearching(); });
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a.txt", "a2.txt"}));

    // The row menu of one result is the menu of its own file in its own folder: its link is made
    // beside it, and Rename is offered.
    std::vector<std::string> menus;
    std::string pick = "create link";
    list.Actions().popup = [&](const ShellMenu& menu, const wxPoint&) {
        std::string line;
        for (const auto& e : menu.entries) line += e.text + ";";
        menus.push_back(line);
        for (const auto& e : menu.entries)
            if (e.id && CompareMenuText(e.text, pick) == 0) return e.id;
        return 0;
    };
    const long deep = list.FindItemByPath((dir / "tree/sub/deep/a2.txt").string());
    ASSERT_GE(deep, 0);
    list.SetSelectedRows({size_t(deep)}, deep);
    const wxPoint at(40, 40);
    EXPECT_EQ(list.RunItemContextMenu(deep, &at, kVerbPopup), kMenuRan);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_NE(menus[0].find("Rena&me;"), std::string::npos) << menus[0];
    EXPECT_TRUE(fs::is_symlink(dir / "tree/sub/deep/Link to a2.txt"));
    fs::remove(dir / "tree/sub/deep/Link to a2.txt");

    // Open (Alt+O) opens every selected result.
    const long top = list.FindItemByPath((dir / "tree/a.txt").string());
    list.SetSelectedRows({size_t(top), size_t(deep)}, top);
    opened.clear();
    EXPECT_TRUE(pane->ExecuteListCommand(43690));
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened,
              (std::vector<std::string>{(dir / "tree/a.txt").string(), (dir / "tree/sub/deep/a2.txt").string()}));

    // A permanent delete takes the file and its row away.
    long row = list.FindItemByPath((dir / "tree/a.txt").string());
    ASSERT_GE(row, 0);
    list.SetSelectedRows({size_t(row)}, row);
    list.DeleteSelection(true);
    orv::test::PumpUntil([&] { return RowNames(list).size() == 1; });
    EXPECT_FALSE(fs::exists(dir / "tree/a.txt"));
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a2.txt"}));

    // Showing a folder leaves the search results; the address "Search Results" comes back to them
    // and asks the frame for the search form, a folder address for the folder tree, each once.
    std::vector<int> commands;
    pane->frameCommand = [&](int command) { commands.push_back(command); };
    pane->ShowFolder((dir / "tree").string());
    EXPECT_EQ(pane->State().PaneMode(), kPaneFolder);
    EXPECT_TRUE(pane->FollowAddress("search results"));
    EXPECT_EQ(pane->State().PaneMode(), kPaneSearch);
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a2.txt"}));
    EXPECT_TRUE(pane->FollowAddress("Search Results"));
    EXPECT_EQ(commands, std::vector<int>{10834});
    EXPECT_TRUE(pane->FollowAddress((dir / "tree/sub").string()));
    EXPECT_EQ(pane->State().PaneMode(), kPaneFolder);
    EXPECT_TRUE(pane->FollowAddress((dir / "tree").string()));
    EXPECT_EQ(commands, (std::vector<int>{10834, 43385}));
    delete frame;
}

// A form and a results pane beside it, searching a tree whose 10 GiB sparse file holds no text
// (a content search would read all of it) for "needle", which small.txt holds; `paneFor` is
// asked for the pane when the search shows its results.
struct HugeFileSearch {
    test::ScratchDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    plat::Profile profile{dir / "p.ini"};
    wxFrame* frame = nullptr;
    CListPane* pane = nullptr;
    CFindFileDlg* form = nullptr;
    std::function<CListPane*()> paneFor = [this] { return pane; };

    HugeFileSearch() {
        fs::create_directories(dir / "tree");
        EXPECT_TRUE(
            RunProcessCapture({"/usr/bin/truncate", "-s", "10G", (dir / "tree/huge.bin").string()}).has_value());
        test::WriteFile(dir / "tree/small.txt", "a needle here");
        frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(20, 20), wxSize(900, 600));
        pane = new CListPane(frame, 1, profile, [](const std::string&, const std::string&) {});
        FindFormHost host;
        host.treeFolder = [this] { return (dir / "tree").string(); };
        host.listPane = [this](int) { return paneFor(); };
        host.showMessage = [](const std::string&) {};
        form = new CFindFileDlg(frame, profile, host);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(form, 0, wxEXPAND);
        sizer->Add(pane, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
    }
    ~HugeFileSearch() { delete frame; }

    // Starts the search and lets it get into the big file.
    bool StartIntoTheBigFile() {
        FindFormValues v = form->ReadValues();
        v.folder = (dir / "tree").string();
        v.name = "*.*";
        v.text = "needle";
        v.recurse = true;
        form->ShowValues(v);
        form->OnSearch();
        if (!form->IsSearching()) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        orv::test::PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
        return form->IsSearching();
    }
};

TEST(SearchListGuiTest, ClosingThePaneDuringAContentSearchOfAHugeFileEndsAtOnce) {
    // Closing the pane (as closing the program does) must stop the read of the huge file and
    // free the search at once.
    HugeFileSearch s;
    CListPane* target = s.pane;
    s.paneFor = [&] { return target; };
    ASSERT_TRUE(s.StartIntoTheBigFile());

    const auto start = std::chrono::steady_clock::now();
    target = nullptr;
    delete s.pane;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5));
    // The form learnt that its search is over.
    EXPECT_FALSE(s.form->IsSearching());
    EXPECT_EQ(s.form->SearchButton()->GetLabel(), "Search");
}

// Stop ends a content search with what it found until then, and the results say they were
// stopped; a search that runs to its end says nothing of the kind.
TEST(SearchListGuiTest, AStoppedContentSearchSaysSo) {
    HugeFileSearch s;
    ASSERT_TRUE(s.StartIntoTheBigFile());
    EXPECT_EQ(s.pane->Caption().find("stopped"), std::string::npos) << "not while it runs";
    s.form->OnSearch();  // the button reads Stop
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !s.form->IsSearching(); }, 10000));
    EXPECT_EQ(s.pane->Caption(), "Search Results - " + (s.dir / "tree").string() + "/ [search stopped]");

    // The same search without the huge file runs to its end.
    fs::remove(s.dir / "tree/huge.bin");
    s.form->OnSearch();
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !s.form->IsSearching(); }));
    EXPECT_EQ(s.pane->Caption(), "Search Results - " + (s.dir / "tree").string() + "/");
    EXPECT_EQ(RowNames(s.pane->List()), (std::set<std::string>{"small.txt"}));
}

// The list's totals grow with each batch of results by that batch: after every batch they are
// the sums over every row shown (a row without details counts, without a size or a time; a
// time of 0 is no time), and the end of the search leaves them so.
TEST(SearchListGuiTest, TheTotalsAfterEveryBatchAreTheSumsOfTheRowsShown) {
    test::ScratchDir dir;
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(20, 20), wxSize(600, 400));
    auto* list = new CFileListView(frame, state, profile, ns);
    frame->Show();
    const auto folderId = ns.Parse(dir.Path().string());
    ASSERT_TRUE(folderId);
    const auto folder = ns.Bind(*folderId);
    ASSERT_TRUE(folder);

    list->BeginSearchRows();
    FillTotals expected;
    int made = 0;
    for (int batch = 0; batch < 40; ++batch) {
        std::vector<std::unique_ptr<FileListItem>> rows;
        for (int i = 0; i < 25; ++i, ++made) {
            auto relative = plat::shell::ShellId::Child("found-" + std::to_string(made));
            ASSERT_TRUE(relative);
            auto row = std::make_unique<FileListItem>(std::move(*relative));
            row->folder = folder;
            row->shellAttributes = plat::shell::kAttrFileSystem;
            row->details.detailsRead = made % 11 != 5;
            row->details.size = uint64_t(made) * 977 + 3;
            // Times go up and down across the batches; every seventh row has none.
            row->details.mtimeSec = made % 7 == 0 ? 0 : 1700000000 + ((made * 7919) % 100000) - 50000;
            ++expected.count;
            if (row->details.detailsRead) {
                expected.totalSize += row->details.size;
                if (const int64_t t = row->details.mtimeSec) {
                    if (expected.earliestTime == 0 || t < expected.earliestTime) expected.earliestTime = t;
                    expected.latestTime = std::max(expected.latestTime, t);
                }
            }
            rows.push_back(std::move(row));
        }
        list->AppendSearchRows(std::move(rows));
        const FillTotals& shown = list->Totals();
        ASSERT_EQ(shown.count, expected.count) << "batch " << batch;
        ASSERT_EQ(shown.totalSize, expected.totalSize) << "batch " << batch;
        ASSERT_EQ(shown.earliestTime, expected.earliestTime) << "batch " << batch;
        ASSERT_EQ(shown.latestTime, expected.latestTime) << "batch " << batch;
    }
    list->EndSearchRows();
    EXPECT_EQ(list->RowCount(), 1000u);
    EXPECT_EQ(list->Totals().count, expected.count);
    EXPECT_EQ(list->Totals().totalSize, expected.totalSize);
    EXPECT_EQ(list->Totals().earliestTime, expected.earliestTime);
    EXPECT_EQ(list->Totals().latestTime, expected.latestTime);
    frame->Destroy();
    orv::test::PumpUntil([] { return false; }, 50);
}

TEST(SearchListGuiTest, EveryKindOfEntryGetsTheRowTheFolderGivesIt) {
    // The rows of a search carry the kind the folder itself gives each entry (folder, hidden,
    // link, link to a folder, dangling link, a desktop entry that is a link, a pipe), whether the
    // row was made from what the walk read or by asking the folder.
    test::ScratchDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "sub");
    fs::create_directories(tree / ".hiddensub");
    test::WriteFile(tree / "plain.txt", "a");
    test::WriteFile(tree / ".dot", "b");
    test::WriteFile(tree / "sub" / "inner.txt", "c");
    test::WriteFile(tree / "web.desktop", "[Desktop Entry]\nType=Link\nName=web\nURL=http://localhost/\n");
    test::WriteFile(tree / "app.desktop", "[Desktop Entry]\nType=Application\nName=app\nExec=true\n");
    fs::create_symlink(tree / "plain.txt", tree / "to-file");
    fs::create_directory_symlink(tree / "sub", tree / "to-folder");
    fs::create_symlink(tree / "nothing", tree / "dangling");
    ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0600), 0);
    plat::Profile profile(dir / "p.ini");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(20, 20), wxSize(900, 600));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    frame->Show();

    FindFormValues v;
    v.folder = tree.string();
    v.name = "*";
    v.recurse = true;
    FindCriteria criteria;
    ASSERT_EQ(BuildFindCriteria(v, {}, criteria, DateLocale::User()), FindFormError::kNone);
    pane->ShowSearchResults(criteria.folderText);
    pane->SearchList().StartSearch(criteria, v.recurse, false);
    pane->SearchList().WaitForEnd();
    orv::test::PumpUntil([&] { return !pane->SearchList().IsSearching(); });

    using namespace plat::shell;
    constexpr uint32_t kMask =
        kAttrFolder | kAttrFileSystem | kAttrFileSysAncestor | kAttrLink | kAttrHiddenBit | kAttrGhosted;
    CFileListView& list = pane->List();
    EXPECT_EQ(RowNames(list),
              (std::set<std::string>{"sub", ".hiddensub", "plain.txt", ".dot", "inner.txt", "web.desktop",
                                     "app.desktop", "to-file", "to-folder", "dangling", "pipe"}));
    std::map<std::string, uint32_t> kinds;
    for (size_t r = 0; r < list.RowCount(); ++r) {
        const FileListItem& row = list.Row(r);
        const std::string name = fs::path(list.RowFullPath(r)).filename().string();
        kinds[name] = row.shellAttributes;
        EXPECT_EQ(row.shellAttributes, row.folder->GetAttributes(row.relative, kMask)) << name;
    }
    EXPECT_EQ(kinds["plain.txt"], kAttrFileSystem);
    EXPECT_EQ(kinds[".dot"], kAttrFileSystem | kAttrHiddenBit | kAttrGhosted);
    EXPECT_EQ(kinds["sub"], kAttrFileSystem | kAttrFolder | kAttrFileSysAncestor);
    EXPECT_EQ(kinds[".hiddensub"],
              kAttrFileSystem | kAttrFolder | kAttrFileSysAncestor | kAttrHiddenBit | kAttrGhosted);
    EXPECT_EQ(kinds["to-folder"], kAttrFileSystem | kAttrFolder | kAttrFileSysAncestor | kAttrLink);
    EXPECT_EQ(kinds["to-file"], kAttrFileSystem | kAttrLink);
    EXPECT_EQ(kinds["dangling"], kAttrFileSystem | kAttrLink);
    EXPECT_EQ(kinds["web.desktop"], kAttrFileSystem | kAttrLink);
    EXPECT_EQ(kinds["app.desktop"], kAttrFileSystem);
    EXPECT_EQ(kinds["pipe"], kAttrFileSystem);
    frame->Destroy();
    orv::test::PumpUntil([] { return false; }, 50);
}

}  // namespace
