// The user data folder, its subfolders, the program folder and the special folders, with HOME and
// the XDG variables pointed at scratch folders.
#include "common/UserFolders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "common/TempFolder.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScopedEnv;
using orv::test::ScratchDir;

namespace {

// GLib reads the XDG configuration folder once per process; a lookup that depends on the
// user-dirs file runs in a child process so that no earlier lookup of this process answers it.
std::string InChild(const std::function<std::string()>& body) {
    // Element 0 is the read end and element 1 the write end. Only the bytes of the string cross
    // over, so a body that has several results joins them into one.
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    // The child leaves through _exit, so neither the destructors of the test's objects nor the
    // exit handlers of the test program run a second time in it.
    if (pid == 0) {
        ::close(fds[0]);
        std::string out = body();
        ssize_t ignored = ::write(fds[1], out.data(), out.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has just closed its own write end. While that was open, read would never return 0
    // and the loop below would not end.
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    // The wait comes after the pipe is drained: a child with more output than the pipe holds would
    // block in write while the parent waited for it. The status is not looked at, so a child that
    // dies early shows up as a short or empty string.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

}  // namespace

TEST(UserFolders, UserDataFolderForDocumentsOrHome) {
    struct Case {
        const char* documents;
        const char* home;
        const char* expected;
    };
    // An empty documents folder falls back to home. The results are compared as paths, element by
    // element, so a doubled separator would still compare equal.
    const Case cases[] = {
        {"/home/u/Documents", "/home/u", "/home/u/Documents/Orvella"},
        {"/home/u/Docs/", "/home/u", "/home/u/Docs/Orvella"},
        {"", "/home/u", "/home/u/Orvella"},
        {"", "/", "/Orvella"},
    };
    for (const Case& c : cases) EXPECT_EQ(orv::UserDataFolderFor(c.documents, c.home), fs::path(c.expected));
}

TEST(UserFolders, DocumentsFolderFromUserDirsAndSubfoldersCreated) {
    ScratchDir home;
    fs::create_directories(home / "cfg");
    fs::create_directories(home / "My Docs");
    fs::create_directories(home / "Desk");
    // GLib replaces $HOME with the home folder, so the entry leads to "My Docs" under the scratch
    // folder. The space checks that the name is taken whole.
    orv::test::WriteFile(home / "cfg" / "user-dirs.dirs",
                         "XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    // Both variables are set before the fork, so the child inherits them.
    ScopedEnv h("HOME", home.Path().native());
    ScopedEnv c("XDG_CONFIG_HOME", (home / "cfg").native());
    std::string got = InChild([] {
        fs::path desktop;
        int haveDesktop = orv::GetDesktopShortcutFolder(desktop);
        fs::path special;
        // Folder 5 is the documents folder itself, without the "Orvella" that GetUserDataFolder
        // adds.
        orv::GetSpecialFolderPath(5, special);
        return orv::GetUserDataFolder().native() + "\n" + orv::GetLogFolder().native() + "\n" +
               orv::GetListsFolder().native() + "\n" + std::to_string(haveDesktop) + ":" + desktop.native() + "\n" +
               special.native();
    });
    const std::string docs = (home / "My Docs").native();
    // The "1:" is the result of GetDesktopShortcutFolder, put in front of the path it filled in.
    EXPECT_EQ(got, docs + "/Orvella\n" + docs + "/Orvella/Log\n" + docs +
                       "/Orvella/Lists\n1:" + (home / "Desk").native() + "\n" + docs);
    // The test made only "My Docs", so the lookups in the child must have made these. They are on
    // disk and remain after the child has gone.
    EXPECT_TRUE(fs::is_directory(home / "My Docs" / "Orvella" / "Log"));
    EXPECT_TRUE(fs::is_directory(home / "My Docs" / "Orvella" / "Lists"));
}

TEST(UserFolders, WithoutDocumentsTheHomeFolderHoldsIt) {
    ScratchDir home;
    fs::create_directories(home / "cfg");  // no user-dirs file
    ScopedEnv h("HOME", home.Path().native());
    ScopedEnv c("XDG_CONFIG_HOME", (home / "cfg").native());
    std::string got = InChild([] {
        std::string out = orv::GetUserDataFolder().native();
        // The getters share one signature, so they can be called from a list. The order here is
        // the order of names in the expected string.
        for (auto f : {orv::GetListsFolder, orv::GetLogFolder, orv::GetColorTablesFolder, orv::GetOptimizeScriptsFolder,
                       orv::GetDownloadFolder, orv::GetLevelsFilesFolder})
            out += "|" + f().filename().native();
        return out;
    });
    EXPECT_EQ(got, (home / "Orvella").native() + "|Lists|Log|Color Tables|Optimize Scripts|Download|Levels Files");
    for (const char* sub : {"Lists", "Log", "Color Tables", "Optimize Scripts", "Download", "Levels Files"})
        EXPECT_TRUE(fs::is_directory(home / "Orvella" / sub)) << sub;
}

TEST(UserFolders, SubfolderThatCannotBeMadeIsReturnedAnyway) {
    ScratchDir home;
    // A regular file in the folder's place makes every attempt to create "Log" below it fail,
    // whatever rights the test runs with.
    orv::test::WriteFile(home / "Orvella", "a file where the folder should be");
    ScopedEnv h("HOME", home.Path().native());
    ScopedEnv c("XDG_CONFIG_HOME", (home / "cfg").native());
    std::string got = InChild([] { return orv::GetLogFolder().native(); });
    EXPECT_EQ(got, (home / "Orvella" / "Log").native());
    // The file in the way must be neither replaced nor removed.
    EXPECT_TRUE(fs::is_regular_file(home / "Orvella"));
}

TEST(UserFolders, ModuleFolder) {
    std::error_code ec;
    // The link names the running test program, whose folder is the expected fallback.
    const fs::path exeFolder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    ASSERT_FALSE(ec);
    struct Case {
        const char* env;  // nullptr: unset
        std::string expected;
    };
    // An absolute value is used and ends in exactly one slash, whether or not it came with one. A
    // relative or unset value gives the program's own folder. The strings are compared, so the
    // slash counts.
    const Case cases[] = {
        {"/opt/orvella/bin", "/opt/orvella/bin/"},
        {"/opt/orvella/bin/", "/opt/orvella/bin/"},
        {"relative/ignored", exeFolder.native() + "/"},
        {nullptr, exeFolder.native() + "/"},
    };
    for (const Case& c : cases) {
        std::optional<ScopedEnv> env;
        if (c.env)
            env.emplace("ORVELLA_PROGRAM_DIR", c.env);
        else
            env.emplace("ORVELLA_PROGRAM_DIR", nullptr);
        EXPECT_EQ(orv::GetModuleFolder().native(), c.expected) << (c.env ? c.env : "(unset)");
    }
}

TEST(UserFolders, SpecialFoldersAndTempFolder) {
    ScratchDir home;
    ScopedEnv h("HOME", home.Path().native());
    ScopedEnv c("XDG_CONFIG_HOME", (home / "cfg").native());
    ScopedEnv d("XDG_DATA_HOME", (home / "data").native());
    struct Case {
        int csidl;
        fs::path expected;  // empty: not available
    };
    // Numbers 11 and 2 lead to the same folder. The last two rows are unknown numbers, which must
    // give 0 and an empty path.
    const Case cases[] = {
        {40, home.Path()},
        {26, home / "cfg"},
        {28, home / "data"},
        {7, home / "cfg" / "autostart"},
        {11, home / "data" / "applications"},
        {2, home / "data" / "applications"},
        {999, {}},
        {-1, {}},
    };
    for (const Case& k : cases) {
        // Starts out filled, so that a failed lookup has to clear the path and not just leave it
        // alone.
        fs::path out = "junk";
        EXPECT_EQ(orv::GetSpecialFolderPath(k.csidl, out), k.expected.empty() ? 0 : 1) << k.csidl;
        EXPECT_EQ(out, k.expected) << k.csidl;
    }
    // Unlike the rows above, which compare only paths, this also checks that the folder is there
    // afterwards.
    fs::path startMenu;
    ASSERT_EQ(orv::GetStartMenuFolder(startMenu), 1);
    EXPECT_EQ(startMenu, home / "data" / "applications");
    EXPECT_TRUE(fs::is_directory(startMenu)) << "made when missing";

    EXPECT_EQ(orv::GetProgramTempFolder(), orv::ProgramTempFolder());
    EXPECT_FALSE(orv::GetProgramTempFolder().empty());
    orv::RemoveProgramTempFolder();
}
