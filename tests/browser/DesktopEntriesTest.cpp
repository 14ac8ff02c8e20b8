// The program's desktop entries: the validator takes them whatever the program's path holds, the
// desktop's launcher starts exactly that program with exactly those arguments, the launchers come
// and go per place, and the album type is known to the MIME database once registered.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/DesktopEntries.h"
#include "common/Process.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

struct Env {
    test::ScratchDir dir;
    test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    // The desktop folder follows the home folder (no user-dirs.dirs in the fresh configuration).
    test::ScopedEnv home{"HOME", dir.Path().string()};
};

std::string Capture(const std::vector<std::string>& argv, int* code = nullptr) {
    return RunProcessCapture(argv, code).value_or("<failed>");
}

// A program in a folder whose name holds the characters the Exec quoting must carry: it writes
// its arguments, one a line, to `record`.
fs::path RecordingProgram(const fs::path& base, const std::string& folderName, const fs::path& record) {
    const fs::path folder = base / folderName;
    fs::create_directories(folder);
    const fs::path program = folder / "run me";
    test::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                                 ".part'\nmv '" + record.string() + ".part' '" + record.string() + "'\n");
    ::chmod(program.c_str(), 0755);
    return program;
}

TEST(DesktopEntries, ExecQuotingSurvivesTheValidatorAndTheLauncher) {
    for (const char* tool : {"/usr/bin/desktop-file-validate", "/usr/bin/gio"})
        if (!test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    Env env;
    struct Row {
        const char* name;
        std::string folder;
    };
    const Row rows[] = {
        {"blank", "my programs"},
        {"percent", "100% sure"},
        {"quote", "say \"hi\""},
        {"dollar", "$HOME and ${PATH}"},
        {"backslash and backtick", "back\\slash `tick`"},
        {"shell characters", "a;b|c&d<e>f*g?h#i(j)k~'l'"},
    };
    for (const Row& r : rows) {
        const fs::path record = env.dir / "args";
        fs::remove(record);
        const fs::path program = RecordingProgram(env.dir.Path(), r.folder, record);
        for (ShortcutPlace place : {ShortcutPlace::kStartMenu, ShortcutPlace::kStartup}) {
            fs::remove(record);
            std::string error;
            ASSERT_TRUE(CreateProgramShortcut(place, program, &error)) << r.name << ": " << error;
            const fs::path entry = ProgramShortcutPath(place);
            int code = -1;
            const std::string report = Capture({"/usr/bin/desktop-file-validate", entry.string()}, &code);
            EXPECT_EQ(code, 0) << r.name << ": " << report << "\n" << test::ReadFile(entry);
            // GLib looks the program up before it undoes the "%%" of a path: only the validator
            // speaks for that row.
            if (r.folder.find('%') != std::string::npos) continue;
            // The launcher runs the program itself, with the tray argument for the session start.
            Capture({"/usr/bin/gio", "launch", entry.string()}, &code);
            for (int i = 0; i < 100 && !fs::exists(record); ++i) ::usleep(50000);
            ASSERT_TRUE(fs::exists(record)) << r.name << ": the launcher did not run " << program;
            EXPECT_EQ(test::ReadFile(record), place == ShortcutPlace::kStartup ? "/StartupTrayIcon\n" : "") << r.name;
        }
    }
    EXPECT_EQ(QuoteExecArgument("a\\b"), "\"a\\\\\\\\b\"");  // four backslashes in the file
    EXPECT_EQ(QuoteExecArgument("50%"), "\"50%%\"");
}

TEST(DesktopEntries, LaunchersComeAndGoPerPlace) {
    Env env;
    const fs::path program = "/opt/orvella/Orvix";
    for (ShortcutPlace place : {ShortcutPlace::kDesktop, ShortcutPlace::kStartMenu, ShortcutPlace::kStartup}) {
        EXPECT_FALSE(HasProgramShortcut(place));
        ASSERT_TRUE(CreateProgramShortcut(place, program));
        EXPECT_TRUE(HasProgramShortcut(place));
        EXPECT_EQ(ProgramShortcutPath(place).filename(), "Orvella.desktop");
    }
    EXPECT_EQ(ProgramShortcutPath(ShortcutPlace::kDesktop), env.dir / "Desktop" / "Orvella.desktop");
    // The session's autostart is the user's own folder, never the all-users one.
    EXPECT_EQ(ProgramShortcutPath(ShortcutPlace::kStartup), env.dir / "config" / "autostart" / "Orvella.desktop");
    EXPECT_EQ(ProgramShortcutPath(ShortcutPlace::kStartMenu), env.dir / "data" / "applications" / "Orvella.desktop");
    struct stat st {};
    ASSERT_EQ(::stat(ProgramShortcutPath(ShortcutPlace::kDesktop).c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "a desktop launcher must be executable";
    EXPECT_TRUE(DeleteProgramShortcut(ShortcutPlace::kStartMenu));
    EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kStartMenu));
    EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kStartup));
    EXPECT_TRUE(DeleteProgramShortcut(ShortcutPlace::kStartMenu));  // nothing there: still true
    EXPECT_EQ(AreBackupDocumentTypesRegistered(), 1);

    // A read-only autostart folder: the failure is told, nothing claimed.
    if (::geteuid() != 0) {
        ASSERT_TRUE(DeleteProgramShortcut(ShortcutPlace::kStartup));
        ::chmod((env.dir / "config" / "autostart").c_str(), 0555);
        std::string error;
        EXPECT_FALSE(CreateProgramShortcut(ShortcutPlace::kStartup, program, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kStartup));
        ::chmod((env.dir / "config" / "autostart").c_str(), 0755);
    }
}

TEST(DesktopEntries, AlbumTypeAndHandlerAreWrittenOnce) {
    for (const char* tool : {"/usr/bin/xdg-mime", "/usr/bin/update-mime-database", "/usr/bin/desktop-file-validate"})
        if (!test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    Env env;
    const fs::path folder = env.dir / "program folder";
    std::string error;
    ASSERT_TRUE(RegisterShellExtension(folder, &error)) << error;
    for (const fs::path& f : ShellExtensionFiles()) EXPECT_TRUE(fs::exists(f)) << f;
    test::WriteFile(env.dir / "x.alb", "album");
    {
        test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
        EXPECT_EQ(Capture({"/usr/bin/xdg-mime", "query", "filetype", (env.dir / "x.alb").string()}),
                  std::string(kAlbumMimeType) + "\n");
    }
    int code = -1;
    const fs::path handler = ShellExtensionFiles()[1];
    const std::string report = Capture({"/usr/bin/desktop-file-validate", handler.string()}, &code);
    EXPECT_EQ(code, 0) << report;
    EXPECT_NE(test::ReadFile(handler).find("NoDisplay=true"), std::string::npos);
    // Present files are left as they are.
    test::WriteFile(handler, "changed by the user\n");
    ASSERT_TRUE(RegisterShellExtension(folder, &error));
    EXPECT_EQ(test::ReadFile(handler), "changed by the user\n");
}

}  // namespace
