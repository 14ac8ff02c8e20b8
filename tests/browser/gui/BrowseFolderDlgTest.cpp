// The folder-browse dialog on a folder tree of the test's own: the start folder is selected and
// shown, a typed path moves the selection while the text stays as typed, OK follows the rules
// and tells why it refuses, New Folder makes the typed folder and shows it in the tree.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "common/gui/BrowseFolderDlg.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> ChildTexts(wxTreeCtrl* tree, const wxTreeItemId& item) {
    std::vector<std::string> names;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
        names.push_back(tree->GetItemText(c).utf8_string());
    return names;
}

TEST(BrowseFolderDlg, StartTypedPathsOkAndNewFolder) {
    test::ScratchDir dir;
    test::ScopedEnv home("HOME", (dir / "home").string());
    // The toolkit's threads may make their cache folder meanwhile: not in the home folder listed here.
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    for (const char* f : {"home/Pictures/2024", "home/pictures-old", "home/.hidden", "home/Music", "outside/deep"})
        fs::create_directories(dir / f);
    test::WriteFile(dir / "home" / "notes.txt", "x");
    std::vector<std::string> messages;

    CBrowseFolderDlg dlg(nullptr, {"", "", (dir / "home" / "Pictures").string() + "/", false});
    dlg.showMessage = [&](const std::string& m) { messages.push_back(m); };
    wxTreeCtrl* tree = dlg.Tree();
    EXPECT_EQ(dlg.ItemPath(tree->GetSelection()), (dir / "home" / "Pictures").string());
    EXPECT_EQ(dlg.PathField()->GetValue().utf8_string(), (dir / "home" / "Pictures").string());
    EXPECT_FALSE(dlg.NewFolderButton()->IsShown());
    // Sub-folders only, hidden ones too, sorted ignoring case.
    const wxTreeItemId homeItem = tree->GetItemParent(tree->GetSelection());
    EXPECT_EQ(ChildTexts(tree, homeItem), (std::vector<std::string>{".hidden", "Music", "Pictures", "pictures-old"}));

    // A typed path: the tree follows (a unique case-blind match too), the text stays as typed.
    const std::string typed = (dir / "home" / "MUSIC").string();
    dlg.PathField()->ChangeValue(typed);
    dlg.OnPathTyped();
    EXPECT_EQ(dlg.ItemPath(tree->GetSelection()), (dir / "home" / "Music").string());
    EXPECT_EQ(dlg.PathField()->GetValue().utf8_string(), typed);
    // Outside the home folder: found under "/".
    dlg.PathField()->ChangeValue((dir / "outside" / "deep").string());
    dlg.OnPathTyped();
    EXPECT_EQ(dlg.ItemPath(tree->GetSelection()), (dir / "outside" / "deep").string());

    // OK without New Folder: a missing folder and a file are refused with the reason.
    struct Row {
        std::string typed;
        bool accepted;
        std::string message;
    };
    const std::string missing = (dir / "home" / "missing").string();
    const Row rows[] = {
        {missing, false, "This file or folder " + missing + " does not exist."},
        {(dir / "home" / "notes.txt").string(), false,
         "This file or folder " + (dir / "home" / "notes.txt").string() + " does not exist."},
        {"", false, "This file or folder  does not exist."},
        {"/", true, ""},
        {"~/Music/", true, ""},
    };
    for (const Row& r : rows) {
        messages.clear();
        dlg.PathField()->ChangeValue(r.typed);
        EXPECT_EQ(dlg.TryOk(), r.accepted) << r.typed;
        EXPECT_EQ(messages.empty() ? std::string() : messages.front(), r.message) << r.typed;
    }
    EXPECT_EQ(dlg.Path(), (dir / "home" / "Music").string());
}

TEST(BrowseFolderDlg, NewFolderMakesTheTypedFolder) {
    test::ScratchDir dir;
    test::ScopedEnv home("HOME", (dir / "home").string());
    fs::create_directories(dir / "home" / "a");
    test::WriteFile(dir / "home" / "file", "x");
    std::vector<std::string> messages;
    CBrowseFolderDlg dlg(nullptr, {"Pick", "Choose", (dir / "home").string(), true});
    dlg.showMessage = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_EQ(dlg.GetTitle(), "Pick");
    EXPECT_EQ(dlg.OkButton()->GetLabel(), "Choose");
    EXPECT_TRUE(dlg.NewFolderButton()->IsShown());

    const std::string fresh = (dir / "home" / "a" / "b c" / "d").string();
    dlg.PathField()->ChangeValue(fresh);
    dlg.OnPathTyped();
    EXPECT_TRUE(dlg.NewFolderButton()->IsEnabled());
    dlg.OnNewFolder();
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dlg.ItemPath(dlg.SelectByFilePath(fresh)), fresh);  // the tree shows it now

    // A file in the way: the reason, nothing made.
    dlg.PathField()->ChangeValue((dir / "home" / "file").string());
    dlg.OnPathTyped();
    EXPECT_FALSE(dlg.NewFolderButton()->IsEnabled());
    EXPECT_FALSE(dlg.TryOk());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error creating folder. The specified '" + (dir / "home" / "file").string() +
                               "' already exists as a file.");
    // With New Folder allowed a folder that is not there yet may be chosen.
    dlg.PathField()->ChangeValue((dir / "home" / "later").string());
    EXPECT_TRUE(dlg.TryOk());
    EXPECT_EQ(dlg.Path(), (dir / "home" / "later").string());
}

// New Folder beside a folder whose name is not UTF-8: the tree lists that folder once, not again
// under its bytes beside its shown text.
TEST(BrowseFolderDlg, NewFolderBesideANameThatIsNotUtf8ListsItOnce) {
    test::ScratchDir dir;
    test::ScopedEnv home("HOME", (dir / "home").string());
    fs::create_directories(dir / "home" / "a");
    fs::create_directories(dir / "home" / "dossier\xe9");
    CBrowseFolderDlg dlg(nullptr, {"Pick", "Choose", (dir / "home").string(), true});
    dlg.showMessage = [](const std::string&) {};
    // The home folder's children listed (a path below it is looked up).
    const wxTreeItemId homeItem = dlg.Tree()->GetItemParent(dlg.SelectByFilePath((dir / "home" / "a").string()));
    ASSERT_TRUE(homeItem.IsOk());
    EXPECT_EQ(ChildTexts(dlg.Tree(), homeItem).size(), 2u);
    dlg.PathField()->ChangeValue((dir / "home" / "new").string());
    dlg.OnPathTyped();
    dlg.OnNewFolder();
    ASSERT_TRUE(fs::is_directory(dir / "home" / "new"));
    std::vector<std::string> paths;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = dlg.Tree()->GetFirstChild(homeItem, cookie); c.IsOk();
         c = dlg.Tree()->GetNextChild(homeItem, cookie))
        paths.push_back(dlg.ItemPath(c));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{(dir / "home" / "a").string(), (dir / "home" / "dossier\xe9").string(),
                                               (dir / "home" / "new").string()}));
}

}  // namespace
