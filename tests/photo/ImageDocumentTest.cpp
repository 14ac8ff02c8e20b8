// The picture document on real files made by ImageMagick: open, commands with undo and redo,
// saving (atomic, never another format over the original), reloading, bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../imaging/ImagingTestSupport.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "photo/ImageDocumentModel.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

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
        EXPECT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "6x4", "xc:white", "-fill", "red", "-draw", "point 0,0",
                                    "-fill", "blue", "-draw", "point 5,3", out}));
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

TEST_F(ImageDocumentTest, CommandsUndoRedoAndModified) {
    struct Case { const char* name; uint16_t code; } cases[] = {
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

TEST_F(ImageDocumentTest, TypeWithoutWriterIsNeverOverwritten) {
    auto path = Make("d.tif");
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(path, img::kTypeTiff));
    const std::string before = ReadFile(path);
    doc.FlipVertical();
    EXPECT_EQ(doc.Save(), SaveOutcome::NeedsSaveAs);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Listing(), std::vector<std::string>{"d.tif"});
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
    struct Case { const char* chosen; int filter; const char* written; const char* magic; } cases[] = {
        {"h", 8, "h.png", "\x89PNG"},          // PNG filter, extension added
        {"i", 4, "i.jpg", "\xFF\xD8\xFF"},     // JPG filter
        {"j.rle", 3, "j.rle", "BM"},           // RLE filter writes a bitmap
        {"k.png", 10, "k.png", "\x89PNG"},     // None: the name's extension picks PNG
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
    EXPECT_EQ(doc.Path(), path);  // a copy: the document still names the opened file
    EXPECT_FALSE(doc.IsModified());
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
    huge[16] = 0; huge[17] = 0; huge[18] = 0x75; huge[19] = 0x30;  // width 30000
    huge[20] = 0; huge[21] = 0; huge[22] = 0x75; huge[23] = 0x30;  // height 30000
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

}  // namespace
