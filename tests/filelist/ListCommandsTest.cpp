// The rules behind the rows' commands: the codes Open As forces, the enable rules, the saved list
// text, the slideshow settings file as another program reads it, what a turn may do to files made
// by real tools, the wallpaper fit and the mail copies' names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "filelist/ListCommands.h"
#include "tests/support/TestSupport.h"

using namespace orv;
using namespace orv::listcmd;
namespace fs = std::filesystem;

namespace {

TEST(ListCommandsTest, OpenAsForcesTheCodeAndKeepsADocumentCodeForRtf) {
    struct Row {
        const char* name;
        int command;
        uint32_t own;
        uint32_t viewer;
    };
    // Here 305 counts as a document code and survives Open As RTF, while 550 and 400 lie outside
    // the range and become 306. The file-type entry takes its expected value from
    // CommandIdToFileType itself, so that row checks that the code is passed on unchanged, not
    // which code it is.
    const Row rows[] = {
        {"text of a .jpg", kOpenAsText, 219, 550},
        {"RTF keeps a document code", kOpenAsRtf, 305, 305},
        {"RTF of a .txt", kOpenAsRtf, 550, 306},
        {"RTF past the document range", kOpenAsRtf, 400, 306},
        {"default keeps the file's own", kOpenAsDefault, 219, 219},
        {"hex", kOpenAsHex, 550, 502},
        {"resource", kOpenAsResource, 0, 504},
        {"image", kOpenAsImage, 550, 219},
        {"media player", kOpenAsMedia, 219, 500},
        {"web view", kOpenUsingWebView, 557, 501},
        {"a file-type entry", kFirstFileType + 80 * 3 + 1, 550, CommandIdToFileType(kFirstFileType + 80 * 3 + 1)},
        {"past the six blocks", kLastFileType, 219, 219},  // gives 0: the file's own
    };
    for (const Row& r : rows) {
        // Two steps: the command gives an optional code, then ForcedTypeCode combines it with the
        // file's own. A code of 0 is still a value and means "keep the file's own", as in the last
        // row, where 219 stays 219.
        auto code = OpenAsCode(r.command);
        ASSERT_TRUE(code) << r.name;
        EXPECT_EQ(ForcedTypeCode(r.own, *code), r.viewer) << r.name;
    }
    // Commands outside Open As give no value at all, which differs from 0. The id just below
    // kFirstFileType checks the lower edge of the file-type range.
    EXPECT_FALSE(OpenAsCode(kRotateLeft));
    EXPECT_FALSE(OpenAsCode(kFirstFileType - 1));
}

TEST(ListCommandsTest, EnableRulesOfBothLists) {
    // Each state is a copy of another with one field changed, so a differing result points at that
    // field. toolAvailable is not set here, and the "burn with it" row relies on it being true by
    // default.
    ListCommandState folderFile;
    folderFile.rowCount = 3;
    folderFile.selected = 1;
    folderFile.firstIsFile = true;
    folderFile.mailAvailable = true;
    ListCommandState folderOfFolder = folderFile;
    folderOfFolder.firstIsFile = false;
    ListCommandState search = folderOfFolder;
    search.searchRows = true;
    // Has rows but no selection, which separates commands that need a selected row from those that
    // work on the list as a whole.
    ListCommandState nothing;
    nothing.rowCount = 2;
    ListCommandState noMail = folderFile;
    noMail.mailAvailable = false;
    ListCommandState running = folderFile;
    running.slideshowRunning = true;
    ListCommandState noTool = folderFile;
    noTool.toolAvailable = false;
    ListCommandState zipOpen = folderFile;
    zipOpen.zipOpen = true;
    struct Row {
        const char* name;
        int command;
        // A reference, so the states above must outlive the rows.
        const ListCommandState& state;
        bool enabled;
    };
    // Open As needs the first selected row to be a file in a folder list, but search rows pass
    // even with firstIsFile false. Rotate asks for a selection alone and accepts a folder row.
    const Row rows[] = {
        {"open as on a file row", kOpenAsText, folderFile, true},
        {"open as on a folder row", kOpenAsText, folderOfFolder, false},
        {"open as on search rows", kOpenAsText, search, true},
        {"open as without a selection", kOpenAsDefault, nothing, false},
        {"mail with a mail program", kSendFiles, folderFile, true},
        {"mail without one", kSendFiles, noMail, false},
        {"photos by mail without one", kSendPhotos, noMail, false},
        {"save list with rows", kSaveFileList, nothing, true},
        {"rotate with a selection", kRotateRight, folderOfFolder, true},
        {"rotate without", kRotateLeft, nothing, false},
        {"slideshow", kSlideshow, folderFile, true},
        {"slideshow while one runs", kSlideshow, running, false},
        {"burn without its tool", kBurn, noTool, false},
        {"burn with it", kBurn, folderFile, true},
        {"image manager without its tool", kImageResize, noTool, false},
        {"rename files with no rows selected", kRenameFiles, nothing, true},
        {"zip while a zip dialog is open", kZip, zipOpen, false},
        {"editor", kOpenInEditor, nothing, true},
    };
    for (const Row& r : rows) EXPECT_EQ(ListCommandEnabled(r.command, r.state), r.enabled) << r.name;
}

TEST(ListCommandsTest, ListFileKeepsEachRowOnOneLine) {
    // The title is the first line, and every line, the last included, ends with a line break.
    EXPECT_EQ(FormatListFile("/data", {"a.txt", "b c&d.txt"}), "/data\na.txt\nb c&d.txt\n");
    // Names with line breaks stay on their line; other bytes pass as they are.
    EXPECT_EQ(FormatListFile("t", {"two\nlines", "cr\rname", "pipe|back\\slash", "\xff\xfe"}),
              "t\ntwo\\nlines\ncr\\rname\npipe|back\\slash\n\xff\xfe\n");
    // Without rows the title line is still written.
    EXPECT_EQ(FormatListFile("t", {}), "t\n");
}

// Reads a key of an INI file through Python's configparser, the way another program would.
std::string ConfigValue(const fs::path& file, const std::string& section, const std::string& key) {
    int code = 0;
    // RawConfigParser leaves "%" alone, which "/p/100%.png" needs, and optionxform=str stops
    // configparser from lowering the case of keys. The file, section and key go in as arguments,
    // so they need no quoting inside the script. end='' keeps a line break out of the compared
    // value.
    const std::string script =
        "import configparser,sys\nc=configparser.RawConfigParser()\nc.optionxform=str\nc.read(sys.argv[1])\n"
        "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')";
    return RunProcessCapture({"/usr/bin/python3", "-c", script, file.string(), section, key}, &code).value_or("?");
}

TEST(ListCommandsTest, SlideshowSettingsReplaceTheOldListAndKeepOtherKeys) {
    if (!test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "python3 missing";
    test::ScratchDir dir;
    const fs::path ini = dir / "glvss.ini";
    // The old list is longer than the new one, and other keys stand before and after it and in a
    // second section. So the rewrite has to remove 4 and 5 without dropping Loop, Effect or Left.
    test::WriteFile(ini,
                    "[Settings]\r\nLoop=1\r\nCount=5\r\n1=/old/1\r\n2=/old/2\r\n3=/old/3\r\n4=/old/4\r\n5=/old/5\r\n"
                    "Effect=3\r\n[Window]\r\nLeft=10\r\n");
    std::string error;
    ASSERT_TRUE(WriteSlideshowSettings(ini, {"/p/a b.jpg", "/p/100%.png", "/p/c&d.gif"}, &error)) << error;
    EXPECT_EQ(ConfigValue(ini, "Settings", "Count"), "3");
    EXPECT_EQ(ConfigValue(ini, "Settings", "1"), "/p/a b.jpg");
    EXPECT_EQ(ConfigValue(ini, "Settings", "2"), "/p/100%.png");
    EXPECT_EQ(ConfigValue(ini, "Settings", "3"), "/p/c&d.gif");
    EXPECT_EQ(ConfigValue(ini, "Settings", "4"), "<none>");  // the longer old list is gone
    EXPECT_EQ(ConfigValue(ini, "Settings", "Loop"), "1");
    EXPECT_EQ(ConfigValue(ini, "Settings", "Effect"), "3");
    EXPECT_EQ(ConfigValue(ini, "Window", "Left"), "10");

    // No file yet; a path with a line break cannot be one key and is left out.
    const fs::path fresh = dir / "new.ini";
    // The bad path is dropped before counting: two paths go in, Count is 1, and the numbering has
    // no gap.
    ASSERT_TRUE(WriteSlideshowSettings(fresh, {"/p/x.jpg", "/p/bad\nname.jpg"}, &error));
    EXPECT_EQ(ConfigValue(fresh, "Settings", "Count"), "1");
    EXPECT_EQ(ConfigValue(fresh, "Settings", "1"), "/p/x.jpg");

    // A folder that cannot be written: an error, nothing claimed.
    EXPECT_FALSE(WriteSlideshowSettings(dir / "missing" / "glvss.ini", {"/p/x.jpg"}, &error));
    EXPECT_FALSE(error.empty());
}

bool RunTool(const std::vector<std::string>& argv) { return RunProcess(argv) == 0; }

TEST(ListCommandsTest, RotatePlanFollowsWhatTheFileHolds) {
    for (const char* tool : {"/usr/bin/convert", "/usr/bin/cjpeg", "/usr/bin/tiffcp", "/usr/bin/gifsicle"})
        if (!test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    test::ScratchDir dir;
    auto p = [&](const char* name) { return (dir / name).string(); };
    // The common source for the pictures below: 40x30 with 8 bits per channel, so each variant
    // differs from it in the one property its row is about.
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "40x30", "gradient:red-blue", "-depth", "8", p("g.ppm")}));
    ASSERT_TRUE(RunTool({"/usr/bin/cjpeg", "-outfile", p("a.jpg"), p("g.ppm")}));
    // The "PNG:" prefix sets the format whatever the extension says, giving PNG content under a
    // .jpg name.
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), "PNG:" + p("png-named.jpg")}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), "PNG24:" + p("plain.png")}));
    // PNG48 stores 16 bits per channel; PNG24 above stores 8.
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), "-depth", "16", "PNG48:" + p("deep.png")}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), "BMP3:" + p("b.bmp")}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), "-alpha", "set", "BMP:" + p("alpha.bmp")}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), p("one.tif")}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), "-depth", "16", p("deep.tif")}));
    // tiffcp appends its inputs, so this makes a file of three pages. The gifsicle call below
    // likewise makes two frames out of one.
    ASSERT_TRUE(RunTool({"/usr/bin/tiffcp", p("one.tif"), p("one.tif"), p("one.tif"), p("three.tif")}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", p("g.ppm"), p("one.gif")}));
    ASSERT_TRUE(RunTool({"/usr/bin/gifsicle", "-o", p("anim.gif"), p("one.gif"), p("one.gif")}));
    test::WriteFile(dir / "text.jpg", "not a picture");
    test::WriteFile(dir / "empty.png", "");
    struct Row {
        const char* name;
        RotateKind kind;
    };
    // A resave is planned for single pictures with 8 bits per channel. Deeper channels, a BMP with
    // alpha and further pages or frames are refused, as is content that is no picture. gone.png is
    // never created, so its row covers a file that does not exist.
    const Row rows[] = {
        {"a.jpg", RotateKind::kLosslessJpeg}, {"png-named.jpg", RotateKind::kResave},
        {"plain.png", RotateKind::kResave},   {"deep.png", RotateKind::kRefuse},
        {"b.bmp", RotateKind::kResave},       {"alpha.bmp", RotateKind::kRefuse},
        {"one.tif", RotateKind::kResave},     {"deep.tif", RotateKind::kRefuse},
        {"three.tif", RotateKind::kRefuse},   {"one.gif", RotateKind::kResave},
        {"anim.gif", RotateKind::kRefuse},    {"text.jpg", RotateKind::kRefuse},
        {"empty.png", RotateKind::kRefuse},   {"gone.png", RotateKind::kRefuse},
    };
    for (const Row& r : rows) {
        const RotatePlan plan = PlanRotate(dir / r.name);
        EXPECT_EQ(int(plan.kind), int(r.kind)) << r.name << " (" << plan.reason << ")";
        // A refusal has to carry a reason; the other kinds may leave it empty.
        if (plan.kind == RotateKind::kRefuse) EXPECT_FALSE(plan.reason.empty()) << r.name;
    }
    // The format comes from the content, not the extension, so a resave can keep the file a PNG
    // despite its .jpg name.
    EXPECT_EQ(PlanRotate(dir / "png-named.jpg").format, "png");
}

TEST(ListCommandsTest, WallpaperFitShrinksOnlyLargerPictures) {
    struct Row {
        const char* name;
        int w, h, sw, sh;
        WallpaperFit fit;
    };
    // The smaller of the two ratios applies to both sides, and the rest is halved for the offset.
    // "taller" has 1024/4096 = 1/4, so 1000 becomes 250 and x = (1280 - 250) / 2 = 515. "smaller"
    // keeps its size, with x = (1280 - 100) / 2 = 590. The strip's height would scale to 0 and is
    // held at 1; its y of 511.5 is cut to 511.
    const Row rows[] = {
        {"exact", 1280, 1024, 1280, 1024, {1280, 1024, 0, 0}},
        {"smaller: centred unscaled", 100, 50, 1280, 1024, {100, 50, 590, 487}},
        {"wider", 2560, 1024, 1280, 1024, {1280, 512, 0, 256}},
        {"taller", 1000, 4096, 1280, 1024, {250, 1024, 515, 0}},
        {"huge square", 30000, 30000, 1280, 1024, {1024, 1024, 128, 0}},
        {"one pixel high strip", 100000, 1, 1280, 1024, {1280, 1, 0, 511}},
    };
    for (const Row& r : rows) {
        const WallpaperFit f = FitWallpaper(r.w, r.h, r.sw, r.sh);
        EXPECT_EQ(f.width, r.fit.width) << r.name;
        EXPECT_EQ(f.height, r.fit.height) << r.name;
        EXPECT_EQ(f.x, r.fit.x) << r.name;
        EXPECT_EQ(f.y, r.fit.y) << r.name;
    }
}

TEST(ListCommandsTest, MailCopyNamesAreUniqueWithinABatch) {
    // Names are compared after the extension has become .jpg: p.png, p.jpg and p.tif all turn into
    // p.jpg, so the second and third get numbers in input order. The leading dot of ".hidden" does
    // not start an extension, so the whole name stays and .jpg is added.
    EXPECT_EQ(MailCopyNames({"/a/p.png", "/b/p.jpg", "/c/p.tif", "/d/q.bmp", "/e/.hidden"}),
              (std::vector<std::string>{"p.jpg", "p (2).jpg", "p (3).jpg", "q.jpg", ".hidden.jpg"}));
}

}  // namespace
