// The rows' photo and hand-over commands on files made by real tools: turns equal to what the
// reference tools make (and files left alone where a turn would lose something), the wallpaper
// file and the desktop setting, reduced mail copies, the slideshow program's run, and the row
// menu's entries reaching the viewer and the editor program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "browser/ShellContextMenu.h"
#include "common/Process.h"
#include "common/FileTypeCodes.h"
#include "filelist/ListCommands.h"
#include "filelist/ListPaneState.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListRowCommands.h"
#include "filelist/gui/ShellActions.h"
#include "imaging/LoadDispatch.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/imaging/HugePictures.h"
#include "tests/imaging/WrappedPictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// Any result other than zero counts as failure, so the tests assert on it and stop when a sample
// file could not be made.
bool Tool(const std::vector<std::string>& argv) { return RunProcess(argv) == 0; }
// The fallback text equals none of the values the tests expect, so a run that gives no output
// fails the comparison instead of throwing on an empty optional.
std::string Out(const std::vector<std::string>& argv) { return RunProcessCapture(argv).value_or("<failed>"); }

// The count of pixels that differ between two pictures (ImageMagick's compare), "0" when equal.
std::string DifferentPixels(const fs::path& a, const fs::path& b) {
    // The shell is there for 2>&1: compare writes its metric to standard error, and the capture
    // needs it on standard output. The paths travel as $1 and $2 after the "sh" that fills $0, so
    // spaces or quotes in them are not parsed. The null: target discards the difference picture.
    return RunProcessCapture(
               {"/bin/sh", "-c", "/usr/bin/compare -metric AE \"$1\" \"$2\" null: 2>&1", "sh", a.string(), b.string()})
        .value_or("?");
}

// One missing program skips a whole test, even where that test uses only some of the eight.
bool HaveImageTools() {
    for (const char* t : {"/usr/bin/convert", "/usr/bin/compare", "/usr/bin/cjpeg", "/usr/bin/jpegtran",
                          "/usr/bin/exiftool", "/usr/bin/tiffcp", "/usr/bin/gifsicle", "/usr/bin/identify"})
        if (!test::HaveTool(t)) return false;
    return true;
}

// For each row a JPEG is made and tagged, jpegtran writes the expected turn to a second file, and
// only then does RotatePictureFile turn the first one in place. The two results are compared byte
// for byte.
TEST(ListRowCommands, JpegTurnsEqualTheReferenceTransformWithMarkersKept) {
    if (!HaveImageTools()) ORV_SKIP_MISSING() << "image tools missing";
    test::ScratchDir dir;
    // By default cjpeg halves the colour resolution both ways, so a block to be moved whole is
    // 16x16 pixels. 64x48 is exactly 4 by 3 of them; 70x50 leaves 6 columns and 2 rows over. A
    // right turn then drops the 2 rows (48x70) and a left turn the 6 columns (50x64). 1x1 has no
    // whole block, and is kept rather than trimmed to nothing.
    struct Row {
        const char* name;
        const char* size;
        bool clockwise;
        bool progressive;  // the file is, and so is its turn
    };
    // Sides that are whole blocks, and sides that leave edge blocks to trim.
    const Row rows[] = {{"blocks-right", "64x48", true, false},
                        {"blocks-left", "64x48", false, false},
                        {"partial-right", "70x50", true, false},
                        {"partial-left", "70x50", false, false},
                        {"one-pixel", "1x1", true, false},
                        {"progressive-right", "64x48", true, true},
                        {"progressive-partial-left", "70x50", false, true}};
    for (const Row& r : rows) {
        const fs::path ppm = dir / (std::string(r.name) + ".ppm"), jpg = dir / (std::string(r.name) + ".jpg");
        const fs::path ref = dir / (std::string(r.name) + "-ref.jpg");
        // The plasma picture is random and differs from run to run, so no expected bytes can be
        // stored; the reference has to be made from this very file.
        ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", r.size, "plasma:fractal", "-depth", "8", ppm.string()}));
        std::vector<std::string> cjpeg = {"/usr/bin/cjpeg", "-outfile", jpg.string(), ppm.string()};
        // The switch goes in right behind the program's name, because the last argument must stay
        // the input file.
        if (r.progressive) cjpeg.insert(cjpeg.begin() + 1, "-progressive");
        ASSERT_TRUE(Tool(cjpeg));
        // With -n the orientation is written as the bare number 6, and -overwrite_original keeps
        // exiftool from leaving a backup beside the picture. The tags must be in the file before
        // jpegtran reads it, or the reference would lack them.
        ASSERT_TRUE(Tool({"/usr/bin/exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6",
                          "-Comment=kept comment", "-Artist=Someone", jpg.string()}));
        // This has to run before RotatePictureFile, which replaces its input. "-copy all" carries
        // the markers over and "-trim" drops the edge blocks that cannot be turned without loss; a
        // left turn is 270 degrees clockwise.
        std::vector<std::string> jpegtran = {
            "/usr/bin/jpegtran", "-rotate",   r.clockwise ? "90" : "270", "-copy", "all", "-trim", "-outfile",
            ref.string(),        jpg.string()};
        // jpegtran writes a baseline file unless told otherwise, so a progressive source needs the
        // switch here too for the bytes to match.
        if (r.progressive) jpegtran.insert(jpegtran.begin() + 1, "-progressive");
        ASSERT_TRUE(Tool(jpegtran));
        std::string why;
        ASSERT_TRUE(RotatePictureFile(jpg, r.clockwise, &why)) << r.name << ": " << why;
        // Equal bytes are a stricter test than equal pixels: a decode and re-encode would already
        // fail here, as would different tables or a changed marker order.
        EXPECT_EQ(test::ReadFile(jpg), test::ReadFile(ref)) << r.name;
        // -s3 prints bare values, one to a line. Orientation is expected to remain 6: the turn
        // moves the pixels and leaves the tag as it was, as jpegtran does.
        EXPECT_EQ(Out({"/usr/bin/exiftool", "-s3", "-n", "-Orientation", "-Comment", "-Artist", jpg.string()}),
                  "6\nkept comment\nSomeone\n")
            << r.name;
        // identify reports "JPEG" as the interlace of a progressive file and "None" for a baseline
        // one.
        EXPECT_EQ(Out({"/usr/bin/identify", "-format", "%[interlace]", jpg.string()}), r.progressive ? "JPEG" : "None")
            << r.name;
    }
}

// The first half turns one file of each lossless kind and compares pixels with ImageMagick's own
// turn; the second half feeds files whose turn must be refused and checks that their bytes did not
// change.
TEST(ListRowCommands, OtherTurnsEqualImageMagicksAndRiskyFilesStayAsTheyWere) {
    if (!HaveImageTools()) ORV_SKIP_MISSING() << "image tools missing";
    test::ScratchDir dir;
    auto p = [&](const std::string& name) { return (dir / name).string(); };
    // Odd sides bring out mistakes in row padding. A 24-bit BMP row of 37 pixels is 111 bytes
    // padded to 112; after the turn a row has 21 pixels, 63 bytes padded to 64.
    ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "37x21", "plasma:fractal", "-depth", "8", p("src.ppm")}));
    struct Row {
        const char* file;
        // An ImageMagick format prefix, which overrides what the file's extension would choose.
        const char* writeAs;
        bool clockwise;
        const char* format;  // what it is after the turn: its own
    };
    // The last row is a PNG under a .jpg name. It must come out as a PNG, so the turn has to go by
    // the content and not by the extension.
    const Row turned[] = {{"a.png", "PNG24:", true, "PNG"},
                          {"b.bmp", "BMP3:", false, "BMP3"},
                          {"c.tif", "TIFF:", true, "TIFF"},
                          {"d.gif", "GIF:", false, "GIF"},
                          {"png-named.jpg", "PNG24:", true, "PNG"}};
    for (const Row& r : turned) {
        ASSERT_TRUE(Tool({"/usr/bin/convert", p("src.ppm"), std::string(r.writeAs) + p(r.file)}));
        // The reference is turned from the file just written, not from src.ppm, so the colours GIF
        // loses to its palette are missing on both sides. It is stored as PNG, which adds no loss
        // of its own.
        ASSERT_TRUE(
            Tool({"/usr/bin/convert", p(r.file), "-rotate", r.clockwise ? "90" : "-90", "PNG24:" + p("ref.png")}));
        std::string why;
        ASSERT_TRUE(RotatePictureFile(p(r.file), r.clockwise, &why)) << r.file << ": " << why;
        // The formats are free to pack the same picture differently, so pixels are compared here
        // and not bytes as for JPEG.
        EXPECT_EQ(DifferentPixels(p(r.file), p("ref.png")), "0") << r.file;
        EXPECT_EQ(Out({"/usr/bin/identify", "-format", "%m", p(r.file)}), r.format) << r.file << " keeps its format";
    }

    // Pages, frames and depth a re-save would lose, and files that are no pictures, stay byte-equal.
    ASSERT_TRUE(Tool({"/usr/bin/convert", p("src.ppm"), p("one.tif")}));
    // Three pages in one file; a re-save of the first page alone would lose two of them.
    ASSERT_TRUE(Tool({"/usr/bin/tiffcp", p("one.tif"), p("one.tif"), p("one.tif"), p("three.tif")}));
    ASSERT_TRUE(Tool({"/usr/bin/convert", p("src.ppm"), p("one.gif")}));
    // Three frames, the GIF counterpart of the three-page TIFF.
    ASSERT_TRUE(Tool({"/usr/bin/gifsicle", "-o", p("anim.gif"), p("one.gif"), p("one.gif"), p("one.gif")}));
    // PNG48 stores 16 bits for each sample, which a turn through an 8-bit picture would cut to 8.
    ASSERT_TRUE(Tool({"/usr/bin/convert", p("src.ppm"), "-depth", "16", "PNG48:" + p("deep.png")}));
    ASSERT_TRUE(Tool({"/usr/bin/cjpeg", "-outfile", p("whole.jpg"), p("src.ppm")}));
    const std::string whole = test::ReadFile(dir / "whole.jpg");
    // The beginning is that of a real JPEG and the rest is missing, so a look at the first bytes
    // alone is not enough to refuse it.
    test::WriteFile(dir / "truncated.jpg", whole.substr(0, whole.size() / 3));
    test::WriteFile(dir / "text.jpg", "no picture at all");
    for (const char* name : {"three.tif", "anim.gif", "deep.png", "truncated.jpg", "text.jpg"}) {
        const std::string before = test::ReadFile(dir / name);
        std::string why;
        EXPECT_FALSE(RotatePictureFile(p(name), true, &why)) << name;
        // A refusal must also give its reason.
        EXPECT_FALSE(why.empty()) << name;
        EXPECT_EQ(test::ReadFile(dir / name), before) << name;
    }
    // Nothing left behind by the refused or failed turns.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // A read-only file is not replaced (the folder could be written).
    if (::geteuid() != 0) {
        // Root is not held back by mode bits, so the check is for other users only. Putting a new
        // file in place by renaming needs write permission on the folder, not on the file; a turn
        // done that way must look at the file's own mode to refuse.
        ASSERT_TRUE(Tool({"/usr/bin/cjpeg", "-outfile", p("locked.jpg"), p("src.ppm")}));
        ::chmod(p("locked.jpg").c_str(), 0444);
        const std::string before = test::ReadFile(dir / "locked.jpg");
        std::string why;
        EXPECT_FALSE(RotatePictureFile(p("locked.jpg"), true, &why));
        EXPECT_EQ(test::ReadFile(dir / "locked.jpg"), before);
    }
}

// Two pictures go through MakeWallpaperFile and ApplyWallpaper in turn, so the second pass also
// shows what becomes of the first one's file. The environment must be set before either call,
// since the gsettings run that reads the value back has to see the same store.
TEST(ListRowCommands, WallpaperIsAFreshFileOnBlackAndTheDesktopSettingNamesIt) {
    if (!HaveImageTools() || !test::HaveTool("/usr/bin/gsettings")) ORV_SKIP_MISSING() << "tools missing";
    test::ScratchDir dir;
    // No portal on a bus; the settings go to a key file of this test's own.
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    // With the keyfile backend GSettings writes below XDG_CONFIG_HOME, which the next line points
    // into the scratch folder; the user's own desktop setting is not touched.
    test::ScopedEnv backend("GSETTINGS_BACKEND", "keyfile");
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    auto p = [&](const std::string& name) { return (dir / name).string(); };
    ASSERT_TRUE(
        Tool({"/usr/bin/convert", "-size", "100x50", "plasma:fractal", "-depth", "8", "PNG24:" + p("small.png")}));
    ASSERT_TRUE(
        Tool({"/usr/bin/convert", "-size", "320x240", "plasma:fractal", "-depth", "8", "PNG24:" + p("exact.png")}));
    // The test does not create this folder, so MakeWallpaperFile has to manage without it
    // existing.
    const fs::path folder = dir / "wallpapers";
    std::vector<fs::path> made;
    for (const char* name : {"small.png", "exact.png"}) {
        std::string why;
        const fs::path file = MakeWallpaperFile(p(name), 320, 240, folder, &why);
        ASSERT_FALSE(file.empty()) << name << ": " << why;
        // The ">" in the size shrinks larger pictures and never enlarges. The 100x50 picture
        // therefore stays as it is, with black borders of (320-100)/2 = 110 pixels left and right
        // and (240-50)/2 = 95 above and below; the 320x240 one fills the area and gets no border.
        ASSERT_TRUE(Tool({"/usr/bin/convert", p(name), "-resize", "320x240>", "-gravity", "center", "-background",
                          "black", "-extent", "320x240", "PNG24:" + p("ref.png")}));
        EXPECT_EQ(DifferentPixels(file, p("ref.png")), "0") << name;
        ASSERT_TRUE(ApplyWallpaper(file, &why)) << why;
        // gsettings prints a string value in single quotes and ends it with a newline. The path is
        // put in unescaped, which holds as long as the scratch path has no character that a URI
        // must escape.
        const std::string uri = "'file://" + file.string() + "'\n";
        EXPECT_EQ(Out({"/usr/bin/gsettings", "get", "org.gnome.desktop.background", "picture-uri"}), uri) << name;
        made.push_back(file);
    }
    // Each time a new name, and the one before is gone.
    EXPECT_NE(made[0], made[1]);
    EXPECT_FALSE(fs::exists(made[0]));
    EXPECT_TRUE(fs::exists(made[1]));

    // A picture far larger than any screen is refused before it is decoded; so is a non-picture.
    test::WriteFile(dir / "huge.png",
                    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x75\x30\0\0\x75\x30\x08\x02\0\0\0", 29));
    std::string why;
    // A refusal is an empty path together with a reason; a caller has to test the path before it
    // hands it to ApplyWallpaper.
    EXPECT_TRUE(MakeWallpaperFile(p("huge.png"), 320, 240, folder, &why).empty());
    EXPECT_FALSE(why.empty());
    test::WriteFile(dir / "text.png", "text");
    EXPECT_TRUE(MakeWallpaperFile(p("text.png"), 320, 240, folder, &why).empty());
}

// Both good pictures are called p in their own folders and come out as JPEG, so their copies would
// collide in the one mail folder. The third input is no picture and must not stop the others.
TEST(ListRowCommands, MailCopiesAreReducedUniqueAndPrivate) {
    if (!HaveImageTools()) ORV_SKIP_MISSING() << "image tools missing";
    test::ScratchDir dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "300x200", "plasma:fractal", (dir / "one" / "p.png").string()}));
    ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "40x30", "plasma:fractal", (dir / "two" / "p.jpg").string()}));
    test::WriteFile(dir / "two" / "broken.jpg", "not a picture");
    const fs::path folder = NewMailCopyFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Owner only: the copies may be private pictures, and other users of the machine must not be
    // able to list or read them.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::vector<std::string> leftOut;
    // 64 is the limit for the longer side. The copies come back in the order of the inputs,
    // without a gap for one that was left out; positions in the result therefore need not match
    // positions in the input.
    const auto copies = MakeMailCopies(
        {(dir / "one" / "p.png").string(), (dir / "two" / "p.jpg").string(), (dir / "two" / "broken.jpg").string()}, 64,
        folder, &leftOut);
    ASSERT_EQ(copies.size(), 2u);  // the broken one is left out, and said so
    EXPECT_EQ(leftOut,
              std::vector<std::string>{(dir / "two" / "broken.jpg").string() + ": not a picture that can be read"});
    // p.png becomes p.jpg and takes the plain name first; the second input, already called p.jpg,
    // then has to step aside to "p (2).jpg".
    EXPECT_EQ(fs::path(copies[0]).filename(), "p.jpg");
    EXPECT_EQ(fs::path(copies[1]).filename(), "p (2).jpg");
    // 300x200 is scaled by 64/300: the width becomes 64 and the height 200 * 64 / 300 = 42.67,
    // rounded to 43.
    EXPECT_EQ(Out({"/usr/bin/identify", "-format", "%m %wx%h", copies[0]}), "JPEG 64x43");
    EXPECT_EQ(Out({"/usr/bin/identify", "-format", "%m %wx%h", copies[1]}), "JPEG 40x30");  // smaller: as it is
}

// Small files claiming pictures of gigabytes inside the wrappers whose loaders decode the inner
// picture before they tell its size: the wallpaper and the mail copies refuse them as too large,
// within the bounds of a child whose address space may grow by 512 MB.
TEST(ListRowCommands, WrappedClaimsAreRefusedForWallpaperAndMail) {
    using namespace test::wrapped;
    test::ScratchDir dir;
    // The claimed side is given both to the inner picture and to the QuickTime wrapper, so the two
    // agree and a mismatch cannot be the cause of the refusal.
    test::WriteFile(dir / "qt-gif.pct", QuickTimeImage(ClaimingGif(30000), "gif ", 30000, 30000));
    test::WriteFile(dir / "qt-png.pct", QuickTimeImage(ClaimingPng(20000), "png ", 20000, 20000));
    test::WriteFile(dir / "icon.icns", IconCollection({{"ic09", ClaimingPng(20000)}}));
    // The expected text is taken from the loader's own table of failures, so the test checks which
    // failure it was without repeating the wording.
    const std::string tooLarge = img::LoadFailureText(img::DecodeResult::TooLarge);
    for (const char* name : {"qt-gif.pct", "qt-png.pct", "icon.icns"}) {
        SCOPED_TRACE(name);
        const fs::path path = dir / name;
        // The work runs in a child process, so a gtest failure raised in there would not reach
        // this one. The lambda therefore folds its checks into one bool, which comes back as
        // run.ok.
        const test::BoundedRun run = test::RunBounded(
            [&] {
                // The reasons must equal tooLarge exactly. A general "cannot be read" would also
                // leave the results empty, but could mean that the decoder had already run out of
                // memory.
                std::string why;
                std::vector<std::string> leftOut;
                return MakeWallpaperFile(path, 320, 240, dir / "wallpapers", &why).empty() && why == tooLarge &&
                       MakeMailCopies({path.string()}, 64, dir / "mail", &leftOut).empty() &&
                       leftOut == std::vector<std::string>{path.string() + ": " + tooLarge};
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.cpuSeconds << " s of processor time, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.cpuSeconds, 6);
        // The child may grow by 512 MB, but must stay below 64 MB. At a single byte per pixel
        // 20000 x 20000 already takes about 400 MB, so a loader that decodes first goes over this
        // limit.
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

// Through the gate for pixels: a 48 KB PNG of 20000 x 20000 is refused by Rotate, the wallpaper
// and the mail copies from its header; a GIF of 50,000 frames is refused by Rotate (its frames
// would be lost) and read as its first frame for the wallpaper and the mail, each within the
// bounds of a child whose address space may grow by 512 MB.
TEST(ListRowCommands, HugePicturesAreRefusedOrBoundedForRotateWallpaperAndMail) {
    // Rotate, the wallpaper and the mail copy are tried on the same file within one bounded child,
    // so the limits hold for the three together.
    test::ScratchDir dir;
    test::WriteFile(dir / "large.png", test::huge::LargePng());
    test::WriteFile(dir / "frames.gif", test::huge::ManyFrameGif());
    // Made beforehand because the GIF's mail copy really is written here, unlike in the test of
    // wrapped claims, where nothing gets that far.
    fs::create_directories(dir / "mail");
    const std::string tooLarge = img::LoadFailureText(img::DecodeResult::TooLarge);
    struct Row {
        const char* name;
        bool madeForDesktop;  // a wallpaper and a mail copy are made
    };
    for (const Row& r : {Row{"large.png", false}, Row{"frames.gif", true}}) {
        SCOPED_TRACE(r.name);
        const fs::path path = dir / r.name;
        // Read in the parent before the child starts. Both processes see the same disk, so a file
        // damaged by the child shows up in the comparison at the end.
        const std::string before = test::ReadFile(path);
        const test::BoundedRun run = test::RunBounded(
            [&] {
                std::string turnWhy, wallWhy;
                std::vector<std::string> leftOut;
                const bool turned = RotatePictureFile(path, true, &turnWhy);
                const fs::path wall = MakeWallpaperFile(path, 320, 240, dir / "wallpapers", &wallWhy);
                const auto copies = MakeMailCopies({path.string()}, 64, dir / "mail", &leftOut);
                // The turn must fail for both files, with a reason; its wording is not compared,
                // since the PNG is refused for its size and the GIF for its frames.
                if (turned || turnWhy.empty()) return false;
                if (!r.madeForDesktop)
                    return wall.empty() && wallWhy == tooLarge && copies.empty() &&
                           leftOut == std::vector<std::string>{path.string() + ": " + tooLarge};
                // For the GIF the first frame is enough: a wallpaper was made and exactly one
                // copy.
                return !wall.empty() && copies.size() == 1;
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.seconds, 3);
        EXPECT_LT(run.growthKb, 64 * 1024);
        EXPECT_EQ(test::ReadFile(path), before);
    }
}

// A shell script stands in for the slideshow program. It records its arguments and then waits for
// a file called release, so the test decides how long the run lasts and can try a second start in
// the meantime.
TEST(ListRowCommands, SlideshowRunsTheProgramWithTheSettingsFileOneRunAtATime) {
    if (!test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "python3 missing";
    test::ScratchDir dir;
    const fs::path args = dir / "args", release = dir / "release";
    // The arguments are written to a .part file and renamed when complete. The test waits for the
    // final name to appear, and without the rename it could read a half-written file.
    test::WriteFile(dir / "glvss", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.string() + ".part'\nmv '" +
                                       args.string() + ".part' '" + args.string() + "'\nwhile [ ! -e '" +
                                       release.string() + "' ]; do sleep 0.05; done\n");
    ::chmod((dir / "glvss").c_str(), 0755);
    // Program, SettingsFile and OnEnded hand out references to state shared by the whole process,
    // which is why they are put back at the end of the test.
    SlideshowRunner::Program() = dir / "glvss";
    SlideshowRunner::SettingsFile() = dir / "glvss.ini";
    // -1 is no exit status, so the 0 expected later can only come from the callback.
    int ended = -1;
    SlideshowRunner::OnEnded() = [&](int status) { ended = status; };
    std::string why;
    // The names hold a space and a percent sign on purpose, two characters that a settings file or
    // its reader could mistreat.
    ASSERT_TRUE(SlideshowRunner::Start({"/p/one.jpg", "/p/two words.png", "/p/3%.gif"}, &why)) << why;
    EXPECT_TRUE(SlideshowRunner::Running());
    EXPECT_FALSE(SlideshowRunner::Start({"/p/other.jpg"}, &why));  // the first still runs
    ASSERT_TRUE(test::PumpUntil([&] { return fs::exists(args); }));
    // One argument and no more: the settings file. The pictures are not on the command line, so
    // their number is not limited by its length.
    EXPECT_EQ(test::ReadFile(args), (dir / "glvss.ini").string() + "\n");
    // An independent reader checks the settings file. RawConfigParser does no % interpolation, so
    // "3%.gif" comes back as written; the plain ConfigParser would take the percent sign for the
    // start of a reference.
    const std::string read = Out({"/usr/bin/python3", "-c",
                                  "import configparser,sys\nc=configparser.RawConfigParser()\nc.read(sys.argv[1])\n"
                                  "s=c['Settings']\nprint(s['Count'],s['1'],s['2'],s['3'],sep='|')",
                                  (dir / "glvss.ini").string()});
    EXPECT_EQ(read, "3|/p/one.jpg|/p/two words.png|/p/3%.gif\n");
    // The script polls for this file, so its appearance lets the script finish with status 0.
    test::WriteFile(release, "");
    ASSERT_TRUE(test::PumpUntil([] { return !SlideshowRunner::Running(); }));
    // The callback must have been called by the time Running() turns false; there is no further
    // wait between the two checks.
    EXPECT_EQ(ended, 0);

    // A missing program is told, not taken for a run.
    SlideshowRunner::Program() = dir / "no-such-program";
    EXPECT_FALSE(SlideshowRunner::Start({"/p/one.jpg"}, &why));
    // The reason has to name the program that was not found.
    EXPECT_NE(why.find("no-such-program"), std::string::npos);
    EXPECT_FALSE(SlideshowRunner::Running());
    // Cleared for later tests in the same process. The callback matters most: it holds a reference
    // to the local variable ended, which is gone once this test returns.
    SlideshowRunner::Program().clear();
    SlideshowRunner::SettingsFile().clear();
    SlideshowRunner::OnEnded() = nullptr;
}

// Picks an entry by caption from the row menu (submenus searched).
int PickCaption(const std::vector<ShellMenuEntry>& entries, const std::string& caption) {
    // Depth first: an entry is tested before its own submenu, and the first match ends the search.
    // A matching entry that is disabled or has no id is passed over, and the search goes on behind
    // it.
    for (const auto& e : entries) {
        if (e.id && e.enabled && CompareMenuText(e.text, caption) == 0) return e.id;
        if (int id = PickCaption(e.submenu, caption)) return id;
    }
    // Zero stands for nothing picked, the same as a menu closed without a choice; entries with id
    // 0 are therefore never returned.
    return 0;
}

TEST(ListRowCommands, RowMenuOpensAsForcedKindsAndStartsTheEditor) {
    test::ScratchDir dir;
    fs::create_directories(dir / "shown");
    test::WriteFile(dir / "shown" / "photo.jpg", "\xff\xd8\xff\xe0 binary\0\x01\x02" + std::string(600, '\x90'));
    test::WriteFile(dir / "shown" / "notes.txt", "plain text\n");
    test::WriteFile(dir / "shown" / "-dash.txt", "text\n");
    // The editor program stand-in records its arguments.
    const fs::path record = dir / "editor-args";
    // Each argument is put in brackets, so their number and their limits can be read from the
    // result. With no argument at all printf still applies its format once and gives "[]". The
    // rename makes the record appear complete.
    test::WriteFile(dir / "TextavoX", "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + record.string() + ".part'\nmv '" +
                                          record.string() + ".part' '" + record.string() + "'\n");
    ::chmod((dir / "TextavoX").c_str(), 0755);
    test::ScopedEnv program("ORVELLA_PROGRAM_DIR", dir.Path().string());

    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(20, 20), wxSize(600, 400));
    // The list is built on state, profile and ns, which are locals here; the frame that owns the
    // list has to be deleted before they go out of scope.
    auto* list = new CFileListView(frame, state, profile, ns);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    std::vector<std::pair<std::string, uint32_t>> opened;
    list->openFileAs = [&](const std::string& path, uint32_t code) { opened.push_back({path, code}); };
    std::string pick;
    std::vector<std::string> captions;
    // The captions kept are those of the top level of the latest menu; submenu entries are
    // searched by PickCaption but not recorded.
    list->Actions().popup = [&](const ShellMenu& menu, const wxPoint&) {
        captions.clear();
        for (const auto& e : menu.entries) captions.push_back(e.text);
        return PickCaption(menu.entries, pick);
    };
    list->SetViewMode(1);
    list->ShowFolder((dir / "shown").string());
    test::PumpUntil([&] { return !list->IsFilling(); });
    auto choose = [&](const std::vector<std::string>& names, const std::string& caption) {
        std::vector<size_t> rows;
        // The names must be rows of the list: a result of -1 for a missing one would become a huge
        // index in the cast.
        for (const auto& n : names) rows.push_back(size_t(list->FindItemByPath((dir / "shown" / n).string())));
        list->SetSelectedRows(rows, long(rows.front()));
        pick = caption;
        const wxPoint at(5, 5);
        // The position is passed by pointer, so it lives in a local of its own for the length of
        // the call.
        list->RunItemContextMenu(long(rows.front()), &at, kVerbPopup);
        // The condition is never true, so this pumps events until its time limit; an absent effect
        // gives nothing to wait for.
        test::PumpUntil([] { return false; }, 100);  // the command runs after the menu closed
    };

    // A .jpg opened as text goes to the text viewer; in a folder's list only the first row opens.
    choose({"photo.jpg"}, "Open As &Text");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair((dir / "shown" / "photo.jpg").string(), uint32_t(550)));
    choose({"notes.txt", "photo.jpg"}, "Open As &Hex");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], std::make_pair((dir / "shown" / "notes.txt").string(), uint32_t(502)));
    // Open Using ActiveX: the preview's web view (code 501).
    choose({"notes.txt"}, "Open Using Active&X");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], std::make_pair((dir / "shown" / "notes.txt").string(), uint32_t(501)));
    opened.pop_back();
    EXPECT_NE(std::find(captions.begin(), captions.end(), "T&ools"), captions.end());

    // The editor gets a text file by argv (a path: a leading dash in the name is no option), a binary file not at all.
    struct EditorRow {
        const char* row;
        std::string args;
    };
    // The dash row expects the full path, which begins with a slash, so the editor cannot read
    // "-dash.txt" as an option. The binary row expects "[]": the editor still starts, but without
    // a file.
    const EditorRow editorRows[] = {{"notes.txt", "[" + (dir / "shown" / "notes.txt").string() + "]"},
                                    {"-dash.txt", "[" + (dir / "shown" / "-dash.txt").string() + "]"},
                                    {"photo.jpg", "[]"}};
    for (const EditorRow& r : editorRows) {
        // The record of the row before has to go first, or the wait below would end at once on the
        // old file.
        fs::remove(record);
        choose({r.row}, "Open in &TextavoX");
        ASSERT_TRUE(test::PumpUntil([&] { return fs::exists(record); })) << r.row;
        EXPECT_EQ(test::ReadFile(record), r.args) << r.row;
    }

    // Tools nobody registered stay disabled.
    EXPECT_FALSE(list->IsRowCommandEnabled(listcmd::kBurn));
    // Deletes the list along with its frame, while the state, profile and namespace it refers to
    // still exist.
    delete frame;
}

// Search rows: each from its own folder, the way the search list makes them.
std::unique_ptr<FileListItem> SearchRow(const plat::shell::ShellNamespace& ns, const fs::path& path) {
    // A row is a folder bound from the parent path plus the item's name relative to it, so rows
    // from different folders can stand in one list. The result is null when the parent cannot be
    // parsed or bound, or when the name gives no id; the callers assert on that.
    auto id = ns.Parse(path.parent_path().string());
    if (!id) return nullptr;
    auto item = std::make_unique<FileListItem>();
    item->folder = ns.Bind(*id);
    auto relative = plat::shell::ShellId::Child(path.filename().string());
    if (!item->folder || !relative) return nullptr;
    item->relative = std::move(*relative);
    // Set by hand, because no folder enumeration runs here that could fill the attributes in.
    item->shellAttributes = plat::shell::kAttrFileSystem;
    return item;
}

// The thumbnail a list holds for the row of `path`, as "WxH" and the colours (r, b or ?) at a
// quarter into its top-left, top-right and bottom-left quarters; "" while there is none.
std::string ThumbnailFacts(CFileListView& list, const fs::path& path) {
    // Negative means that the list has no such row. The empty string then tells the waiting loops
    // to go on, just as for a thumbnail that has not arrived.
    const long row = list.FindItemByPath(path.string());
    if (row < 0) return "";
    list.QueueItemImage(list.Row(size_t(row)));  // once: a drawn row asks for it too
    const auto& t = list.Row(size_t(row)).thumbnail;
    // From 4 pixels a side a quarter is at least 1, so the three sample points are distinct and
    // lie inside the picture.
    if (!t || t->width < 4 || t->height < 4) return "";
    // Four bytes to a pixel, with red at index 0 and blue at index 2. The thresholds leave room
    // for slight changes from scaling, and a blend of both colours gives "?".
    auto colour = [&](uint32_t x, uint32_t y) {
        const uint8_t* px = &t->pixels[(size_t(y) * t->width + x) * 4];
        return px[0] > 200 && px[2] < 60 ? " r" : px[2] > 200 && px[0] < 60 ? " b" : " ?";
    };
    const uint32_t w = t->width, h = t->height;
    // For 80x40 the samples are at (20,10), (60,10) and (20,30). With red on the left and blue on
    // the right that reads "80x40 r b r". After a right turn the picture is 40x80, sampled at
    // (10,20), (30,20) and (10,60), and reads "40x80 r r b".
    return std::to_string(w) + "x" + std::to_string(h) + colour(w / 4, h / 4) + colour(3 * w / 4, h / 4) +
           colour(w / 4, 3 * h / 4);
}

// The same steps run twice, on rows of a folder and on rows handed over as search results. Each
// time the first thumbnail is awaited, the file is turned by the row command and the list must
// come up with a thumbnail of the new content.
TEST(ListRowCommands, ATurnedPictureGetsANewThumbnailInFolderAndSearchRows) {
    if (!HaveImageTools()) ORV_SKIP_MISSING() << "image tools missing";
    test::ScratchDir dir;
    fs::create_directories(dir / "shown");
    const fs::path wide = dir / "shown" / "wide.png";
    // Red on the left, blue on the right: a right turn puts red on top.
    auto make = [&] {
        ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "40x40", "xc:red", "-size", "40x40", "xc:blue", "+append",
                          "PNG24:" + wide.string()}));
    };
    make();
    // The program publishes its opening filters at start-up; pictures are known by them.
    auto table = std::make_shared<OpeningPatternTable>();
    table->entries = {{"*.PNG", img::kTypePng}};
    PublishOpeningPatternTable(table);
    // The published table is global, so a guard takes it back on every way out, including the
    // early return of a failed ASSERT.
    struct Unpublish {
        ~Unpublish() { PublishOpeningPatternTable(nullptr); }
    } unpublish;
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    for (const bool searchRows : {false, true}) {
        SCOPED_TRACE(searchRows ? "search rows" : "folder rows");
        // The first pass left the file turned to 40x80; the second needs the 80x40 original again.
        if (searchRows) make();
        ListPaneState state{0};
        auto* frame = new wxFrame(nullptr, wxID_ANY, "thumbs", wxPoint(20, 20), wxSize(600, 400));
        // Deletes the frame at the end of each pass, also after a failed ASSERT. It is declared
        // after state, so it is destroyed before it, and the list never outlives the state it
        // uses.
        struct Closer {
            wxFrame* frame;
            ~Closer() { delete frame; }
        } closer{frame};
        auto* list = new CFileListView(frame, state, profile, ns);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        state.SetViewMode(kViewThumbnails);
        list->SetViewMode(kViewThumbnails);
        if (searchRows) {
            // Search rows are added between Begin and End, with ownership moved into the list; the
            // null check has to come before the move.
            list->BeginSearchRows();
            std::vector<std::unique_ptr<FileListItem>> rows;
            rows.push_back(SearchRow(ns, wide));
            ASSERT_TRUE(rows[0]);
            list->AppendSearchRows(std::move(rows));
            list->EndSearchRows();
        } else {
            list->ShowFolder((dir / "shown").string());
            ASSERT_TRUE(test::PumpUntil([&] { return !list->IsFilling(); }));
        }
        ASSERT_TRUE(test::PumpUntil([&] { return !ThumbnailFacts(*list, wide).empty(); }));
        EXPECT_EQ(ThumbnailFacts(*list, wide), "80x40 r b r");
        list->SetSelectedRows({size_t(list->FindItemByPath(wide.string()))}, 0);
        ASSERT_TRUE(list->RunRowCommand(listcmd::kRotateRight));
        // Checked without pumping events in between, so the turned file must be on disk when
        // RunRowCommand returns. Only the thumbnail may come later.
        EXPECT_EQ(Out({"/usr/bin/identify", "-format", "%wx%h", wide.string()}), "40x80");
        std::string after;
        // Waits for the new text and not just for any thumbnail, since the old one may still be
        // held at first. The outcome of the wait is not asserted: on a timeout the comparison
        // below shows the last value seen.
        test::PumpUntil([&] { return (after = ThumbnailFacts(*list, wide)) == "40x80 r r b"; });
        EXPECT_EQ(after, "40x80 r r b");
    }
}

TEST(ListRowCommands, TheFileRecordOfARowIsAFreshCopyAndNothingOnceTheRowOrFileWent) {
    test::ScratchDir dir;
    fs::create_directories(dir / "shown" / "sub");
    test::WriteFile(dir / "shown" / "a.txt", "12345");
    test::WriteFile(dir / "shown" / "b.txt", "1234567890");
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "records", wxPoint(20, 20), wxSize(600, 400));
    struct Closer {
        wxFrame* frame;
        ~Closer() { delete frame; }
    } closer{frame};
    auto* list = new CFileListView(frame, state, profile, ns);
    frame->Show();
    list->ShowFolder((dir / "shown").string());
    ASSERT_TRUE(test::PumpUntil([&] { return !list->IsFilling(); }));
    // Looks the row up afresh at each call. A missing row is reported and gives 0, so the test
    // goes on instead of indexing with -1.
    auto handleOf = [&](const char* name) {
        const long row = list->FindItemByPath((dir / "shown" / name).string());
        EXPECT_GE(row, 0) << name;
        return row < 0 ? uint64_t(0) : list->Row(size_t(row)).handle;
    };
    // Selected in the order b, a, yet the handles are expected as a, b: they come in row order and
    // not in the order of selection.
    list->SetSelectedRows({size_t(list->FindItemByPath((dir / "shown" / "b.txt").string())),
                           size_t(list->FindItemByPath((dir / "shown" / "a.txt").string()))});
    EXPECT_EQ(list->SelectedRowHandles(), (std::vector<uint64_t>{handleOf("a.txt"), handleOf("b.txt")}));

    // Each answer is the caller's own: a second question leaves the first answer as it was.
    const auto a = list->GetFileRecord(handleOf("a.txt"));
    const auto b = list->GetFileRecord(handleOf("b.txt"));
    const auto sub = list->GetFileRecord(handleOf("sub"));
    // Checked before use, since a record can be absent. All three are held at once, so a buffer
    // shared between the calls would show b's or sub's data in a.
    ASSERT_TRUE(a && b && sub);
    EXPECT_EQ(a->GetPath(), dir / "shown" / "a.txt");
    EXPECT_EQ(a->GetFileSize(), 5u);
    EXPECT_EQ(b->GetPath(), dir / "shown" / "b.txt");
    EXPECT_EQ(b->GetFileSize(), 10u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "shown" / "b.txt").c_str(), &st), 0);
    EXPECT_EQ(b->GetModifiedTime(), st.st_mtime);
    EXPECT_FALSE(b->IsFolder());
    EXPECT_TRUE(sub->IsFolder());

    // Read when asked: a file that grew answers its new size; a file that went, or a handle the
    // list does not hold, answers nothing.
    test::WriteFile(dir / "shown" / "a.txt", "1234567");
    // 7 bytes now instead of 5, asked for without pumping events first; a size remembered from the
    // time the list was filled would still say 5.
    EXPECT_EQ(list->GetFileRecord(handleOf("a.txt"))->GetFileSize(), 7u);
    // The handle is taken while the file exists, and refreshing is switched off before the
    // removal. The row thus stays in the list, and the empty answer comes from the missing file
    // and not from a missing row.
    const uint64_t gone = handleOf("b.txt");
    list->SetRefreshOnChange(false);
    fs::remove(dir / "shown" / "b.txt");
    EXPECT_FALSE(list->GetFileRecord(gone));
    // A handle of 2 to the 40th, far from those of a list with three rows.
    EXPECT_FALSE(list->GetFileRecord(uint64_t(1) << 40));
}

TEST(ListRowCommands, RowMenuUnzipAndPrintFilesReachTheirToolsOneDialogAtATime) {
    test::ScratchDir dir;
    fs::create_directories(dir / "shown");
    test::WriteFile(dir / "shown" / "one.zip", "PK");
    test::WriteFile(dir / "shown" / "two.zip", "PK");
    std::vector<std::pair<int, std::vector<std::string>>> opened;
    bool unzipOpen = false, sheetOpen = false;
    // Registration is static and outlives this list. The functions refer to locals of this test,
    // so they must be unregistered before those locals go.
    CFileListView::RegisterTool(
        listcmd::kUnzip,
        [&](wxWindow*, const std::vector<std::string>& paths) {
            opened.push_back({listcmd::kUnzip, paths});
            return true;
        },
        [&] { return unzipOpen; });
    CFileListView::RegisterTool(
        listcmd::kPrintFiles,
        [&](wxWindow*, const std::vector<std::string>& paths) {
            opened.push_back({listcmd::kPrintFiles, paths});
            return true;
        },
        [&] { return sheetOpen; });
    // Declared after opened and the two flags, so it runs before they are destroyed, even when an
    // ASSERT leaves early.
    struct Unregister {
        ~Unregister() {
            CFileListView::RegisterTool(listcmd::kUnzip, nullptr);
            CFileListView::RegisterTool(listcmd::kPrintFiles, nullptr);
        }
    } unregister;
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tools", wxPoint(20, 20), wxSize(600, 400));
    struct Closer {
        wxFrame* frame;
        ~Closer() { delete frame; }
    } closer{frame};
    auto* list = new CFileListView(frame, state, profile, ns);
    frame->Show();
    std::string pick;
    list->Actions().popup = [&](const ShellMenu& menu, const wxPoint&) { return PickCaption(menu.entries, pick); };
    list->ShowFolder((dir / "shown").string());
    ASSERT_TRUE(test::PumpUntil([&] { return !list->IsFilling(); }));
    const std::string one = (dir / "shown" / "one.zip").string(), two = (dir / "shown" / "two.zip").string();
    auto choose = [&](const std::string& caption) {
        const std::vector<size_t> rows = {size_t(list->FindItemByPath(one)), size_t(list->FindItemByPath(two))};
        list->SetSelectedRows(rows, long(rows.front()));
        pick = caption;
        const wxPoint at(5, 5);
        list->RunItemContextMenu(long(rows.front()), &at, kVerbPopup);
        test::PumpUntil([] { return false; }, 100);
    };
    const std::vector<std::string> both = {one, two};
    choose("&Unzip...");
    choose("&Print Files...");
    ASSERT_EQ(opened.size(), 2u);
    // One call with both paths, in row order, and not one call per file.
    EXPECT_EQ(opened[0], std::make_pair(listcmd::kUnzip, both));
    EXPECT_EQ(opened[1], std::make_pair(listcmd::kPrintFiles, both));
    // While its dialog is open the entry is disabled (the menu offers nothing to pick).
    unzipOpen = sheetOpen = true;
    EXPECT_FALSE(list->IsRowCommandEnabled(listcmd::kUnzip));
    EXPECT_FALSE(list->IsRowCommandEnabled(listcmd::kPrintFiles));
    // PickCaption skips disabled entries and returns 0, so nothing is started and the count below
    // stays at 2.
    choose("&Unzip...");
    choose("&Print Files...");
    EXPECT_EQ(opened.size(), 2u);
}

// The three rows come from three folders and keep the order in which they are appended, so they
// are addressed by index: 0 is the text, 1 the PNG and 2 the file that vanishes.
TEST(ListRowCommands, SearchRowsOpenEveryRowAndAMovedFileIsLookedFor) {
    if (!HaveImageTools()) ORV_SKIP_MISSING() << "image tools missing";
    test::ScratchDir dir;
    for (const char* f : {"one", "two", "three", "moved-to"}) fs::create_directories(dir / f);
    const fs::path a = dir / "one" / "a.txt", b = dir / "two" / "b.png", gone = dir / "three" / "gone.jpg";
    test::WriteFile(a, "a");
    ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "32x16", "xc:red", "PNG24:" + b.string()}));
    const fs::path moved = dir / "moved-to" / "gone.jpg";
    ASSERT_TRUE(
        Tool({"/usr/bin/convert", "-size", "32x16", "plasma:fractal", "-depth", "8", (dir / "g.ppm").string()}));
    // 32x16 is two whole 16x16 blocks, so the later turn has nothing to trim and must give exactly
    // 16x32.
    ASSERT_TRUE(Tool({"/usr/bin/cjpeg", "-outfile", moved.string(), (dir / "g.ppm").string()}));
    // The file has to exist while its row is being made and is removed afterwards; its content
    // does not matter, as the turn works on the copy in moved-to.
    test::WriteFile(gone, "soon gone");

    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(20, 20), wxSize(600, 400));
    auto* list = new CFileListView(frame, state, profile, ns);
    frame->Show();
    list->BeginSearchRows();
    std::vector<std::unique_ptr<FileListItem>> rows;
    for (const fs::path& p : {a, b, gone}) rows.push_back(SearchRow(ns, p));
    ASSERT_TRUE(rows[0] && rows[1] && rows[2]);
    list->AppendSearchRows(std::move(rows));
    fs::remove(gone);  // moved away after the search found it
    std::vector<std::pair<std::string, uint32_t>> opened;
    list->openFileAs = [&](const std::string& path, uint32_t code) { opened.push_back({path, code}); };
    std::string pick;
    list->Actions().popup = [&](const ShellMenu& menu, const wxPoint&) { return PickCaption(menu.entries, pick); };
    auto choose = [&](const std::vector<size_t>& selection, const std::string& caption) {
        list->SetSelectedRows(selection, long(selection.front()));
        pick = caption;
        const wxPoint at(5, 5);
        list->RunItemContextMenu(long(selection.front()), &at, kVerbPopup);
        test::PumpUntil([] { return false; }, 100);
    };

    // Every selected search row opens, each with the forced kind.
    choose({0, 1, 2}, "Open As &Image");
    ASSERT_EQ(opened.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(opened[i].second, 219u);
    // The vanished file is passed on under its old path as well; opening does not first check that
    // the file is there.
    EXPECT_EQ(opened[2].first, gone.string());

    // A turn of the moved file: asked where it is now; Cancel stops, a new path is turned there.
    std::vector<std::string> asked;
    // Empty at first, which is how the callback reports a Cancel.
    std::optional<std::string> answer;
    list->findMissingFile = [&](const std::string& missing) {
        asked.push_back(missing);
        return answer;
    };
    const std::string before = test::ReadFile(moved);
    choose({2}, "Rotate &Right");
    EXPECT_EQ(asked, std::vector<std::string>{gone.string()});
    EXPECT_EQ(test::ReadFile(moved), before);
    answer = moved.string();
    choose({2}, "Rotate &Right");
    // The second attempt asks again, so an earlier Cancel is not remembered for the row.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Out({"/usr/bin/identify", "-format", "%wx%h", moved.string()}), "16x32");
    EXPECT_EQ(list->RowFullPath(2), gone.string());  // the result keeps its path
    delete frame;
}

}  // namespace
