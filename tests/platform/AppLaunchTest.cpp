// Open With and Send To through GIO: the recommended applications of a private data folder in
// the order `gio mime` shows, launches that hand exact paths to a program recording its argv, and
// the Send To folder's reading rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/Process.h"
#include "platform/shell/AppLaunch.h"
#include "platform/shell/SendToFolder.h"
#include "tests/support/TestSupport.h"

using namespace plat::shell;
namespace fs = std::filesystem;

namespace {

// GIO reads the XDG folders once per process: they are set before anything asks.
fs::path MakeBase() {
    char tmpl[] = "/tmp/orv-applaunch-XXXXXX";
    const fs::path base = ::mkdtemp(tmpl);
    fs::create_directories(base / "data/applications");
    fs::create_directories(base / "config");
    fs::create_directories(base / "dirs");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    // The MIME database stays the system's; its applications may join the list.
    ::setenv("XDG_DATA_DIRS", ((base / "dirs").string() + ":/usr/share").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (base / "dirs").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
    return base;
}
const fs::path& Base() {
    static const fs::path base = MakeBase();
    return base;
}
[[maybe_unused]] const bool kBaseMadeEarly = !Base().empty();

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A program that writes each argument followed by NUL into `record`.
fs::path Recorder(const fs::path& record) {
    const fs::path script = Base() / ("rec-" + record.filename().string() + ".sh");
    Write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record.string() + ".part'\nmv '" +
                      record.string() + ".part' '" + record.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::string AppEntry(const std::string& name, const fs::path& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec.string() +
           " %F\nMimeType=text/plain;\nIcon=text-editor\n" + extra;
}

std::vector<std::string> WaitForRecord(const fs::path& record) {
    for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(record, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> args;
    std::string s = text.str(), cur;
    for (char c : s) {
        if (c == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return args;
}

std::vector<std::string> Ids(const std::vector<AppChoice>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) out.push_back(a.id);
    return out;
}

class AppLaunch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path apps = Base() / "data/applications";
        Write(apps / "orvtest-alpha.desktop", AppEntry("Alpha Viewer", Recorder(Base() / "alpha.rec")));
        Write(apps / "orvtest-beta.desktop", AppEntry("Beta Editor", Recorder(Base() / "beta.rec")));
        Write(apps / "orvtest-hidden.desktop", AppEntry("Hidden", "/bin/true", "NoDisplay=true\n"));
        Write(Base() / "config/mimeapps.list", "[Default Applications]\ntext/plain=orvtest-beta.desktop;\n");
        // GIO finds applications by type through the folder's MIME cache, as installing them makes it.
        if (orv::RunProcess({"/usr/bin/update-desktop-database", apps.string()}) != 0)
            GTEST_FAIL() << "update-desktop-database failed";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(Base(), ec);
    }
};

}  // namespace

TEST_F(AppLaunch, RecommendedAppsFollowGioOrder) {
    const auto apps = RecommendedApps("text/plain");
    ASSERT_GE(apps.size(), 2u);
    for (const auto& a : apps) EXPECT_NE(a.id, "orvtest-hidden.desktop");
    const auto beta = std::find_if(apps.begin(), apps.end(), [](auto& a) { return a.id == "orvtest-beta.desktop"; });
    ASSERT_NE(beta, apps.end());
    EXPECT_EQ(beta->name, "Beta Editor");
    EXPECT_EQ(beta->iconName, "text-editor");

    // The command-line tool of GIO lists the same applications in the same order.
    int code = -1;
    const auto out = orv::RunProcessCapture({"/usr/bin/gio", "mime", "text/plain"}, &code);
    if (!out || code != 0) ORV_SKIP_MISSING() << "gio mime did not run";
    const size_t at = out->find("Recommended applications:");
    ASSERT_NE(at, std::string::npos) << *out;
    std::istringstream lines(out->substr(at));
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> listed;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || first == 0) break;
        listed.push_back(line.substr(first));
    }
    std::erase(listed, "orvtest-hidden.desktop");
    EXPECT_EQ(Ids(apps), listed);
}

TEST_F(AppLaunch, LaunchHandsExactPathsAndBecomesLastUsed) {
    // Names that a command line would break: quotes, blanks, substitution, a newline, a dash.
    const fs::path files = Base() / "files";
    const std::vector<std::string> names = {"it's \"quoted\".txt", "$(touch pwned).txt", "line\nbreak.txt", "-rf.txt",
                                            "semi;colon & amp.txt"};
    std::vector<std::string> paths;
    for (const auto& n : names) {
        Write(files / n, "x");
        paths.push_back((files / n).string());
    }
    std::string error;
    ASSERT_TRUE(LaunchAppWithFiles("orvtest-alpha.desktop", paths, &error)) << error;
    EXPECT_EQ(WaitForRecord(Base() / "alpha.rec"), paths);
    EXPECT_FALSE(fs::exists(files / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    // The choice is the last used one now.
    EXPECT_EQ(RecommendedApps("text/plain").front().id, "orvtest-alpha.desktop");

    EXPECT_FALSE(LaunchAppWithFiles("orvtest-none.desktop", paths, &error));
    EXPECT_NE(error.find("orvtest-none"), std::string::npos);
}

TEST_F(AppLaunch, SendToFolderRules) {
    const fs::path sendTo = Base() / "SendTo";
    const fs::path target = Base() / "target folder";
    fs::create_directories(target);
    Write(sendTo / "zeta app.desktop", AppEntry("Zeta Mailer", Recorder(Base() / "zeta.rec")));
    Write(sendTo / "broken.desktop", "[Desktop Entry]\nType=Application\nName=Broken\n");  // no Exec
    Write(sendTo / "garbage.desktop", "\x01\x02 not a key file");
    Write(sendTo / "Backup.desktop", "[Desktop Entry]\nType=Link\nName=Backup\nURL=file://" + target.string() + "\n");
    Write(sendTo / "web.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=http://example.com/\n");
    Write(sendTo / "notes.txt", "not an entry");
    Write(sendTo / ".hidden.desktop", AppEntry("Hidden", "/bin/true"));
    fs::create_symlink(target, sendTo / "alpha link");
    fs::create_symlink(sendTo, sendTo / "self");  // a link to the Send To folder itself
    fs::create_directories(sendTo / "Empty");
    // Nested folders deeper than the menu goes.
    fs::path deep = sendTo / "d1";
    for (int i = 2; i <= 10; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    Write(deep / "deep.desktop", AppEntry("Deep", "/bin/true"));

    const auto entries = ReadSendToFolder(sendTo.string());
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha link", "Backup", "d1", "Empty", "self", "Zeta Mailer"}));
    auto find = [&](const std::string& n) -> const SendToEntry& {
        return *std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.name == n; });
    };
    EXPECT_EQ(find("alpha link").kind, SendToEntry::Kind::kFolder);
    EXPECT_EQ(find("alpha link").target, fs::canonical(target).string());
    EXPECT_EQ(find("Backup").target, target.string());
    EXPECT_EQ(find("self").kind, SendToEntry::Kind::kFolder);  // an entry, never a submenu
    EXPECT_EQ(find("Empty").kind, SendToEntry::Kind::kSubmenu);
    EXPECT_TRUE(find("Empty").children.empty());
    EXPECT_EQ(find("Zeta Mailer").kind, SendToEntry::Kind::kApplication);
    int depth = 0;
    for (const SendToEntry* e = &find("d1"); e; e = e->children.empty() ? nullptr : &e->children.front()) ++depth;
    EXPECT_EQ(depth, kSendToMaxDepth - 1);  // below the top level: seven submenus

    // An application entry starts with the paths; a broken one reports why.
    const std::string file = (Base() / "files/it's \"quoted\".txt").string();
    Write(file, "x");
    std::string error;
    ASSERT_TRUE(LaunchDesktopFileWithFiles(find("Zeta Mailer").path, {file}, &error)) << error;
    EXPECT_EQ(WaitForRecord(Base() / "zeta.rec"), std::vector<std::string>{file});
    EXPECT_FALSE(LaunchDesktopFileWithFiles((sendTo / "broken.desktop").string(), {file}, &error));
    EXPECT_FALSE(error.empty());
}
