// The picture document on real files made by ImageMagick: open, commands with undo and redo,
// saving (atomic, never another format over the original), reloading, bad files.
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "../imaging/ImagingTestSupport.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/DrawingFile.h"
#include "photo/DrawingRedraw.h"
#include "photo/ImageDocumentModel.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/HugePictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

// Fontconfig, which metafile text reaches through cairo, keeps its configuration for the
// process's life.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace orv::test;
using photo::ImageDocumentModel;
using photo::SaveOutcome;

std::vector<uint32_t> Pixels(img::CDibImage& image) {
    std::vector<uint32_t> out;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            uint32_t c = 0;
            if (!image.GetPixelColor(x, y, c)) image.GetPixel(x, y, c);
            out.push_back(c);
        }
    return out;
}

class ImageDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    }
    // A 6x4 picture with a distinct top-left corner, in the format of the extension.
    std::filesystem::path Make(const std::string& name) {
        auto p = dir / name;
        const std::string out = (p.extension() == ".bmp" ? "BMP3:" : "") + p.string();
        EXPECT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "6x4", "xc:white", "-fill", "red", "-draw",
                                    "point 0,0", "-fill", "blue", "-draw", "point 5,3", out}));
        return p;
    }
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    ScratchDir dir;
    RecordingNotifierScope notes;
};

TEST_F(ImageDocumentTest, APictureTellsItsDocumentOfChangedPixels) {
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(Make("a.png"), img::kTypePng));
    std::vector<photo::PictureChange> changes;
    doc.SetChangeListener([&](photo::PictureChange c) { changes.push_back(c); });
    doc.Image().NotifyOwner();
    EXPECT_EQ(changes, std::vector<photo::PictureChange>{photo::PictureChange::Pixels});
    img::CDibImage free;
    free.NotifyOwner();  // a free picture has nobody to tell
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ImageDocumentTest, CommandsUndoRedoAndModified) {
    struct Case {
        const char* name;
        uint16_t code;
    } cases[] = {
        {"a.png", img::kTypePng}, {"a.bmp", img::kTypeBmp}, {"a.gif", img::kTypeGif}, {"a.jpg", img::kTypeJpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDocumentModel doc;
        int changes = 0;
        doc.SetChangeListener([&](photo::PictureChange) { ++changes; });
        ASSERT_TRUE(doc.Open(Make(c.name), c.code));
        EXPECT_FALSE(doc.IsModified());
        EXPECT_FALSE(doc.History().CanUndo());
        const auto original = Pixels(doc.Image());

        ASSERT_TRUE(doc.FlipHorizontal());
        EXPECT_TRUE(doc.IsModified());
        EXPECT_NE(Pixels(doc.Image()), original);
        ASSERT_TRUE(doc.RotateRight());
        EXPECT_EQ(doc.Image().GetWidth(), 4);
        EXPECT_EQ(doc.Image().GetHeight(), 6);
        const auto turned = Pixels(doc.Image());
        EXPECT_EQ(doc.History().UndoText(), "Rotate Right");

        EXPECT_TRUE(doc.UndoLast());
        EXPECT_EQ(doc.Image().GetWidth(), 6);
        EXPECT_TRUE(doc.UndoLast());
        EXPECT_EQ(Pixels(doc.Image()), original);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_FALSE(doc.UndoLast());
        EXPECT_TRUE(doc.RedoLast());
        EXPECT_TRUE(doc.RedoLast());
        EXPECT_EQ(Pixels(doc.Image()), turned);
        EXPECT_TRUE(doc.IsModified());

        // A new step ends the redo history.
        doc.UndoLast();
        ASSERT_TRUE(doc.FlipVertical());
        EXPECT_FALSE(doc.History().CanRedo());
        ASSERT_TRUE(doc.RotateLeft());
        EXPECT_TRUE(doc.UndoLast());
        EXPECT_GT(changes, 5);
    }
}

TEST_F(ImageDocumentTest, UndoLevelBoundsTheHistory) {
    img::ImagingSettings settings;
    settings.undoLevel = 3;
    ImageDocumentModel doc(settings);
    ASSERT_TRUE(doc.Open(Make("b.png"), img::kTypePng));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(doc.FlipVertical());
    EXPECT_EQ(doc.History().Steps(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(doc.UndoLast());
    EXPECT_FALSE(doc.UndoLast());
    EXPECT_TRUE(doc.IsModified());  // two flips are beyond reach
}

TEST_F(ImageDocumentTest, SaveWritesOwnFormatAtomically) {
    auto path = Make("c.png");
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(path, img::kTypePng));
    doc.FlipHorizontal();
    const auto flipped = Pixels(doc.Image());
    EXPECT_EQ(doc.Save(), SaveOutcome::Saved);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(ReadFile(path).substr(1, 3), "PNG");
    EXPECT_EQ(Listing(), std::vector<std::string>{"c.png"});  // no temporary left behind
    ImageDocumentModel again;
    ASSERT_TRUE(again.Open(path, img::kTypePng));
    EXPECT_EQ(Pixels(again.Image()), flipped) << "a three-colour picture keeps its exact colours";
    // Undo after the save: the picture differs from the file again.
    doc.UndoLast();
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ImageDocumentTest, SaveThroughASymlinkKeepsTheLinkAndMode) {
    auto real = Make("real.png");
    ::chmod(real.c_str(), 0640);
    const auto link = dir / "link.png";
    std::filesystem::create_symlink("real.png", link);
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(link, img::kTypePng));
    doc.FlipHorizontal();
    const auto flipped = Pixels(doc.Image());
    ASSERT_EQ(doc.Save(), SaveOutcome::Saved);
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ImageDocumentModel again;
    ASSERT_TRUE(again.Open(real, img::kTypePng));
    EXPECT_EQ(Pixels(again.Image()), flipped) << "the file the link names has the new content";
    EXPECT_EQ(Listing(), (std::vector<std::string>{"link.png", "real.png"}));
}

TEST_F(ImageDocumentTest, TypeWithoutWriterIsNeverOverwritten) {
    auto path = Make("d.wbmp");
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(path, img::kTypeWbmp));
    const std::string before = ReadFile(path);
    doc.FlipVertical();
    EXPECT_EQ(doc.Save(), SaveOutcome::NeedsSaveAs);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Listing(), std::vector<std::string>{"d.wbmp"});
}

TEST_F(ImageDocumentTest, FailedSaveLeavesTargetAndNoTemporary) {
    auto path = Make("e.png");
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(path, img::kTypePng));
    doc.FlipVertical();
    // The file was replaced by a folder while open: the rename fails, the folder stays as it was.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    WriteFile(path / "keep", "x");
    EXPECT_EQ(doc.Save(), SaveOutcome::Failed);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(ReadFile(path / "keep"), "x");
    EXPECT_EQ(Listing(), std::vector<std::string>{"e.png"});
    // A folder that does not exist.
    EXPECT_TRUE(doc.SaveCopyAs(dir / "missing" / "f.png", 8).empty());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ImageDocumentTest, SaveCopyAsFormatsAndKeepsDocumentPath) {
    auto path = Make("g.gif");
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(path, img::kTypeGif));
    doc.RotateLeft();
    plat::Profile profile;
    struct Case {
        const char* chosen;
        int filter;
        const char* written;
        const char* magic;
    } cases[] = {
        {"h", 8, "h.png", "\x89PNG"},            // PNG filter, extension added
        {"i", 4, "i.jpg", "\xFF\xD8\xFF"},       // JPG filter
        {"j.rle", 3, "j.rle", "BM"},             // RLE filter writes a bitmap
        {"copy.png", 4, "copy.png", "\x89PNG"},  // the typed extension wins over the JPG filter
        {"m.BMP", 8, "m.BMP", "BM"},             // in any case
        {"n.v2", 8, "n.v2.png", "\x89PNG"},      // an extension of no type: the filter's follows it
        {"o.", 4, "o.jpg", "\xFF\xD8\xFF"},      // a bare dot
        {"k.png", 10, "k.png", "\x89PNG"},       // None: the name's extension picks PNG
        {"l.xyz", 10, "l.xyz", "\xFF\xD8\xFF"},  // None, unknown extension: JPEG under that name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        auto written = doc.SaveCopyAs(dir / c.chosen, c.filter, &profile);
        EXPECT_EQ(written, dir / c.written);
        EXPECT_EQ(ReadFile(dir / c.written).substr(0, std::string(c.magic).size()), c.magic);
    }
    EXPECT_EQ(profile.GetString("save", "original folder"), dir.Path().string());
    EXPECT_EQ(profile.GetInt("save", "type", 0), 203);
    EXPECT_EQ(doc.Path(), path);    // a copy: the document still names the opened file
    EXPECT_TRUE(doc.IsModified());  // and its own file still lacks the rotation
    EXPECT_TRUE(doc.History().CanUndo());
}

TEST_F(ImageDocumentTest, FailedOpenAndReloadKeepThePicture) {
    auto path = Make("m.png");
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(path, img::kTypePng));
    doc.FlipVertical();
    const auto flipped = Pixels(doc.Image());
    const std::string good = ReadFile(path);

    // Truncated, garbage, and a huge size claimed by a tiny header.
    std::string huge = good.substr(0, 33);
    huge[16] = 0;
    huge[17] = 0;
    huge[18] = 0x75;
    huge[19] = 0x30;  // width 30000
    huge[20] = 0;
    huge[21] = 0;
    huge[22] = 0x75;
    huge[23] = 0x30;  // height 30000
    const std::string bad[] = {good.substr(0, good.size() / 2), std::string(200, 'z'), huge, ""};
    for (const auto& bytes : bad) {
        WriteFile(path, bytes);
        EXPECT_FALSE(doc.Reload());
        EXPECT_EQ(Pixels(doc.Image()), flipped);
        EXPECT_TRUE(doc.History().CanUndo());
        EXPECT_EQ(doc.Path(), path);
    }
    std::filesystem::remove(path);  // deleted while open
    EXPECT_FALSE(doc.Reload());
    EXPECT_FALSE(doc.Open(dir / "none.png", img::kTypePng));
    EXPECT_EQ(Pixels(doc.Image()), flipped);

    WriteFile(path, good);
    EXPECT_TRUE(doc.Reload());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.History().CanUndo());
}

// The document's flips move whole bytes; they must give what the image library's pixel-by-pixel
// flips give, for every depth, odd widths (padded rows) and masks.
TEST_F(ImageDocumentTest, FlipsMatchTheLibrarysFlips) {
    struct Case {
        const char* name;
        uint16_t code;
        std::vector<std::string> args;  // convert's arguments before the output name
    } cases[] = {
        {"f24.bmp",
         img::kTypeBmp,
         {"-size", "7x5", "gradient:red-blue", "-fill", "lime", "-draw", "point 1,0", "BMP3:"}},
        {"f8.gif", img::kTypeGif, {"-size", "7x5", "gradient:red-blue", "-fill", "lime", "-draw", "point 1,0", ""}},
        {"f1.bmp",
         img::kTypeBmp,
         {"-size", "9x5", "xc:white", "-fill", "black", "-draw", "rectangle 0,0 2,1", "-monochrome", "BMP3:"}},
        {"fa.png",
         img::kTypePng,
         {"-size", "7x5", "xc:rgba(255,0,0,0.3)", "-fill", "blue", "-draw", "rectangle 0,0 2,1", ""}},
        {"fj.jpg", img::kTypeJpeg, {"-size", "13x7", "gradient:yellow-navy", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), c.args.begin(), c.args.end() - 1);
        argv.push_back(c.args.back() + (dir / c.name).string());
        ASSERT_TRUE(orv::test::Run(argv));
        for (bool vertical : {false, true}) {
            ImageDocumentModel ours, theirs;
            ASSERT_TRUE(ours.Open(dir / c.name, c.code));
            ASSERT_TRUE(theirs.Open(dir / c.name, c.code));
            const auto original = Pixels(ours.Image());
            ASSERT_TRUE(vertical ? ours.FlipVertical() : ours.FlipHorizontal());
            ASSERT_TRUE(vertical ? theirs.Image().FlipVertical(nullptr) : theirs.Image().FlipHorizontal(nullptr));
            EXPECT_EQ(Pixels(ours.Image()), Pixels(theirs.Image())) << (vertical ? "vertical" : "horizontal");
            EXPECT_NE(Pixels(ours.Image()), original);
            ASSERT_EQ(ours.Image().HasMask(), theirs.Image().HasMask());
            for (int y = 0; y < ours.Image().GetHeight(); ++y)
                for (int x = 0; x < ours.Image().GetWidth(); ++x)
                    ASSERT_EQ(ours.Image().GetMaskValue(x, y), theirs.Image().GetMaskValue(x, y)) << x << "," << y;
            ASSERT_TRUE(ours.UndoLast());
            EXPECT_EQ(Pixels(ours.Image()), original);
        }
    }
}

// A 1600 x 1200 photo for the reduced open: a one-pixel checkerboard (grey once reduced, black
// and white at full size) under a red block in the top-left quarter.
class ReducedOpenTest : public ImageDocumentTest {
protected:
    void SetUp() override {
        ImageDocumentTest::SetUp();
        if (IsSkipped()) return;
        path = dir / "big.jpg";
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "1600x1200", "pattern:gray50", "-fill", "red", "-draw",
                                    "rectangle 0,0 799,599", "-quality", "95", path.string()}));
    }
    // Opens for a 400 x 300 view: a quarter of the picture's size.
    void OpenReduced(ImageDocumentModel& doc) {
        ASSERT_TRUE(doc.OpenForView(path, img::kTypeJpeg, 400, 300));
        ASSERT_TRUE(doc.IsReduced());
        EXPECT_EQ(doc.Image().GetWidth(), 400);
        EXPECT_EQ(doc.Image().GetHeight(), 300);
        EXPECT_EQ(doc.PictureWidth(), 1600);
        EXPECT_EQ(doc.PictureHeight(), 1200);
    }
    // The green channel at a picture position of the checkerboard.
    static int Green(img::CDibImage& image, int x, int y) {
        uint32_t c = 0;
        image.GetPixelColor(x, y, c);
        return int((c >> 8) & 0xFF);
    }
    std::filesystem::path path;
};

// Holds the background decode until released; records whether it was told to give up.
struct HeldDecoder {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    bool fail = false;
    std::atomic<bool> entered{false}, cancelled{false};

    ImageDocumentModel::FullDecoder Make() {
        return [this](const std::filesystem::path& p, const std::atomic<bool>& keepGoing) -> img::PackedDib {
            entered = true;
            std::unique_lock<std::mutex> lock(mutex);
            // Bounded: a test that never releases fails instead of hanging.
            for (int i = 0; i < 2000 && !released && keepGoing; ++i) cv.wait_for(lock, std::chrono::milliseconds(10));
            if (!keepGoing) cancelled = true;
            if (fail || !keepGoing) return {};
            return img::ReadJpegFile(p);
        };
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
};

TEST_F(ReducedOpenTest, ReducedPictureFirstThenTheFullOne) {
    ImageDocumentModel doc;
    std::vector<photo::PictureChange> changes;
    doc.SetChangeListener([&](photo::PictureChange c) { changes.push_back(c); });
    std::atomic<int> ready{0};
    doc.SetFullReadyListener([&] { ++ready; });
    OpenReduced(doc);
    EXPECT_EQ(doc.FileType(), img::kTypeJpeg);
    EXPECT_FALSE(doc.IsModified());
    // Reduced: the checkerboard is an even grey, the red block is there.
    EXPECT_NEAR(Green(doc.Image(), 300, 250), 128, 40);
    uint32_t corner = 0;
    doc.Image().GetPixelColor(10, 10, corner);
    EXPECT_GT(corner & 0xFF, 0xC0u);

    ASSERT_TRUE(doc.EnsureFull());
    EXPECT_FALSE(doc.IsReduced());
    EXPECT_EQ(ready.load(), 1);
    EXPECT_EQ(doc.Image().GetWidth(), 1600);
    EXPECT_EQ(doc.Image().GetHeight(), 1200);
    // Full size: neighbouring pixels of the checkerboard are far apart.
    EXPECT_GT(std::abs(Green(doc.Image(), 1200, 1000) - Green(doc.Image(), 1201, 1000)), 120);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], photo::PictureChange::Replaced);
    EXPECT_EQ(changes[1], photo::PictureChange::FullPicture);
    // The same pixels as an ordinary open.
    ImageDocumentModel plain;
    ASSERT_TRUE(plain.Open(path, img::kTypeJpeg));
    EXPECT_EQ(Pixels(doc.Image()), Pixels(plain.Image()));
    EXPECT_TRUE(doc.EnsureFull());  // nothing more to do
    EXPECT_FALSE(doc.TakeFullIfReady());

    // Small pictures, other formats and unreadable files go the ordinary way.
    ImageDocumentModel other;
    ASSERT_TRUE(other.OpenForView(path, img::kTypeJpeg, 1000, 1000));
    EXPECT_FALSE(other.IsReduced());
    EXPECT_EQ(other.Image().GetWidth(), 1600);
    ASSERT_TRUE(other.OpenForView(Make("s.png"), img::kTypePng, 2, 2));
    EXPECT_FALSE(other.IsReduced());
    EXPECT_FALSE(other.OpenForView(dir / "none.jpg", img::kTypeJpeg, 400, 300));
    // A cut file shows the rows that were read (the viewer adds the damaged notice).
    WriteFile(dir / "cut.jpg", ReadFile(path).substr(0, 5000));
    EXPECT_TRUE(other.OpenForView(dir / "cut.jpg", img::kTypeJpeg, 400, 300));
    EXPECT_EQ(other.Path(), dir / "cut.jpg");
}

// Every command that changes, saves or needs the pixels runs on the full picture, whether the
// full decode is still running when it starts or not.
TEST_F(ReducedOpenTest, CommandsRunOnTheFullPicture) {
    struct Case {
        const char* name;
        std::function<bool(ImageDocumentModel&)> run;
        int width, height;  // of the document's picture afterwards
    } cases[] = {
        {"rotate right", [](ImageDocumentModel& d) { return d.RotateRight(); }, 1200, 1600},
        {"rotate left", [](ImageDocumentModel& d) { return d.RotateLeft(); }, 1200, 1600},
        {"flip", [](ImageDocumentModel& d) { return d.FlipVertical(); }, 1600, 1200},
        {"mirror", [](ImageDocumentModel& d) { return d.FlipHorizontal(); }, 1600, 1200},
        {"save a copy", [this](ImageDocumentModel& d) { return !d.SaveCopyAs(dir / "copy.jpg", 4).empty(); }, 1600,
         1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldDecoder held;
        ImageDocumentModel doc;
        doc.SetFullDecoder(held.Make());
        OpenReduced(doc);
        std::thread release([&] {
            while (!held.entered) std::this_thread::yield();
            held.Release();
        });
        const bool ok = c.run(doc);  // waits for the held decode
        release.join();
        ASSERT_TRUE(ok);
        EXPECT_FALSE(doc.IsReduced());
        EXPECT_EQ(doc.Image().GetWidth(), c.width);
        EXPECT_EQ(doc.Image().GetHeight(), c.height);
    }
    int w = 0, h = 0;
    ASSERT_TRUE(img::GetJpegImageSize(dir / "copy.jpg", &w, &h));
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1200);

    // Flip and Save straight after the open: the file holds the full flipped picture.
    ImageDocumentModel doc;
    OpenReduced(doc);
    ASSERT_TRUE(doc.FlipVertical());
    ASSERT_EQ(doc.Save(), SaveOutcome::Saved);
    ImageDocumentModel saved;
    ASSERT_TRUE(saved.Open(path, img::kTypeJpeg));
    EXPECT_EQ(saved.Image().GetWidth(), 1600);
    EXPECT_EQ(saved.Image().GetHeight(), 1200);
    uint32_t c = 0;
    saved.Image().GetPixelColor(10, 1190, c);  // the red block went to the bottom
    EXPECT_GT(c & 0xFF, 0xC0u);
}

// When the full picture cannot be had, nothing is done on the reduced one and the file keeps
// its full picture: saving the reduced picture over it would lose data.
TEST_F(ReducedOpenTest, FailedFullDecodeNeverWritesTheReducedPicture) {
    const std::string before = ReadFile(path);
    HeldDecoder held;
    held.fail = true;
    held.Release();
    ImageDocumentModel doc;
    doc.SetFullDecoder(held.Make());
    OpenReduced(doc);
    EXPECT_FALSE(doc.FlipVertical());
    EXPECT_FALSE(doc.RotateRight());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.Save(), SaveOutcome::Failed);
    EXPECT_TRUE(doc.SaveCopyAs(dir / "copy.jpg", 4).empty());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Listing(), std::vector<std::string>{"big.jpg"});
    EXPECT_TRUE(doc.IsReduced());
    EXPECT_FALSE(doc.FullPending());
    EXPECT_EQ(doc.Image().GetWidth(), 400);  // still shown

    // The file replaced by a picture of another size after the open counts as failed too.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "1000x1000", "xc:blue", (dir / "other.jpg").string()}));
    ImageDocumentModel swapped;
    swapped.SetFullDecoder(
        [&](const std::filesystem::path&, const std::atomic<bool>&) { return img::ReadJpegFile(dir / "other.jpg"); });
    OpenReduced(swapped);
    EXPECT_FALSE(swapped.EnsureFull());
    EXPECT_EQ(swapped.Save(), SaveOutcome::Failed);
    EXPECT_EQ(ReadFile(path), before);
}

// Closing the document (or opening another file) while the full decode runs stops it.
TEST_F(ReducedOpenTest, ClosingOrReopeningDuringTheFullDecode) {
    HeldDecoder held;
    {
        ImageDocumentModel doc;
        doc.SetFullDecoder(held.Make());
        OpenReduced(doc);
        EXPECT_FALSE(held.entered) << "the full decode starts when asked for, not at the open";
        doc.RequestFull();
        while (!held.entered) std::this_thread::yield();
    }  // never released: the document's end must stop it
    EXPECT_TRUE(held.cancelled);

    HeldDecoder first;
    ImageDocumentModel doc;
    doc.SetFullDecoder(first.Make());
    OpenReduced(doc);
    doc.RequestFull();
    while (!first.entered) std::this_thread::yield();
    doc.SetFullDecoder(nullptr);
    ASSERT_TRUE(doc.Open(Make("t.png"), img::kTypePng));
    EXPECT_TRUE(first.cancelled);
    EXPECT_FALSE(doc.IsReduced());
    EXPECT_EQ(doc.Image().GetWidth(), 6);
    EXPECT_EQ(doc.PictureWidth(), 6);
}

TEST(SaveFormatTest, Tables) {
    EXPECT_EQ(photo::SaveFormatForType("a.dib", img::kTypeBmp), img::kSaveDib);
    EXPECT_EQ(photo::SaveFormatForType("a.bmp", img::kTypeBmp), img::kSaveBmp);
    EXPECT_EQ(photo::SaveFormatForType("a.psd", img::kTypePsd), photo::kNoWriterFormat);
    EXPECT_EQ(photo::SaveFilterIndexForType("a.rle", img::kTypeBmp), 2);
    EXPECT_EQ(photo::SaveFilterIndexForType("a.gif", img::kTypeGif), 8);
    EXPECT_EQ(photo::AppendSaveExtension("x", img::kSavePng), "x.png");
    EXPECT_EQ(photo::AppendSaveExtension("x.", img::kSaveGif), "x.gif");
    EXPECT_EQ(photo::AppendSaveExtension("x.tif", img::kSaveJpeg), "x.tif");
    EXPECT_EQ(photo::AppendSaveExtension("", photo::kNoWriterFormat), ".jpg");
}

TEST(SaveFormatTest, SaveDialogOpensInTheLastFolderOrThePictures) {
    orv::test::ScratchDir dir;
    std::filesystem::create_directories(dir / "last");
    std::filesystem::create_directories(dir / "pictures");
    const std::filesystem::path picture = dir / "pictures" / "a.jpg";
    EXPECT_EQ(photo::SaveDialogFolder("", picture), dir / "pictures");
    EXPECT_EQ(photo::SaveDialogFolder((dir / "gone").string(), picture), dir / "pictures");
    EXPECT_EQ(photo::SaveDialogFolder((dir / "last").string(), picture), dir / "last");
}

}  // namespace

namespace {

// New documents without a file: blank pictures of each kind and a picture handed over.
TEST(ImageDocumentNew, KindsFillTransparencyAndHandedOverPictures) {
    struct Case {
        const char* name;
        int kind;
        bool transparent;
        int index;
        uint32_t colour;  // COLORREF of pixel (1, 1)
        int mask;         // -1: no mask
    };
    const Case cases[] = {
        {"kind 1: foreground", photo::kNewPictureForeground, false, -1, 0x102030, -1},
        {"kind 2: background", photo::kNewPictureBackground, false, -1, 0x405060, -1},
        {"other kinds: white", 0, false, -1, 0xFFFFFF, -1},
        {"transparent without an index: clear", 0, true, -1, 0xFFFFFF, 0},
        {"transparent with an index: no mask", 0, true, 3, 0xFFFFFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDocumentModel doc;
        photo::NewPictureRequest r;
        r.kind = c.kind;
        r.fileType = 202;
        r.width = 5;
        r.height = 4;
        r.transparent = c.transparent;
        r.transparentIndex = c.index;
        r.foreground = 0x102030;
        r.background = 0x405060;
        r.dpiX = 300;
        ASSERT_TRUE(doc.NewDocument(std::move(r)));
        img::CDibImage& image = doc.Image();
        EXPECT_EQ(image.GetWidth(), 5);
        EXPECT_EQ(image.GetBitsPerPixel(), 24);
        uint32_t colour = 0;
        ASSERT_TRUE(image.GetPixelColor(1, 1, colour));
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(image.HasMask() ? int(image.GetMaskValue(1, 1)) : -1, c.mask);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(doc.History().CanUndo());
        EXPECT_TRUE(doc.Path().empty());
        EXPECT_EQ(doc.FileType(), 202);
        EXPECT_EQ(doc.DocValues()->xDpi, 300);
    }

    // A picture handed over: a palette picture becomes 24-bit with its colours; a transparent one
    // stays visible.
    ImageDocumentModel doc;
    photo::NewPictureRequest handed;
    handed.kind = photo::kNewPictureHandedOver;
    handed.dib = MakeTestDib(8, 6, 3);
    handed.transparent = true;
    handed.fileSize = 1234;
    img::CDibImage source;
    ASSERT_TRUE(source.Attach(img::CopyGlobalBlock(handed.dib)));
    ASSERT_TRUE(doc.NewDocument(std::move(handed)));
    EXPECT_EQ(doc.Image().GetBitsPerPixel(), 24);
    EXPECT_EQ(ImageRgb(doc.Image()), ImageRgb(source));
    ASSERT_TRUE(doc.Image().HasMask());
    EXPECT_EQ(doc.Image().GetMaskValue(2, 2), 255);
    EXPECT_EQ(doc.FileSize(), 1234u);
    EXPECT_TRUE(doc.IsModified());

    // Nothing to take, or a size the limits refuse: the document stays as it was.
    photo::NewPictureRequest none;
    none.kind = photo::kNewPictureHandedOver;
    EXPECT_FALSE(doc.NewDocument(std::move(none)));
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{-1, -1}, std::pair{32768, 32768}}) {
        photo::NewPictureRequest bad;
        bad.width = w;
        bad.height = h;
        EXPECT_FALSE(doc.NewDocument(std::move(bad))) << w << "x" << h;
    }
    EXPECT_EQ(doc.Image().GetWidth(), 6);
    EXPECT_EQ(doc.FileSize(), 1234u);
}

TEST(ImageDocumentScreen, ADrawingOpensNoLargerThanTheScreen) {
    // A placeable metafile whose box is 32767 units square at one unit an inch (3 million pixels
    // a side at 96 dots an inch) around one rectangle: the picture is the screen's height square.
    ScratchDir dir;
    WriteFile(dir / "box.wmf", PlaceableMetafile(32767, 1, {{0x041B, 100, 100, 0, 0}}));
    ImageDocumentModel doc;
    doc.screenWidth = 800, doc.screenHeight = 600;
    ASSERT_TRUE(doc.Open(dir / "box.wmf", img::kTypeWmf));
    EXPECT_EQ(doc.Image().GetWidth(), 600);
    EXPECT_EQ(doc.Image().GetHeight(), 600);
}

// The dark pixels of one row of screen pixels: their count and the first one's column.
std::pair<int, int> DarkRun(const photo::ScreenPixels& px, int row) {
    int count = 0, first = -1;
    for (int x = 0; x < px.width; ++x) {
        const uint8_t* p = px.rgb.get() + (size_t(row) * px.width + x) * 3;
        if (p[0] < 128 && p[1] < 128 && p[2] < 128) count += 1, first = first < 0 ? x : first;
    }
    return {count, first};
}

TEST(ImageDocumentScreen, AZoomedDrawingIsDrawnAgainWithThinLinesThin) {
    // One vertical line in the middle of a box of an inch (96 x 96 pixels when opened).
    ScratchDir dir;
    WriteFile(dir / "line.wmf", PlaceableMetafile(1000, 1000, {{0x0214, 0, 500}, {0x0213, 1000, 500}}));
    ImageDocumentModel doc;
    doc.screenWidth = 800, doc.screenHeight = 600;
    ASSERT_TRUE(doc.Open(dir / "line.wmf", img::kTypeWmf));
    ASSERT_EQ(doc.Image().GetWidth(), 96);
    const std::shared_ptr<const img::DrawingFile> drawing = doc.Drawing();
    ASSERT_TRUE(drawing);
    // At 400 % the opened pixels would show the line 4 pixels wide; drawn again it stays one or
    // two, in the middle of the whole (192) whichever part of it is drawn.
    struct Part {
        int x, y, w, h;
    };
    for (const Part& part : {Part{0, 0, 384, 384}, Part{150, 200, 84, 30}, Part{191, 0, 3, 1}}) {
        photo::ScreenPixels px;
        ASSERT_TRUE(photo::DrawDrawingPart(*drawing, 384, 384, part.x, part.y, part.w, part.h, px));
        ASSERT_EQ(px.width, part.w);
        const auto [count, first] = DarkRun(px, part.h / 2);
        EXPECT_GE(count, 1) << part.x;
        EXPECT_LE(count, 2) << part.x;
        EXPECT_NEAR(part.x + first, 192, 2) << part.x;
    }
    // Parts the whole does not hold, or past the picture limits, are refused.
    photo::ScreenPixels none;
    EXPECT_FALSE(photo::DrawDrawingPart(*drawing, 384, 384, 300, 0, 100, 10, none));
    EXPECT_FALSE(photo::DrawDrawingPart(*drawing, 384, 384, 0, 0, 0, 10, none));
    EXPECT_FALSE(photo::DrawDrawingPart(*drawing, 1 << 21, 1 << 21, 0, 0, 10, 10, none));
    EXPECT_FALSE(none.rgb);

    // The first change of the picture ends the redrawing: the view shows the picture as edited.
    ASSERT_TRUE(doc.FlipHorizontal());
    EXPECT_FALSE(doc.Drawing());
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_FALSE(doc.Drawing());
    ASSERT_TRUE(doc.Reload());
    EXPECT_TRUE(doc.Drawing());
    // A picture of another kind has no drawing behind it.
    photo::NewPictureRequest blank;
    blank.width = blank.height = 4;
    ASSERT_TRUE(doc.NewDocument(std::move(blank)));
    EXPECT_FALSE(doc.Drawing());
}

// An enhanced metafile whose frame claims `frame` hundredths of a millimetre square, with one
// line across it.
std::string EnhancedMetafile(int32_t frame) {
    std::string emf;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) emf += char((v >> (8 * i)) & 0xFF);
    };
    const uint32_t total = 88 + 16 + 16 + 20;
    u32(1), u32(88), u32(0), u32(0), u32(1000), u32(1000), u32(0), u32(0), u32(frame), u32(frame);  // header
    u32(0x464D4520), u32(0x10000), u32(total), u32(4), u32(1), u32(0), u32(0), u32(0);
    u32(1024), u32(768), u32(320), u32(240);
    u32(27), u32(16), u32(0), u32(0);            // move to
    u32(54), u32(16), u32(1000), u32(1000);      // line to
    u32(14), u32(20), u32(0), u32(16), u32(20);  // end
    return emf;
}

TEST(ImageDocumentScreen, AHostileDrawingZoomedFarInStaysBounded) {
    // A few bytes that claim a million pixels a side or more, opened on an 800 x 600 screen (600 x
    // 600), then drawn as a window of the screen's size shows them at 1600 % and at the largest zoom.
    ScratchDir dir;
    WriteFile(dir / "huge.wmf", PlaceableMetafile(32767, 1, {{0x0214, 0, 0}, {0x0213, 32767, 32767}}));
    WriteFile(dir / "huge.emf", EnhancedMetafile(26000000));
    for (const auto& [name, type] : {std::pair{"huge.wmf", img::kTypeWmf}, std::pair{"huge.emf", img::kTypeEmf}}) {
        ImageDocumentModel doc;
        doc.screenWidth = 800, doc.screenHeight = 600;
        ASSERT_TRUE(doc.Open(dir / name, type)) << name;
        ASSERT_EQ(doc.Image().GetHeight(), 600) << name;
        ASSERT_TRUE(doc.Drawing()) << name;
        for (int zoom : {16, 64}) {
            const int whole = doc.Image().GetWidth() * zoom, high = 600 * zoom;
            const BoundedRun run = RunBounded(
                [&] {
                    photo::ScreenPixels px;
                    return photo::DrawDrawingPart(*doc.Drawing(), whole, high, whole / 2 - 400, high / 2 - 300, 800,
                                                  600, px);
                },
                30);
            EXPECT_TRUE(run.finished && run.ok) << name << " " << zoom;
            EXPECT_LT(run.growthKb, 256 * 1024) << name << " " << zoom;
        }
    }
}

// A placeable metafile of a box `units` square with one line of text at x, y in a font `height`
// units tall (no face: the default one).
std::string TextMetafile(int units, int unitsPerInch, int height, int x, int y, const std::string& text) {
    std::vector<int> out{0x0521, int(text.size())};
    for (size_t i = 0; i < text.size(); i += 2)
        out.push_back(uint8_t(text[i]) | (i + 1 < text.size() ? uint8_t(text[i + 1]) << 8 : 0));
    out.push_back(y), out.push_back(x);
    std::string wmf =
        PlaceableMetafile(units, unitsPerInch, {{0x02FB, height, 0, 0, 0, 400, 0, 0, 0, 0}, {0x012D, 0}, out});
    wmf[32] = 1;  // the header's count of objects: the font's place
    return wmf;
}

// Dark pixels of a window of screen pixels.
int DarkPixels(const photo::ScreenPixels& px) {
    int dark = 0;
    for (int i = 0; i < px.width * px.height; ++i) {
        const uint8_t* p = px.rgb.get() + size_t(i) * 3;
        dark += p[0] < 128 && p[1] < 128 && p[2] < 128;
    }
    return dark;
}

TEST(ImageDocumentScreen, TextZoomedFarInAndAHugeFontStayBounded) {
    ScratchDir dir;
    // A line of capitals 1000 units tall in a box of 4000 at 1000 units an inch (384 pixels a side
    // when opened, the letters 96 pixels tall), drawn as a window of an 800 x 600 screen over the
    // start of the line shows it at the Zoom menu's 1600 % and at the largest zoom.
    WriteFile(dir / "capitals.wmf", TextMetafile(4000, 1000, 1000, 100, 1500, "HIJKLMNOPQRSTUVWXYZ"));
    ImageDocumentModel doc;
    doc.screenWidth = 800, doc.screenHeight = 600;
    ASSERT_TRUE(doc.Open(dir / "capitals.wmf", img::kTypeWmf));
    ASSERT_EQ(doc.Image().GetWidth(), 384);
    ASSERT_TRUE(doc.Drawing());
    for (int zoom : {16, 64}) {
        const int whole = 384 * zoom;
        const BoundedRun run = RunBounded(
            [&] {
                photo::ScreenPixels px;
                // From the line's start, below the capitals' top: the H's left stem is there.
                return photo::DrawDrawingPart(*doc.Drawing(), whole, whole, whole * 100 / 4000,
                                              whole * 1500 / 4000 + 96 * zoom * 3 / 10, 800, 600, px) &&
                       DarkPixels(px) > 0;
            },
            30);
        EXPECT_TRUE(run.finished && run.ok) << zoom;
        EXPECT_LT(run.growthKb, 32 * 1024) << zoom;
    }

    // A font of 9,500 units in a box of 1000 at one unit an inch: the picture opens at the
    // screen's height, its letters 5700 pixels tall, the first one's stem at its right edge.
    WriteFile(dir / "font.wmf", TextMetafile(1000, 1, 9500, -100, -2500, "HIJKLMNOPQRSTUVWXYZ"));
    const BoundedRun open = RunBounded(
        [&] {
            ImageDocumentModel big;
            big.screenWidth = 800, big.screenHeight = 600;
            if (!big.Open(dir / "font.wmf", img::kTypeWmf) || big.Image().GetHeight() != 600) return false;
            std::string rgb = ImageRgb(big.Image());
            return std::count(rgb.begin(), rgb.end(), '\0') > 0;
        },
        30);
    EXPECT_TRUE(open.finished && open.ok);
    EXPECT_LT(open.growthKb, 32 * 1024);
}

// The picture window's load goes through the gate for pixels: the 48 KB PNG of 20000 x 20000 is
// refused from its header (under any name), a GIF of 50,000 frames opens as its first frame, in
// a child whose address space may grow by 512 MB.
TEST(ImageDocument, HugePicturesAreRefusedOrOpenedWithinBounds) {
    ScratchDir dir;
    WriteFile(dir / "large.png", huge::LargePng());
    WriteFile(dir / "large.pct", huge::LargePng());
    WriteFile(dir / "frames.gif", huge::ManyFrameGif());
    struct Row {
        const char* name;
        uint16_t code;
        img::DecodeResult result;
    };
    for (const Row& r : {Row{"large.png", img::kTypePng, img::DecodeResult::TooLarge},
                         Row{"large.pct", img::kTypePict, img::DecodeResult::TooLarge},
                         Row{"frames.gif", img::kTypeGif, img::DecodeResult::Ok}}) {
        SCOPED_TRACE(r.name);
        const BoundedRun run = RunBounded(
            [&] {
                ImageDocumentModel doc;
                const bool opened = doc.OpenForView(dir / r.name, r.code, 800, 600);
                return opened == (r.result == img::DecodeResult::Ok) && doc.LastLoadResult() == r.result;
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.seconds, 3);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

}  // namespace
