// The find form and a list pane's search results: a search by the form fills the pane while the
// button reads Stop, find in previous results narrows, the type filter refills, a permanent
// delete takes the row away, and the form refuses an empty folder.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "filelist/gui/FileListView.h"
#include "filelist/gui/FindForm.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/SearchList.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

void WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    wxTheApp->ProcessPendingEvents();
}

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
    auto* pane = new CListPane(frame, 1, profile, [](const std::string&, const std::string&) {});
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

    v.folder = (dir / "tree").string();
    v.name = "*.TXT";
    v.recurse = true;
    form->ShowValues(v);
    form->OnSearch();
    EXPECT_TRUE(form->IsSearching());
    EXPECT_EQ(form->SearchButton()->GetLabel(), "Stop");
    WaitFor([&] { return !form->IsSearching(); });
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
    WaitFor([&] { return !form->IsSearching(); });
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a.txt", "a2.txt"}));

    // A permanent delete takes the file and its row away.
    long row = list.FindItemByPath((dir / "tree/a.txt").string());
    ASSERT_GE(row, 0);
    list.SetSelectedRows({size_t(row)}, row);
    list.DeleteSelection(true);
    WaitFor([&] { return RowNames(list).size() == 1; });
    EXPECT_FALSE(fs::exists(dir / "tree/a.txt"));
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a2.txt"}));

    // Showing a folder leaves the search results; the address "Search Results" comes back to them.
    pane->ShowFolder((dir / "tree").string());
    EXPECT_EQ(pane->State().PaneMode(), kPaneFolder);
    EXPECT_TRUE(pane->FollowAddress("search results"));
    EXPECT_EQ(pane->State().PaneMode(), kPaneSearch);
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a2.txt"}));
    delete frame;
}

}  // namespace
