// Repainting only what changed: the changed-rectangle list, the arithmetic from a picture
// rectangle to the screen, the partial re-averaging of a picture shown below 100 %, and live
// adjustments on a reduced copy that are kept by rendering them again on the full picture.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "AdjustTestSupport.h"
#include "photo/ColorAdjustments.h"
#include "photo/DirtyRects.h"
#include "photo/ImageDocumentModel.h"
#include "photo/Levels.h"
#include "photo/LivePreview.h"
#include "photo/ReducedPreview.h"
#include "photo/ScreenPicture.h"

namespace {

using img::Rect;
using orv::test::Bgr;
using orv::test::PictureBytes;
using photo::CRectList;

TEST(CRectList, AddRectWidensTheNewestOrAddsInFront) {
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> expected;  // newest first
    };
    const Case cases[] = {
        {"one", {{1, 1, 4, 4}}, {{1, 1, 4, 4}}},
        {"overlap with the newest widens it", {{0, 0, 4, 4}, {2, 2, 6, 5}}, {{0, 0, 6, 5}}},
        {"touching edges stay apart", {{0, 0, 4, 4}, {4, 0, 8, 4}}, {{4, 0, 8, 4}, {0, 0, 4, 4}}},
        {"only the newest is looked at",
         {{0, 0, 4, 4}, {10, 10, 12, 12}, {1, 1, 2, 2}},
         {{1, 1, 2, 2}, {10, 10, 12, 12}, {0, 0, 4, 4}}},
        {"empty rectangles are ignored", {{3, 3, 3, 9}, {5, 5, 4, 6}, {0, 0, 1, 1}}, {{0, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRectList list;
        for (const Rect& r : c.added) list.AddRect(r);
        EXPECT_EQ(list.Rects(), c.expected);
    }
}

TEST(CRectList, MergeOverlappingJoinsChainsUntilNoneOverlaps) {
    CRectList list;
    // A and B are apart; C, added last, meets both, and the union of A and C then meets D.
    list.AddRect({0, 0, 4, 4});      // A
    list.AddRect({20, 0, 24, 4});    // D: meets only the union of A, C and B
    list.AddRect({10, 0, 14, 4});    // B
    list.AddRect({50, 50, 60, 60});  // E: alone
    list.AddRect({3, 1, 21, 2});     // C
    list.MergeOverlapping();
    std::vector<Rect> rects = list.Rects();
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });
    EXPECT_EQ(rects, (std::vector<Rect>{{0, 0, 24, 4}, {50, 50, 60, 60}}));
    list.DeleteAll();
    EXPECT_TRUE(list.IsEmpty());
    list.MergeOverlapping();  // an empty list is left alone
    EXPECT_TRUE(list.IsEmpty());
}

TEST(DirtyRects, PictureRectanglesToTheScreen) {
    // Grown by 5 screen pixels' worth, clipped to the picture.
    EXPECT_EQ(photo::RepaintArea({10, 10, 20, 20}, 1.0, 100, 50), (Rect{5, 5, 25, 25}));
    EXPECT_EQ(photo::RepaintArea({10, 10, 20, 20}, 0.25, 100, 50), (Rect{0, 0, 40, 40}));
    EXPECT_EQ(photo::RepaintArea({90, 40, 100, 50}, 0.5, 100, 50), (Rect{80, 30, 100, 50}));
    EXPECT_EQ(photo::RepaintArea({10, 10, 20, 20}, 8.0, 100, 50), (Rect{10, 10, 20, 20}));  // 5 / 8 -> 0
    EXPECT_TRUE(photo::RepaintArea({200, 10, 220, 20}, 1.0, 100, 50).IsEmpty());
    EXPECT_EQ(photo::ScaleRect({3, 5, 11, 13}, 0.5), (Rect{1, 2, 5, 6}));
    EXPECT_EQ(photo::ScaleRect({3, 5, 11, 13}, 3.0), (Rect{9, 15, 33, 39}));

    // 7 pixels in 3 blocks: columns 0-1, 2-3, 4-6.
    struct Case {
        Rect picture;
        Rect blocks;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1, 1}},     {{1, 1, 2, 2}, {0, 0, 1, 1}}, {{1, 0, 3, 1}, {0, 0, 2, 1}},
        {{2, 2, 4, 4}, {1, 1, 2, 2}},     {{3, 0, 5, 7}, {1, 0, 3, 3}}, {{6, 6, 7, 7}, {2, 2, 3, 3}},
        {{-5, -5, 99, 99}, {0, 0, 3, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(photo::ReducedBlocks(c.picture, 7, 7, 3, 3), c.blocks);
    EXPECT_TRUE(photo::ReducedBlocks({7, 0, 9, 3}, 7, 7, 3, 3).IsEmpty());
}

// A picture shown averaged down: after a change of a rectangle, averaging again only the
// blocks that meet it gives what averaging the whole picture gives.
TEST(DirtyRects, ReaveragedBlocksEqualAWholeReduction) {
    img::CDibImage picture;
    std::mt19937 random(7);
    orv::test::FillColorPicture(picture, 97, 61, [&](int, int) {
        return Bgr{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    });
    const int sw = 23, sh = 17;
    photo::ScreenPixels shown;
    ASSERT_TRUE(photo::ReduceToScreen(picture, sw, sh, shown));
    const Rect changes[] = {{0, 0, 1, 1}, {40, 20, 41, 21}, {96, 60, 97, 61}, {10, 5, 60, 9}, {0, 30, 97, 33}};
    for (const Rect& r : changes) {
        SCOPED_TRACE(r.left * 1000 + r.top);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) std::memset(picture.GetPixelAddress(x, y), 255 - (x + y) % 7, 3);
        ASSERT_TRUE(
            photo::ReduceBlocksToScreen(picture, photo::ReducedBlocks(r, 97, 61, sw, sh), shown.rgb.get(), sw, sh));
        photo::ScreenPixels whole;
        ASSERT_TRUE(photo::ReduceToScreen(picture, sw, sh, whole));
        EXPECT_EQ(0, std::memcmp(whole.rgb.get(), shown.rgb.get(), size_t(sw) * sh * 3));
    }
    // A masked picture is left to the caller.
    picture.CreateMask(255);
    EXPECT_FALSE(photo::ReduceBlocksToScreen(picture, {0, 0, 1, 1}, shown.rgb.get(), sw, sh));
}

Bgr Pattern(int x, int y) { return Bgr{uint8_t(x * 5 + y), uint8_t(220 - x * 3), uint8_t(y * 7 + 9)}; }
uint8_t Alpha(int x, int y) { return uint8_t((x * 31 + y * 17) % 256); }

// One adjustment, run either straight on a document or previewed on a reduced copy and kept
// with CommitOn.
struct Adjustment {
    const char* name;
    std::function<void(photo::IPreviewDocument*, img::CDibImage*)> begin;
    std::function<void()> change;
    std::function<void()> commit;
    std::function<void(photo::IPreviewDocument*, img::CDibImage*)> commitOn;
    std::function<photo::LivePreview*()> preview;
    const char* undoText;
};

std::vector<Adjustment> Adjustments(photo::BrightnessContrast& bc, photo::ColorBalance& cb,
                                    photo::DarkroomLevels& levels) {
    return {
        {"brightness-contrast", [&](auto* d, auto* i) { bc.Begin(d, i, true); },
         [&] {
             bc.SetBrightness(40);
             bc.SetContrast(-20);
         },
         [&] { bc.Commit(); }, [&](auto* d, auto* i) { bc.CommitOn(d, i); }, [&] { return bc.Preview(); },
         "Brightness/Contrast"},
        {"colour balance", [&](auto* d, auto* i) { cb.Begin(d, i, true); },
         [&] {
             cb.SetRange(1);
             cb.SetCyanRed(50);
             cb.SetYellowBlue(-30);
         },
         [&] { cb.Commit(); }, [&](auto* d, auto* i) { cb.CommitOn(d, i); }, [&] { return cb.Preview(); },
         "Color Balance"},
        {"levels", [&](auto* d, auto* i) { levels.Init(d, i, true); }, [&] { levels.SetGammas(1.6, 0.7, 1.2); },
         [&] { levels.Commit(); }, [&](auto* d, auto* i) { levels.CommitOn(d, i); }, [&] { return levels.Preview(); },
         "Level"},
    };
}

TEST(ReducedPreview, PreviewsOnTheCopyAndKeepsOnTheFullPicture) {
    for (bool masked : {false, true}) {
        photo::BrightnessContrast bc, bcDirect;
        photo::ColorBalance cb, cbDirect;
        photo::DarkroomLevels lv, lvDirect;
        const auto viaCopy = Adjustments(bc, cb, lv);
        const auto direct = Adjustments(bcDirect, cbDirect, lvDirect);
        for (size_t k = 0; k < viaCopy.size(); ++k) {
            SCOPED_TRACE(std::string(viaCopy[k].name) + (masked ? " masked" : ""));
            photo::ImageDocumentModel doc, twin;
            orv::test::FillColorPicture(doc.Image(), 40, 30, Pattern, masked ? Alpha : nullptr);
            orv::test::FillColorPicture(twin.Image(), 40, 30, Pattern, masked ? Alpha : nullptr);
            const std::string before = PictureBytes(doc.Image());

            std::vector<Rect> redrawn;
            auto copy = photo::ReducedPreviewCopy::Make(doc, 10, 8, [&](const Rect& r) { redrawn.push_back(r); });
            ASSERT_NE(copy, nullptr);
            ASSERT_EQ(copy->Image().GetWidth(), 10);
            ASSERT_EQ(copy->Image().GetHeight(), 8);
            EXPECT_EQ(copy->Image().HasMask(), masked);
            const std::string copyBefore = PictureBytes(copy->Image());

            viaCopy[k].begin(copy.get(), &copy->Image());
            viaCopy[k].change();
            EXPECT_NE(PictureBytes(copy->Image()), copyBefore);
            ASSERT_FALSE(redrawn.empty());
            for (const Rect& r : redrawn) EXPECT_EQ(r, (Rect{0, 0, 10, 8}));
            // The document is untouched and keeps recording while the copy previews.
            EXPECT_EQ(PictureBytes(doc.Image()), before);
            EXPECT_TRUE(doc.History().Recording());

            viaCopy[k].commitOn(&doc, &doc.Image());
            EXPECT_EQ(PictureBytes(copy->Image()), copyBefore) << "the copy's preview ended";
            EXPECT_EQ(copy->OpenPreviews(), 0u);
            direct[k].begin(&twin, &twin.Image());
            direct[k].change();
            direct[k].commit();
            EXPECT_EQ(PictureBytes(doc.Image()), PictureBytes(twin.Image()));
            EXPECT_NE(PictureBytes(doc.Image()), before);
            EXPECT_EQ(doc.History().UndoEntries(), 1u);
            EXPECT_EQ(doc.History().UndoText(), viaCopy[k].undoText);
            EXPECT_TRUE(doc.History().Recording());
            ASSERT_TRUE(doc.UndoLast());
            EXPECT_EQ(PictureBytes(doc.Image()), before);
        }
    }
}

// The adjustments keep a pointer to the picture they preview: once its reduced copy or its
// document is gone, further changes and the commit touch nothing.
TEST(ReducedPreview, APictureGoingEndsItsPreviews) {
    for (bool wholeDocument : {false, true}) {
        photo::BrightnessContrast bc;
        photo::ColorBalance cb;
        photo::DarkroomLevels lv;
        for (const Adjustment& a : Adjustments(bc, cb, lv)) {
            SCOPED_TRACE(std::string(a.name) + (wholeDocument ? " document" : " copy"));
            auto doc = std::make_unique<photo::ImageDocumentModel>();
            orv::test::FillColorPicture(doc->Image(), 20, 20, Pattern);
            std::unique_ptr<photo::ReducedPreviewCopy> copy;
            if (wholeDocument) {
                a.begin(doc.get(), &doc->Image());
            } else {
                copy = photo::ReducedPreviewCopy::Make(*doc, 5, 5, nullptr);
                ASSERT_NE(copy, nullptr);
                a.begin(copy.get(), &copy->Image());
            }
            a.change();
            ASSERT_NE(a.preview(), nullptr);
            if (wholeDocument)
                doc.reset();
            else
                copy.reset();
            EXPECT_FALSE(a.preview()->IsOpen());
            // New values render nowhere.
            bc.SetBrightness(-15);
            cb.SetCyanRed(-15);
            lv.SetGammas(2, 2, 2);
            a.commit();
            if (doc) {
                EXPECT_EQ(doc->History().UndoEntries(), 0u);
                EXPECT_TRUE(doc->History().Recording());
            }
        }
    }
    // No copy of a document without a picture, or of no size.
    photo::ImageDocumentModel empty, doc;
    orv::test::FillColorPicture(doc.Image(), 4, 4, Pattern);
    EXPECT_EQ(photo::ReducedPreviewCopy::Make(empty, 5, 5, nullptr), nullptr);
    EXPECT_EQ(photo::ReducedPreviewCopy::Make(doc, 0, 5, nullptr), nullptr);
}

}  // namespace
