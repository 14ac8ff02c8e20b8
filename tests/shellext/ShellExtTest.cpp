/*
 * Checks how OVEXT labels clicked items, how it starts Orvix, and which file manager entries are
 * installed for it. The tests run the real OVEXT binary as a child process from a scratch folder,
 * with a shell script standing beside it as Orvix, and judge it by exit status, output and the
 * files that script leaves behind. One table of paths and labels serves as the common measure for
 * the C++ label rule, OVEXT's own output and the installed Python extension, so the three cannot
 * drift apart unnoticed.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/Process.h"
#include "shellext/core/FileManagerEntries.h"
#include "shellext/core/ShellExtRule.h"
#include "tests/support/TestSupport.h"

namespace orv::shellext {
namespace {

namespace fs = std::filesystem;

// A folder holding a copy of OVEXT and, when asked, an Orvix that records its arguments (NUL
// after each) and counts its starts.
struct Bench {
    test::ScratchDir dir;
    // These paths are built from dir, so dir has to stay declared before them: members are
    // initialised in declaration order.
    fs::path ovext = dir / "bin" / "OVEXT";
    fs::path record = dir / "args";
    fs::path starts = dir / "starts";
    explicit Bench(bool withOrvix = true) {
        fs::create_directories(dir / "bin");
        fs::copy_file(test::ProgramDir() / "OVEXT", ovext);
        if (withOrvix) {
            // The script appends to the starts file first, then writes the arguments to a .part
            // file and renames it. Since the rename comes last, the record file appears only when
            // complete, and by then the start is already counted.
            test::WriteFile(dir / "bin" / "Orvix", "#!/bin/sh\necho x >> '" + starts.string() +
                                                       "'\nprintf '%s\\0' \"$@\" > '" + record.string() +
                                                       ".part'\nmv '" + record.string() + ".part' '" + record.string() +
                                                       "'\n");
            ::chmod((dir / "bin" / "Orvix").c_str(), 0755);
        }
    }
    // Puts the copied OVEXT's path in front of args and returns its exit status. The code starts
    // at -1, which matches none of the statuses the tests expect.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
        std::vector<std::string> argv = {ovext.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        int code = -1;
        const auto text = RunProcessCapture(argv, &code);
        if (out) *out = text.value_or("");
        return code;
    }
    // The recorded arguments, once the started Orvix wrote them.
    std::vector<std::string> Recorded() {
        // OVEXT may return before Orvix has written anything, so this polls for up to 200 x 25 ms,
        // about 5 s. If no record appears, the result is an empty list and the caller's comparison
        // fails.
        for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::vector<std::string> args;
        const std::string bytes = fs::exists(record) ? test::ReadFile(record) : std::string();
        for (size_t at = 0; at < bytes.size();) {
            // Each argument must end in NUL, as the script's printf ensures. For "--", NUL, "-",
            // NUL the first end is 2, giving "--", and the next search starts at 3, giving "-".
            // Newlines and blanks inside an argument therefore survive.
            const size_t end = bytes.find('\0', at);
            args.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        return args;
    }
};

struct LabelRow {
    const char* name;
    fs::path path;
    const char* label;
};

// Creates the items in dir and returns them with the expected labels. Folders, links to folders
// and paths that lead nowhere are browsed, files ending in .alb in either case are opened, and
// other files are previewed. Being a folder outranks the extension, as folder.alb shows. Call it
// once per scratch folder, because creating a symlink that already exists throws.
std::vector<LabelRow> LabelTable(const test::ScratchDir& dir) {
    fs::create_directory(dir / "folder");
    fs::create_directory(dir / "folder.alb");
    test::WriteFile(dir / "x.ALB", "album");
    test::WriteFile(dir / "x.alb", "album");
    test::WriteFile(dir / "photo.jpg", "jpeg");
    test::WriteFile(dir / "noext", "text");
    test::WriteFile(dir / "x.albx", "text");
    fs::create_directory_symlink(dir / "folder", dir / "link");
    // The target "gone" is never created, so the link itself exists while following it finds
    // nothing.
    fs::create_symlink(dir / "gone", dir / "dangling");
    return {
        {"folder", dir / "folder", "Browse with Orvella"},
        {"missing_path", dir / "missing", "Browse with Orvella"},
        {"album_upper", dir / "x.ALB", "Open with Orvella"},
        {"album_lower", dir / "x.alb", "Open with Orvella"},
        {"file", dir / "photo.jpg", "Preview with Orvella"},
        {"file_without_extension", dir / "noext", "Preview with Orvella"},
        {"longer_extension", dir / "x.albx", "Preview with Orvella"},
        {"link_to_a_folder", dir / "link", "Browse with Orvella"},
        {"dangling_link", dir / "dangling", "Browse with Orvella"},
        {"folder_named_like_an_album", dir / "folder.alb", "Browse with Orvella"},
    };
}

TEST(ShellExtTest, LabelFollowsWhatWasClicked) {
    test::ScratchDir dir;
    // Labels are asked for without an Orvix in place, which shows that --label does not depend on
    // one.
    Bench bench(false);
    for (const LabelRow& row : LabelTable(dir)) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MenuLabel(LabelIdFor(row.path)), row.label);
        std::string out;
        EXPECT_EQ(bench.Run({"--label", row.path.string()}, &out), 0);
        EXPECT_EQ(out, std::string(row.label) + "\n");
    }
    EXPECT_EQ(OvextText(kStartFailedText), "Access denied due to system error.");
}

TEST(ShellExtTest, OrvixStartsOnceOnTheFirstPathByteForByte) {
    // Each path is one that a shell, an option parser or a text conversion could alter: blanks,
    // quotes, a newline, leading dashes, a second "--", expansions, and bytes that are not valid
    // UTF-8.
    const std::string paths[] = {
        "/p/with blanks/a b.jpg",
        "/p/\"quoted\" 'too'.png",
        "/p/new\nline.gif",
        "-leading-dash.jpg",
        "-",
        "--",
        std::string("/p/latin1-\xe9\xff.jpg"),
        "/p/$HOME `x` %F \\.jpg",
    };
    for (const std::string& first : paths) {
        SCOPED_TRACE(first);
        Bench bench;
        ASSERT_EQ(bench.Run({"--", first, "/p/second", "/p/third", "/p/fourth", "/p/fifth"}), 0);
        EXPECT_EQ(bench.Recorded(), (std::vector<std::string>{"--", first}));
        // Read after Recorded(), which has waited for the record; the script writes its "x" line
        // before that.
        EXPECT_EQ(test::ReadFile(bench.starts), "x\n");  // started once, for the first item only
    }
    // Ten thousand items: still one start, on the first.
    Bench bench;
    std::vector<std::string> many = {"--"};
    for (int i = 0; i < 10000; ++i) many.push_back("/p/item" + std::to_string(i));
    ASSERT_EQ(bench.Run(many), 0);
    EXPECT_EQ(bench.Recorded(), (std::vector<std::string>{"--", "/p/item0"}));
}

TEST(ShellExtTest, BadArgumentsAndAMissingOrvixFail) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
    };
    // Wrong usage has its own status, 2, distinct from the 1 for an Orvix that cannot be started.
    // A fresh Bench per row means a starts file could only come from that row.
    const Row usage[] = {{"nothing", {}},
                         {"empty", {""}},
                         {"dash", {"-"}},
                         {"only_the_separator", {"--"}},
                         {"empty_path", {"--", ""}},
                         {"no_separator", {"/p/a.jpg"}},
                         {"label_without_path", {"--label"}}};
    for (const Row& row : usage) {
        SCOPED_TRACE(row.name);
        Bench bench;
        EXPECT_EQ(bench.Run(row.args), 2);
        EXPECT_FALSE(fs::exists(bench.starts));
    }
    // Without a display the failure goes to standard error, and the status is 1.
    test::ScopedEnv noX("DISPLAY", nullptr);
    // Both variables are cleared until the test ends, which covers the two blocks below. With a
    // display, OVEXT would show its dialog and wait for someone to close it.
    test::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    {
        SCOPED_TRACE("Orvix missing");
        Bench bench(false);
        EXPECT_EQ(bench.Run({"--", "/p/a.jpg"}), 1);
    }
    {
        SCOPED_TRACE("Orvix not executable");
        Bench bench;
        ::chmod((bench.dir / "bin" / "Orvix").c_str(), 0644);
        // The script is present but has lost its execute bit, so the missing starts file also
        // shows it was not run some other way, such as through a shell.
        EXPECT_EQ(bench.Run({"--", "/p/a.jpg"}), 1);
        EXPECT_FALSE(fs::exists(bench.starts));
    }
}

// The Exec value of a key file entry, split as the file manager splits it.
std::vector<std::string> ExecArgv(const fs::path& file, const char* group) {
    // Two layers of quoting come off in turn: g_key_file_get_string resolves the key file's
    // backslash escapes, then g_shell_parse_argv the shell-style quotes. A missing file, group or
    // key, or a value that does not parse, gives an empty list, which fails the caller's
    // comparison.
    GKeyFile* kf = g_key_file_new();
    GError* error = nullptr;
    std::vector<std::string> argv;
    EXPECT_TRUE(g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, &error)) << file;
    if (error) g_error_free(error);
    gchar* exec = g_key_file_get_string(kf, group, "Exec", nullptr);
    gchar** parts = nullptr;
    gint count = 0;
    if (exec && g_shell_parse_argv(exec, &count, &parts, nullptr)) {
        for (gint i = 0; i < count; ++i) argv.emplace_back(parts[i]);
        g_strfreev(parts);
    }
    g_free(exec);
    g_key_file_free(kf);
    return argv;
}

TEST(ShellExtTest, EntriesParseAndStartOvextWithFieldCodes) {
    if (!test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "python3 missing";
    test::ScratchDir dir;
    // Sends the installation into the scratch folder, so the entries of the user running the tests
    // are left alone.
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    // A program folder whose name the command lines must carry whole.
    const fs::path folder = dir / "my \"programs\" $HOME `x` 100% \\ 'q'";
    std::string error;
    ASSERT_TRUE(InstallFileManagerEntries(folder, &error)) << error;
    const fs::path ovext = folder / "OVEXT";
    const std::vector<EntryFile> entries = FileManagerEntries(ovext, dir / "data");
    // Must stop the test on a mismatch, since entries[0] is used further down.
    ASSERT_EQ(entries.size(), 10u);
    for (const EntryFile& e : entries) {
        SCOPED_TRACE(e.path.string());
        ASSERT_TRUE(fs::exists(e.path));
        EXPECT_EQ(test::ReadFile(e.path), e.text);
        const std::string ext = e.path.extension().string();
        // The Python extension has no Exec line; it is compiled and run below instead.
        if (ext == ".py") continue;
        // The group holding Exec depends on the kind of entry, told apart by extension first and
        // then by parent folder.
        const char* group = ext == ".nemo_action"                               ? "Nemo Action"
                            : e.path.parent_path().filename() == "servicemenus" ? "Desktop Action orvella"
                                                                                : "X-Action-Profile items";
        std::vector<std::string> argv = ExecArgv(e.path, group);
        // Turns "100%%" into "100%". The search resumes after the kept '%', so "%%%%" becomes "%%"
        // and not a single '%'. The field code %F has only one '%' and stays.
        if (ext != ".nemo_action")  // the desktop entry format doubles a literal '%'
            for (std::string& a : argv)
                for (size_t at = a.find("%%"); at != std::string::npos; at = a.find("%%", at + 1)) a.erase(at, 1);
        // %F must remain an argument of its own, because the file manager replaces it with the
        // list of selected paths.
        EXPECT_EQ(argv, (std::vector<std::string>{ovext.string(), "--", "%F"}));
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / "data" / "kio" / "servicemenus" / "orvella-browse.desktop").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);  // a service menu runs only when executable

    // The extension compiles, and its rule gives OVEXT's labels on the same table.
    const fs::path script = dir / "data" / "nautilus-python" / "extensions" / "orvella_menu.py";
    EXPECT_EQ(RunProcess({"/usr/bin/python3", "-m", "py_compile", script.string()}), 0);
    test::ScratchDir items;
    const std::vector<LabelRow> table = LabelTable(items);
    // Stub gi modules let the extension load without Nautilus or its bindings. After -c,
    // sys.argv[1] is the script and the rest are the paths, for which label_for prints one line
    // each.
    std::vector<std::string> argv = {
        "/usr/bin/python3", "-c",
        "import sys, types\n"
        "gi = types.ModuleType('gi'); gi.require_version = lambda *a: None\n"
        "repo = types.ModuleType('gi.repository')\n"
        "repo.GObject = types.SimpleNamespace(GObject=type('GObject', (), {}))\n"
        "repo.Nautilus = types.SimpleNamespace(MenuProvider=type('MenuProvider', (), {}))\n"
        "sys.modules['gi'] = gi; sys.modules['gi.repository'] = repo\n"
        "ns = {}\n"
        "exec(open(sys.argv[1]).read(), ns)\n"
        "for p in sys.argv[2:]: print(ns['label_for'](p))\n",
        script.string()};
    std::string want;
    // Paths and expected lines are added in the same order, so the whole output can be compared at
    // once.
    for (const LabelRow& row : table) {
        argv.push_back(row.path.string());
        want += std::string(row.label) + "\n";
    }
    int code = -1;
    EXPECT_EQ(RunProcessCapture(argv, &code).value_or(""), want);
    EXPECT_EQ(code, 0);

    // Entries already there stay as they are.
    test::WriteFile(entries[0].path, "changed by the user\n");
    ASSERT_TRUE(InstallFileManagerEntries(folder, &error));
    EXPECT_EQ(test::ReadFile(entries[0].path), "changed by the user\n");
}

}  // namespace
}  // namespace orv::shellext
