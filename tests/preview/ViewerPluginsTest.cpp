// Viewer plug-ins: the table of the trusted folders, the checks a library passes before it is
// loaded, and GetWMF run in a child process over plug-ins compiled at test time (a good one, one
// that crashes, one that hangs, one with no entry, one that answers too much).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "imaging/formats/DrawingFile.h"
#include "preview/ViewerPlugins.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using orv::preview::PluginRow;

// A plug-in library compiled from C source into the folder.
bool BuildPlugin(const fs::path& folder, const std::string& name, const std::string& source) {
    // The source lies beside the library only while compiling and is removed whether that worked
    // or not, so the folder ends up with just the library.
    const fs::path c = folder / (name + ".c");
    WriteFile(c, "#include <stdlib.h>\n#include <string.h>\n#include <unistd.h>\n" + source);
    // The single quotes let paths contain spaces, but a folder or name with a single quote in it
    // would break the command. Compiler messages are discarded, so a failure shows only as a false
    // result.
    const std::string command =
        "/usr/bin/cc -shared -fPIC -o '" + (folder / name).string() + "' '" + c.string() + "' 2>/dev/null";
    const bool ok = std::system(command.c_str()) == 0;
    fs::remove(c);
    return ok && fs::exists(folder / name);
}

// A metafile of window 100 x 100 with one rectangle, as C array text.
const char* kWmfSource = R"(
static const unsigned char wmf[] = {1,0, 9,0, 0,3, 24,0,0,0, 0,0, 7,0,0,0, 0,0,
  5,0,0,0, 0x0C,0x02, 100,0, 100,0,
  7,0,0,0, 0x1B,0x04, 90,0, 90,0, 10,0, 10,0,
  3,0,0,0, 0,0};
unsigned char* GetWMF(const char* path, size_t* size) {
  unsigned char* p = malloc(sizeof wmf); memcpy(p, wmf, sizeof wmf); *size = sizeof wmf; return p; }
void FreeWMF(unsigned char* p) { free(p); }
)";

class ViewerPluginsTest : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path folder;
    void SetUp() override {
        if (!HaveTool("/usr/bin/cc")) ORV_SKIP_MISSING() << "needs a C compiler";
        folder = dir / "plugins";
        fs::create_directories(folder);
        // Sets the mode outright instead of leaving it to the umask. With a umask of 0 the new
        // folder would be writable by others, and the libraries in it would be refused for that
        // reason.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    // Hands the row straight to the function under test, so these tests need no plugins.ini.
    PluginRow Row(const std::string& file) { return {85, file, folder}; }
};

TEST_F(ViewerPluginsTest, TableRowsInFileOrderFirstRowOfACodeWins) {
    // Of the five entries three are kept: the one whose code is no number and the one with code 0
    // are dropped, as are the comment and the blank line. Both rows for 85 stay in the table; the
    // lookup is what settles on the first.
    WriteFile(folder / "plugins.ini", "# viewers\n55=window.so\n\n85=first.so\n85=second.so\nx=bad.so\n0=zero.so\n");
    const fs::path user = dir / "user";
    fs::create_directories(user);
    WriteFile(user / "plugins.ini", "85=user.so\n90=other.so\n");
    const std::vector<fs::path> folders{folder, user};
    const auto rows = orv::preview::ReadPluginTable(folder);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].code, 55);
    EXPECT_EQ(orv::preview::FindPluginRow(85, folders)->file, "first.so");  // the program folder first
    EXPECT_EQ(orv::preview::FindPluginRow(90, folders)->folder, user);
    EXPECT_FALSE(orv::preview::FindPluginRow(60, folders));
    // A folder that doesn't exist counts as one without rows, not as an error.
    EXPECT_FALSE(orv::preview::FindPluginRow(85, {dir / "missing"}));
}

TEST_F(ViewerPluginsTest, GetWmfRunsInAChildAndItsFaultsStayThere) {
    ASSERT_TRUE(BuildPlugin(folder, "good.so", kWmfSource));
    ASSERT_TRUE(BuildPlugin(folder, "crash.so", "unsigned char* GetWMF(const char* p, size_t* s) { abort(); }\n"));
    ASSERT_TRUE(
        BuildPlugin(folder, "hang.so", "unsigned char* GetWMF(const char* p, size_t* s) { for (;;) sleep(1); }\n"));
    ASSERT_TRUE(BuildPlugin(folder, "none.so", "int Other(void) { return 1; }\n"));
    ASSERT_TRUE(BuildPlugin(folder, "refuses.so", "unsigned char* GetWMF(const char* p, size_t* s) { return 0; }\n"));
    ASSERT_TRUE(
        BuildPlugin(folder, "huge.so",
                    "unsigned char* GetWMF(const char* p, size_t* s) { *s = 1 << 20; return calloc(1, *s); }\n"));
    const fs::path file = dir / "picture.xyz";
    WriteFile(file, "anything");

    // Runs with the default limits, and the bytes are then parsed as a metafile to show that they
    // came back from the child whole.
    const auto bytes = orv::preview::RunGetWmf(Row("good.so"), file);
    ASSERT_TRUE(bytes);
    const auto drawing = img::DrawingFile::FromBytes(*bytes, img::DrawingKind::Wmf);
    ASSERT_TRUE(drawing);
    int w = 0, h = 0;
    EXPECT_TRUE(drawing->NaturalSize(w, h));
    EXPECT_EQ(w, 100);

    orv::preview::GetWmfLimits limits;
    limits.milliseconds = 1500;
    // 1 << 16 is 65,536 bytes, while huge.so answers with 1 << 20, or 1,048,576, so its result is
    // refused for size alone. The 1500 milliseconds above are what ends hang.so.
    limits.maxBytes = 1 << 16;
    // Every kind of failure gives the same empty result. Reaching the next name at all shows that
    // the abort in crash.so did not end the test process.
    for (const char* name : {"crash.so", "hang.so", "none.so", "refuses.so", "huge.so", "missing.so"}) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(orv::preview::RunGetWmf(Row(name), file, limits));
        // Bounded by the limit, not by the plug-in (one never ends): the margin is for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

TEST_F(ViewerPluginsTest, OnlyTrustedLibrariesOpen) {
    ASSERT_TRUE(BuildPlugin(folder, "good.so", kWmfSource));
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    ASSERT_TRUE(BuildPlugin(outside, "evil.so", kWmfSource));
    // The link's own name and place are fine; only its target lies outside the folder, so a check
    // of the name alone would let it through.
    fs::create_symlink(outside / "evil.so", folder / "link.so");
    ASSERT_TRUE(BuildPlugin(folder, "shared.so", kWmfSource));
    // Adds one permission bit to a library that is otherwise like good.so, so the refusal can only
    // come from that bit.
    fs::permissions(folder / "shared.so", fs::perms::others_write, fs::perm_options::add);
    const fs::path open = dir / "open";
    fs::create_directories(open);
    ASSERT_TRUE(BuildPlugin(open, "good.so", kWmfSource));
    // Here the library is a good one and the folder is at fault: whoever may write to a folder can
    // replace the files in it.
    fs::permissions(open, fs::perms::all);

    struct Case {
        const char* name;
        PluginRow row;
        bool opens;
    };
    // The absolute path needs its own case because joining a folder with an absolute path in
    // std::filesystem drops the folder and yields the absolute path.
    const Case cases[] = {
        {"a plain name in the folder", Row("good.so"), true},
        {"a path", Row((outside / "evil.so").string()), false},
        {"a climb out", Row("../outside/evil.so"), false},
        {"a link out", Row("link.so"), false},
        {"a library others may write", Row("shared.so"), false},
        {"a folder others may write", {85, "good.so", open}, false},
        {"the folder itself", Row(".."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // A descriptor of 0 or more means the library was opened, and the caller then owns it and
        // must close it. A negative value means it was refused, with the reason in the string.
        const int fd = orv::preview::OpenTrustedPlugin(c.row, &why);
        EXPECT_EQ(fd >= 0, c.opens) << why;
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace
}  // namespace orv::test
