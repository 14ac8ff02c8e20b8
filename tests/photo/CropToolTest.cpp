// The crop tool and the tool table: the rectangle's geometry, the tool driven by pointer and key
// events through a view of our own, and crops compared with ImageMagick's at every depth.
#include <gtest/gtest.h>

#include <random>

#include "../imaging/ImagingTestSupport.h"
#include "imaging/PackedDib.h"
#include "imaging/LoadDispatch.h"
#include "photo/CropTool.h"
#include "photo/EditorTools.h"
#include "photo/ImageDocumentModel.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace photo;

// The height follows from the width: a 4x6 landscape 120 wide gets 120 * 4 / 6 = 80, and a
// portrait 80 wide gets 80 * 6 / 4 = 120. The aspect argument counts for the same-aspect type,
// while the 4x6 rows give 80 with both 1.5 and 1.0. As the float nearest 4/3 lies slightly above
// it, 120 divided by it falls just short of 90 and is cut to 89.
TEST(CropAspect, HeightsFollowTheTypeAndStayInThePicture) {
    struct Case {
        // In the row that shrinks at the bottom, 120 wide would need 80 rows, but 50 are left
        // below y1 = 50. These allow a width of 75, and the expected corner is 76. At the top, 20
        // rows allow 30, and the corner lands at 69, again one further from the start than the
        // exact 70.
        const char* name;
        int type, x1, y1, x2, y2;
        float aspect;
        int w, h;  // the picture
        int wantX2, wantY2;
    } const cases[] = {
        {"4x6 landscape", kCrop4x6, 0, 0, 120, 10, 1.5f, 1000, 1000, 120, 80},
        {"4x6 portrait", kCrop4x6, 0, 0, 80, 100, 1.5f, 1000, 1000, 80, 120},
        {"3.5x5 landscape", kCrop35x5, 10, 10, 110, 20, 1.0f, 1000, 1000, 110, 80},
        {"8x10 portrait", kCrop8x10, 0, 0, 80, 200, 1.0f, 1000, 1000, 80, 100},
        {"same aspect 300x200", kCropSameAspect, 0, 0, 150, 5, 1.5f, 300, 200, 150, 100},
        {"same aspect 400x300 truncates", kCropSameAspect, 0, 0, 120, 5, 400.0f / 300.0f, 400, 300, 120, 89},
        {"free type leaves it", kCropFree, 5, 6, 50, 7, 1.0f, 100, 100, 50, 7},
        {"unknown type leaves it", 9, 5, 6, 50, 7, 1.0f, 100, 100, 50, 7},
        // An up-left drag is landscape by its magnitudes and keeps going up.
        {"up-left landscape", kCrop4x6, 200, 200, 80, 190, 1.0f, 1000, 1000, 80, 120},
        {"up-left portrait", kCrop4x6, 200, 200, 180, 100, 1.0f, 1000, 1000, 180, 170},
        // Too tall for the picture: the width shrinks to keep the ratio.
        {"shrinks at the bottom", kCrop4x6, 0, 50, 120, 60, 1.0f, 200, 100, 76, 100},
        {"shrinks at the top", kCrop4x6, 100, 20, 10, 15, 1.0f, 200, 100, 69, 0},
        {"same aspect shrinks", kCropSameAspect, 0, 250, 400, 260, 400.0f / 300.0f, 400, 300, 68, 300},
    };
    for (const Case& c : cases) {
        // The corner is passed by reference and changed in place, so the constant row is copied
        // first.
        int x2 = c.x2, y2 = c.y2;
        ApplyCropAspect(c.type, c.x1, c.y1, x2, y2, c.aspect, c.w, c.h);
        EXPECT_EQ(x2, c.wantX2) << c.name;
        EXPECT_EQ(y2, c.wantY2) << c.name;
        EXPECT_GE(y2, 0) << c.name;
        EXPECT_LE(y2, c.h) << c.name;
    }
}

// A view showing the picture twice its size with a margin of 10: client = 10 + 2 x picture.
class FakeView : public ToolView {
public:
    explicit FakeView(ImageDocumentModel& d) : doc(d) {}
    ImageDocumentModel* ToolDocument() override { return &doc; }
    // The clamp includes the width and height themselves, because a rectangle's right and bottom
    // are exclusive: x = 300 is a valid edge of a 300 wide picture. A point far outside lands on
    // the nearest edge.
    void ClientToImageInPicture(int cx, int cy, int& x, int& y) override {
        x = std::clamp((cx - 10) / 2, 0, doc.CurrentPage().GetWidth());
        y = std::clamp((cy - 10) / 2, 0, doc.CurrentPage().GetHeight());
    }
    // Does not clamp, and gives the first of the two client pixels that show a picture pixel.
    void ImageToClientInPicture(int x, int y, int& cx, int& cy) override {
        cx = 10 + 2 * x;
        cy = 10 + 2 * y;
    }
    // Capture, repaint requests and leaving are just recorded, for the tests to check.
    void SetToolCapture(bool on) override { captured = on; }
    void RefreshToolArea(const img::Rect&) override { ++refreshes; }
    void LeaveToolMode() override { ++left; }
    ImageDocumentModel& doc;
    bool captured = false;
    int refreshes = 0, left = 0;
};

// Names a client point by its picture point. The way back is exact, as (10 + 2 * ix - 10) / 2 is
// ix again.
ToolEvent At(int ix, int iy) { return ToolEvent{10 + 2 * ix, 10 + 2 * iy}; }

// Drives the tool as a window would, through the routines in its record, with the view above and
// hooks that store what the tool reports. The tests read the resulting rectangle from the tool's
// own data.
class CropToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        img::PackedDib dib = orv::test::MakeTestDib(24, 300, 200, 3);
        orv::test::WriteBmpForTest(dir / "p.bmp", dib);
        ASSERT_TRUE(doc.Open(dir / "p.bmp", img::kTypeBmp));
        CropToolHooks hooks;
        // The hook reads the member whenever it is called, so a test can change the crop type
        // while the tool is active.
        hooks.cropType = [this] { return cropType; };
        hooks.dialogTool = [this](bool holds) { dialogHolds = holds; };
        hooks.hideDialog = [this] { ++hides; };
        hooks.message = [this](const std::string& text) { messages.push_back(text); };
        RegisterCropTool(holder, hooks);
    }
    ToolRecord& Begin() {
        ToolRecord* tool = holder.CreateActiveTool(kToolCrop);
        EXPECT_NE(tool, nullptr);
        holder.InitActiveTool(kToolCrop, &doc.CurrentPage());
        // The display is set by hand here, so the tool belongs to the view before the first press.
        tool->display = &view;
        return *tool;
    }
    // A whole gesture with a single motion, released at the point the motion reached. Handle
    // positions passed as arguments are read before the press, so they are those of the old
    // rectangle.
    void Drag(ToolRecord& tool, ToolEvent from, ToolEvent to) {
        tool.buttonPress(tool, from, &view);
        tool.motion(tool, to, &view);
        tool.buttonRelease(tool, to, &view);
    }
    orv::test::ScratchDir dir;
    orv::test::RecordingNotifierScope notes;
    ImageDocumentModel doc;
    FakeView view{doc};
    ActiveToolHolder holder;
    int cropType = kCropFree;
    bool dialogHolds = false;
    int hides = 0;
    std::vector<std::string> messages;
};

TEST_F(CropToolTest, DragsMovesResizesAndKeys) {
    ToolRecord& tool = Begin();
    EXPECT_EQ(tool.drawable, nullptr);  // the crop row has no initialise routine
    // Drags from the bottom right to the top left, so the rectangle checked below also shows that
    // the corners are put in order.
    tool.buttonPress(tool, At(100, 80), &view);
    const int shown = view.refreshes;
    tool.motion(tool, At(40, 20), &view);
    EXPECT_GT(view.refreshes, shown);  // the moved outline is painted again
    // A paint's pause and resume with nothing changed asks for no further paint.
    const int painted = view.refreshes;
    holder.ControlActiveTool(kToolPause, &view);
    holder.ControlActiveTool(kToolResume, &view);
    // A resume that asked for a repaint would cause another pause and resume, and the view would
    // go on painting.
    EXPECT_EQ(view.refreshes, painted);
    tool.buttonRelease(tool, At(40, 20), &view);
    CropToolData* d = ActiveCropData(holder);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), (img::Rect{40, 20, 100, 80}));
    EXPECT_EQ(tool.state, kToolActive);
    EXPECT_TRUE(dialogHolds);
    // The release must give the capture back, or the view would keep all later pointer events.
    EXPECT_FALSE(view.captured);
    EXPECT_TRUE(d->outline.Drawn());
    EXPECT_EQ(d->handleWidth, 10);

    // Top-right handle moves (by 5, 5); the rectangle stops at the picture's edges.
    Drag(tool, ToolEvent{d->screenX2 - 2, d->screenY1 + 2}, ToolEvent{d->screenX2 - 2 + 10, d->screenY1 + 2 + 10});
    EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), (img::Rect{45, 25, 105, 85}));
    Drag(tool, ToolEvent{d->screenX2 - 2, d->screenY1 + 2}, At(1000, 1000));
    // The move is cut so that the size stays 60 by 60: the right and bottom edges stop at 300 and
    // 200, and the others follow at 240 and 140.
    EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), (img::Rect{240, 140, 300, 200}));
    // The bottom-right handle resizes (from picture point (299, 199) to (270, 170)).
    Drag(tool, ToolEvent{d->screenX2 - 2, d->screenY2 - 2}, At(270, 170));
    // The pointer went from 299 to 270, which is -29, so the right edge goes from 300 to 271 and
    // the bottom from 200 to 171. The edge moves by the difference and does not jump to the
    // pointer.
    EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), (img::Rect{240, 140, 271, 171}));
    // The top-left handle resizes from its corner.
    Drag(tool, ToolEvent{d->screenX1 + 1, d->screenY1 + 1}, ToolEvent{d->screenX1 + 1 - 20, d->screenY1 + 1 - 20});
    // 20 client pixels up and left are 10 picture pixels, and the opposite corner stays at (271,
    // 171).
    EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), (img::Rect{230, 130, 271, 171}));
    // A new rectangle past the right edge stops there.
    Drag(tool, At(250, 10), ToolEvent{5000, 10 + 2 * 60});
    EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), (img::Rect{250, 10, 300, 60}));

    // The rows build on each other, each starting from the rectangle the one before left. A plain
    // arrow moves the rectangle by 1 and with Shift by up to 25, stopping at the picture's edge.
    // Ctrl moves the right or bottom edge instead and so resizes: 300 becomes 299, then 274 with
    // Shift.
    struct Key {
        ToolKey key;
        int state;
        img::Rect want;
    } const keys[] = {
        {ToolKey::Left, 0, {249, 10, 299, 60}},
        {ToolKey::Right, kToolShift, {250, 10, 300, 60}},  // 25 asked, 1 left to the edge
        {ToolKey::Up, kToolShift, {250, 0, 300, 50}},
        {ToolKey::Down, kToolShift, {250, 25, 300, 75}},
        {ToolKey::Left, kToolCtrl, {250, 25, 299, 75}},
        {ToolKey::Left, kToolCtrl | kToolShift, {250, 25, 274, 75}},
        {ToolKey::Down, kToolCtrl, {250, 25, 274, 76}},
    };
    for (const Key& k : keys) {
        tool.arrowKey(tool, ToolKeyEvent{k.state, k.key}, &view);
        EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), k.want) << int(k.key) << " " << k.state;
    }

    // The 4 x 6 type applied to the rectangle now.
    cropType = kCrop4x6;
    // A new type does not alter an existing rectangle until this call. The rectangle is 24 wide
    // and 51 tall, so it counts as portrait and its bottom becomes 25 + 36 = 61.
    CropToolReapplyAspect(holder);
    EXPECT_EQ((img::Rect{d->x1, d->y1, d->x2, d->y2}), (img::Rect{250, 25, 274, 61}));  // portrait 24 -> 36
}

TEST_F(CropToolTest, ClickInsideCropsOnceAndUndoBringsThePictureBack) {
    // A copy of the bytes is needed, because the crop replaces the document's own DIB.
    const img::PackedDib before = img::DuplicateDibHandle(doc.CurrentPage().dib);
    ToolRecord& tool = Begin();
    Drag(tool, At(30, 40), At(130, 90));
    // Zero height: the Crop button refuses with a message and keeps the tool.
    CropToolData* d = ActiveCropData(holder);
    const img::Rect kept{d->x1, d->y1, d->x2, d->y2};
    // Forces the empty rectangle directly in the tool's data. The bottom edge is put back
    // afterwards, so the same tool can go on to the real crop.
    d->y2 = d->y1;
    EXPECT_FALSE(CropToolCommit(holder));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No zero width or height");
    // A refused crop leaves the tool active, so the user can correct the rectangle.
    EXPECT_EQ(tool.state, kToolActive);
    d->y2 = kept.bottom;

    // A press inside the rectangle and its release crop and halt.
    tool.buttonPress(tool, At(60, 60), &view);
    tool.buttonRelease(tool, At(60, 60), &view);
    // The rectangle from (30, 40) to (130, 90) leaves 100 by 50 pixels.
    EXPECT_EQ(doc.CurrentPage().GetWidth(), 100);
    EXPECT_EQ(doc.CurrentPage().GetHeight(), 50);
    EXPECT_EQ(tool.state, kToolInactive);
    // The finished tool lets go of its view, returns the dialog, hides it and leaves the tool mode
    // exactly once.
    EXPECT_EQ(tool.display, nullptr);
    EXPECT_FALSE(dialogHolds);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(view.left, 1);
    EXPECT_EQ(doc.History().UndoText(), "Resize");
    EXPECT_EQ(doc.History().Steps(), 1);
    ASSERT_TRUE(doc.UndoLast());
    // The sizes are asserted first, since the comparison below would otherwise read past a smaller
    // block.
    ASSERT_EQ(doc.CurrentPage().dib.Size(), before.Size());
    EXPECT_EQ(0, std::memcmp(doc.CurrentPage().dib.Data(), before.Data(), before.Size()));
    ASSERT_TRUE(doc.RedoLast());
    EXPECT_EQ(doc.CurrentPage().GetWidth(), 100);
}

TEST_F(CropToolTest, PausesNestAndOnlyTheDisplayCounts) {
    int calls = 0;
    // A stand-alone tool row with counting routines shows what the holder itself does, apart from
    // the crop tool. The lambdas refer to local counters, which outlive the calls made in this
    // test.
    ToolClassEntry levels;
    levels.newTool = [&] {
        auto t = NewToolRecord(kToolLevels);
        t->control = [&](ToolRecord&, int, ToolView*) { ++calls; };
        return t;
    };
    int freed = 0;
    levels.freeTool = [&](ToolRecord&) { ++freed; };
    img::CDibImage* initialised = nullptr;
    // Because this row has an initialise routine, the holder also records the picture as the
    // tool's drawable. The crop row has none, and there it stays null.
    levels.initTool = [&](img::CDibImage* image) { initialised = image; };
    holder.SetEntry(kToolLevels, levels);

    ToolRecord* tool = holder.CreateActiveTool(kToolLevels);
    ASSERT_NE(tool, nullptr);
    holder.InitActiveTool(kToolLevels, &doc.CurrentPage());
    EXPECT_EQ(initialised, &doc.CurrentPage());
    EXPECT_EQ(tool->drawable, &doc.CurrentPage());
    FakeView other(doc);
    tool->buttonPress(*tool, ToolEvent{}, &view);  // the default press takes the view
    EXPECT_EQ(tool->display, &view);

    // Inactive: pauses only count.
    holder.ControlActiveTool(kToolPause, &view);
    holder.ControlActiveTool(kToolResume, &view);
    // While the tool is inactive its control routine is not called, and the pause and the resume
    // bring the count back to 0.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tool->pausedCount, 0);
    // Set by hand, since the default press has only taken the view.
    tool->state = kToolActive;
    holder.ControlActiveTool(kToolPause, &view);
    holder.ControlActiveTool(kToolPause, &view);
    holder.ControlActiveTool(kToolPause, &other);  // not its display: not even counted
    // The two pauses from the tool's own view count. The one from the other view must not, or the
    // tool would need a resume that its view never sends.
    EXPECT_EQ(tool->pausedCount, 2);
    EXPECT_EQ(tool->state, kToolPaused);
    holder.ControlActiveTool(kToolResume, &view);
    // The control routine ran at the first of the nested pauses. The second pause and this first
    // resume, which takes the count from 2 to 1, call nothing.
    EXPECT_EQ(calls, 1);
    holder.ControlActiveTool(kToolResume, &view);
    // The resume that brings the count to 0 calls the routine again and makes the tool active.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(tool->state, kToolActive);

    // A new tool frees the old one first.
    EXPECT_NE(holder.CreateActiveTool(kToolCrop), nullptr);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(holder.Active()->type, kToolCrop);
    // Even though no new tool can be made, the crop tool is gone afterwards, so the holder ends up
    // empty.
    EXPECT_EQ(holder.CreateActiveTool(kToolColorBalance), nullptr);  // a row without routines
    EXPECT_EQ(holder.Active(), nullptr);
    EXPECT_EQ(holder.Options(kToolCrop).name, "Crop & Resize");
}

TEST_F(CropToolTest, CanvasSizesOutsideTheLimitsChangeNothing) {
    img::CDibImage& image = doc.CurrentPage();
    // Zero, negative and too large sizes must be refused before anything is changed or recorded.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{32768, 32768}}) {
        EXPECT_FALSE(doc.ResizeCanvas(w, h, 0, 0, 0, false)) << w << "x" << h;
        EXPECT_EQ(image.GetWidth(), 300);
    }
    // Left and right are both 10, so the rectangle has no width.
    EXPECT_FALSE(doc.Crop(img::Rect{10, 10, 10, 50}));
    EXPECT_EQ(doc.History().Steps(), 0);
    // A larger canvas: the old picture at (2, 3), the rest in the fill colour.
    ASSERT_TRUE(doc.ResizeCanvas(303, 205, 2, 3, 0x00336699, false));
    uint32_t c = 0;
    ASSERT_TRUE(image.GetPixelColor(0, 0, c));
    EXPECT_EQ(c, 0x00336699u);
    ASSERT_TRUE(image.GetPixelColor(302, 204, c));
    EXPECT_EQ(c, 0x00336699u);
    // With a mask the uncovered part is black and hidden, the picture shown.
    ASSERT_TRUE(doc.ResizeCanvas(310, 210, 0, 0, 0x00FFFFFF, true));
    EXPECT_EQ(image.GetMaskValue(309, 209), 0);
    EXPECT_EQ(image.GetMaskValue(5, 5), 255);
    ASSERT_TRUE(image.GetPixelColor(309, 209, c));
    EXPECT_EQ(c, 0u);
}

// Crops at every depth, masked or not, against ImageMagick's crop of the same file.
class CropAgainstMagick : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    }
    orv::test::ScratchDir dir;
    orv::test::RecordingNotifierScope notes;
};

TEST_P(CropAgainstMagick, PixelsMaskAndColourTableMatchAndUndoRestoresBytes) {
    // The parameters are the bit depth and whether the picture carries a mask.
    const auto [bits, masked] = GetParam();
    const int w = 37, h = 23;
    orv::test::WriteBmpForTest(dir / "in.bmp", orv::test::MakeTestDib(bits, w, h, 7));
    ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(dir / "in.bmp", img::kTypeBmp));
    img::CDibImage& image = doc.CurrentPage();
    // The reader must keep the depth, or the low-depth cases would silently test the wrong crop
    // path.
    ASSERT_EQ(image.GetBitsPerPixel(), bits);
    std::string maskBytes;
    if (masked) {
        image.CreateMask(255);
        std::mt19937 rng(5);
        // The mask has one byte per pixel and no row padding, so it is filled as a single run of
        // 37 * 23 bytes.
        for (int i = 0; i < w * h; ++i) image.mask[size_t(i)] = uint8_t(rng());
        maskBytes.assign(reinterpret_cast<const char*>(image.mask.get()), size_t(w * h));
        // The PGM header repeats the picture's size as text, so it has to change together with w
        // and h.
        orv::test::WriteFile(dir / "mask.pgm", "P5\n37 23\n255\n" + maskBytes);
    }
    const img::PackedDib before = img::DuplicateDibHandle(image.dib);
    const uint8_t* header = before.Data();
    // The colour table follows the header directly. It is copied out now, as the crop replaces the
    // block.
    const std::string table(reinterpret_cast<const char*>(header) + img::GetDibHeaderSize(header),
                            img::GetDibColorTableSize(header));

    const img::Rect r{5, 3, 5 + 19, 3 + 11};  // odd sizes and offsets: no byte alignment at 1 and 4 bits
    ASSERT_TRUE(doc.Crop(r));
    // The same rectangle in ImageMagick's form, width x height + left + top, which must be kept in
    // step with the one above.
    const std::string geometry = "19x11+5+3";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", (dir / "in.bmp").string(), "-crop", geometry, "+repage", "-depth",
                                "8", (dir / "out.ppm").string()}));
    EXPECT_EQ(orv::test::ImageRgb(image), orv::test::DecodeRgb(dir / "out.ppm"));
    const uint8_t* cropped = image.dib.Data();
    // A crop must leave the palette alone. Comparing colours would not show a table that was
    // reordered along with its indices.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cropped) + img::GetDibHeaderSize(cropped),
                          img::GetDibColorTableSize(cropped)),
              table);
    if (masked) {
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", (dir / "mask.pgm").string(), "-crop", geometry, "+repage",
                                    (dir / "mask-out.pgm").string()}));
        const std::string want = orv::test::ReadFile(dir / "mask-out.pgm");
        ASSERT_TRUE(image.HasMask());
        // The pixel bytes are the last 19 * 11 = 209 of the file, so counting from the end avoids
        // parsing the header.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.mask.get()), 19 * 11),
                  want.substr(want.size() - 19 * 11));
    } else {
        EXPECT_FALSE(image.HasMask());
    }
    ASSERT_TRUE(doc.UndoLast());
    ASSERT_EQ(image.dib.Size(), before.Size());
    EXPECT_EQ(0, std::memcmp(image.dib.Data(), before.Data(), before.Size()));
    // The undo has to bring back the full-size mask together with the pixels.
    if (masked) EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.mask.get()), size_t(w * h)), maskBytes);
}

// Four depths, with and without a mask, give eight runs.
INSTANTIATE_TEST_SUITE_P(Depths, CropAgainstMagick,
                         ::testing::Combine(::testing::Values(1, 4, 8, 24), ::testing::Bool()));

}  // namespace
