// A list pane over an FTP location that gvfs mounts on a private session bus, served by vsftpd on
// 127.0.0.1: the listing, New Folder, Rename, Copy to Folder, permanent delete and Open As Text,
// each change read back from the server's own disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "common/Process.h"
#include "common/TempFolder.h"
#include "filelist/ListCommands.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "platform/profile/Profile.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBusMark = "ORV_GVFS_PRIVATE_BUS";
constexpr const char* kCase = "GvfsLocation.FtpFolderTakesTheListCommands";

bool Settled(CFileListView& list) {
    return test::PumpUntil(
        [&] { return !list.IsFilling() && !list.IsRefreshing() && !list.HasPendingFileOperations(); });
}

std::set<std::string> RowNames(CFileListView& list) {
    std::set<std::string> out;
    for (size_t i = 0; i < list.RowCount(); ++i) out.insert(list.RowText(i, kColName));
    return out;
}

std::set<std::string> DiskNames(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

bool SelectRow(CFileListView& list, const std::string& name) {
    for (size_t i = 0; i < list.RowCount(); ++i)
        if (list.RowText(i, kColName) == name) {
            list.SetSelectedRows({i}, long(i));
            return true;
        }
    return false;
}

}  // namespace

TEST(GvfsLocation, FtpFolderTakesTheListCommands) {
    if (!std::getenv(kBusMark)) {
        // GIO picks its file system once per process, from the session bus there at the start:
        // the case runs again in a process of its own under a private bus.
        for (const char* tool :
             {"/usr/bin/dbus-run-session", "/usr/bin/gio", "/usr/libexec/gvfsd-ftp", "/usr/sbin/vsftpd"})
            if (!test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        test::ScratchDir home;
        test::ScopedEnv h("HOME", home.Path().string());
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", home.Path().string());
        const std::string script = std::string("unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX; ") + kBusMark +
                                   "=1 exec \"$0\" --gtest_filter=" + kCase + " 2>&1";
        int rc = -1;
        auto out = RunProcessCapture({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script, self}, &rc);
        EXPECT_EQ(rc, 0) << out.value_or("");
        EXPECT_NE(out.value_or("").find("[  PASSED  ] 1 test"), std::string::npos) << out.value_or("");
        return;
    }

    test::ScratchDir scratch;
    const fs::path root = scratch / "srv";
    fs::create_directories(root / "old" / "deep");
    test::WriteFile(root / "a.txt", "alpha over ftp\n");
    test::WriteFile(root / "old" / "deep" / "x.bin", std::string(70000, 'x'));
    ftp::test::ServerProcess server;
    ASSERT_TRUE(ftp::test::StartVsftpd(server, scratch / "ftp", root, true));
    // vsftpd serves without a chroot: the location names the served folder by its full path.
    const std::string uri = "ftp://127.0.0.1:" + std::to_string(server.port) + root.string() + "/";
    int rc = -1;
    auto mounted = RunProcessCapture({"/bin/sh", "-c", "exec /usr/bin/gio mount -a \"$0\" </dev/null 2>&1", uri}, &rc);
    ASSERT_EQ(rc, 0) << mounted.value_or("");

    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(700, 500));
    struct Closer {
        wxFrame* f;
        ~Closer() { delete f; }
    } closer{frame};
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    CFileListView& list = pane->List();
    list.confirm = [](const std::string&) { return true; };
    std::vector<std::string> errors;
    list.showError = [&](const std::string& message) { errors.push_back(message); };
    frame->Show();
    ASSERT_TRUE(Settled(list));

    // The listing: the server's entries, no local path behind them.
    ASSERT_TRUE(pane->ShowFolder(uri));
    ASSERT_TRUE(Settled(list));
    EXPECT_TRUE(pane->ShowsNamespaceFolder());
    EXPECT_EQ(RowNames(list), (std::set<std::string>{"a.txt", "old"}));

    // New Folder: made on the server, its row there at once.
    const std::string made = pane->NewFolder();
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(fs::is_directory(root / "New Folder"));
    EXPECT_TRUE(test::PumpUntil([&] {
        return RowNames(list) == std::set<std::string>{"New Folder", "a.txt", "old"};
    })) << list.RowCount()
        << " rows";

    // Rename of the new folder; a name that is taken is refused and changes nothing.
    ASSERT_TRUE(SelectRow(list, "New Folder"));
    EXPECT_FALSE(list.RenameRow(list.SelectedRows().front(), "a.txt"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"a.txt\""), std::string::npos) << errors[0];
    errors.clear();
    ASSERT_TRUE(list.RenameRow(list.SelectedRows().front(), "Pictures"));
    ASSERT_TRUE(Settled(list));
    EXPECT_EQ(DiskNames(root), (std::set<std::string>{"Pictures", "a.txt", "old"}));

    // Copy to Folder into the renamed folder on the same server.
    ASSERT_TRUE(test::PumpUntil([&] { return SelectRow(list, "a.txt"); }));
    list.chooseFolder = [&](const std::string&) { return uri + "Pictures/"; };
    ASSERT_TRUE(pane->ExecuteListCommand(43597));
    ASSERT_TRUE(Settled(list));
    EXPECT_EQ(test::ReadFile(root / "Pictures" / "a.txt"), "alpha over ftp\n");
    EXPECT_EQ(test::ReadFile(root / "a.txt"), "alpha over ftp\n");

    // Permanent delete of a folder with contents.
    ASSERT_TRUE(SelectRow(list, "old"));
    ASSERT_TRUE(pane->ExecuteListCommand(41349));
    ASSERT_TRUE(Settled(list));
    EXPECT_FALSE(fs::exists(root / "old")) << (errors.empty() ? "no error shown" : errors.front());
    ASSERT_TRUE(test::PumpUntil([&] { return RowNames(list) == std::set<std::string>{"Pictures", "a.txt"}; }));

    // Open As Text: offered for the remote file, opened from a private read-only copy.
    std::vector<std::pair<std::string, uint32_t>> opened;
    pane->openFileAs = [&](const std::string& path, uint32_t code) { opened.emplace_back(path, code); };
    ASSERT_TRUE(SelectRow(list, "a.txt"));
    EXPECT_TRUE(list.IsRowCommandEnabled(listcmd::kOpenAsText));
    ASSERT_TRUE(pane->ExecuteListCommand(listcmd::kOpenAsText));
    ASSERT_TRUE(test::PumpUntil([&] { return !opened.empty(); }));
    ASSERT_EQ(opened.size(), 1u);
    const fs::path copy = opened[0].first;
    EXPECT_EQ(copy.filename(), "a.txt");
    EXPECT_EQ(copy.parent_path().parent_path(), ProgramTempFolder());
    EXPECT_EQ(test::ReadFile(copy), "alpha over ftp\n");
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    EXPECT_EQ(opened[0].second, *OpenAsCode(listcmd::kOpenAsText));

    EXPECT_TRUE(errors.empty()) << errors.front();
    RunProcessCapture({"/bin/sh", "-c", "exec /usr/bin/gio mount -u \"$0\" </dev/null 2>&1", uri});
}
