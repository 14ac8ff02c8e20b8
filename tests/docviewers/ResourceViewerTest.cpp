// The resource viewer without a display: its tree model, the pictures it draws (compared pixel
// for pixel with what wrestool extracts and ImageMagick or icotool decode), the dialog templates
// it reads (a named-row table from the test's own resource script) and the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "docviewers/resources/DialogTemplate.h"
#include "docviewers/resources/ResourcePicture.h"
#include "docviewers/resources/ResourceTreeModel.h"
#include "docviewers/resources/ResviewerDoc.h"
#include "imaging/DepthConvert.h"
#include "platform/pe/PEResourceFile.h"
#include "tests/platform/ResViewFixtures.h"
#include "tests/support/BoundedRun.h"

using namespace orv::docviewers;
using orv::test::CaptureOut;
using plat::pe::PEResourceFile;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<std::string> Texts(const ResourceTreeNode& n) {
    std::vector<std::string> out;
    for (const ResourceTreeNode& c : n.children) out.push_back(c.placeholder ? "<placeholder>" : c.text);
    return out;
}

class ResourceViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!orv::test::HaveResViewTools()) return;
        dir_ = new orv::test::ScratchDir;
        dll_ = orv::test::MakeResViewDll(dir_->Path(), false);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) ORV_SKIP_MISSING() << "mingw-w64 binutils, icoutils or ImageMagick missing";
    }
    // What wrestool extracts of a resource, as it is stored.
    static std::string Raw(const std::string& type, const std::string& name) {
        return CaptureOut({"/usr/bin/wrestool", "-x", "--raw", "-t", type, "-n", name, dll_.string()});
    }
    static ResourcePicture Picture(uint16_t type, ResourceSelection s) {
        PEResourceFile file(dll_);
        ResourcePicture p;
        s.type = type;
        EXPECT_EQ(LoadSelectedPicture(file, s, p), PictureResult::Ok);
        return p;
    }
    // A PNG's pixels as ImageMagick reads them: RGBA, rows from the top.
    static std::string RgbaOf(const std::filesystem::path& png) {
        return CaptureOut({"/usr/bin/convert", png.string(), "-depth", "8", "rgba:-"});
    }
    // The PNGs icotool extracts from a group that wrestool rebuilds as an ICO or CUR file, in the
    // group's order.
    static std::vector<std::filesystem::path> GroupImages(const std::string& groupType, const std::string& name) {
        const std::filesystem::path out = dir_->Path() / ("g_" + groupType + "_" + name);
        std::filesystem::create_directories(out);
        orv::test::RunOk(
            {"/usr/bin/wrestool", "-x", "-t", groupType, "-n", name, "-o", (out / "g.ico").string(), dll_.string()});
        orv::test::RunOk({"/usr/bin/icotool", "-x", "-o", out.string(), (out / "g.ico").string()});
        std::vector<std::filesystem::path> pngs;
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().extension() == ".png") pngs.push_back(e.path());
        // g_<index>_<w>x<h>x<d>.png
        std::sort(pngs.begin(), pngs.end(), [](const auto& a, const auto& b) {
            auto index = [](const std::filesystem::path& p) {
                const std::string s = p.filename().string();
                return std::stoi(s.substr(s.find('_') + 1));
            };
            return index(a) < index(b);
        });
        return pngs;
    }
    static void ExpectSameRgba(const orv::preview::RgbaImage& ours, const std::filesystem::path& png) {
        const std::string ref = RgbaOf(png);
        ASSERT_EQ(ref.size(), ours.pixels.size()) << png;
        size_t differ = 0;
        for (size_t i = 0; i < ref.size(); i += 4) {
            const auto a = uint8_t(ref[i + 3]);
            if (a != ours.pixels[i + 3]) ++differ;
            // Colours of invisible pixels mean nothing.
            else if (a != 0 && (uint8_t(ref[i]) != ours.pixels[i] || uint8_t(ref[i + 1]) != ours.pixels[i + 1] ||
                                uint8_t(ref[i + 2]) != ours.pixels[i + 2]))
                ++differ;
        }
        EXPECT_EQ(differ, 0u) << png;
    }
    static orv::test::ScratchDir* dir_;
    static std::filesystem::path dll_;
};
orv::test::ScratchDir* ResourceViewerTest::dir_ = nullptr;
std::filesystem::path ResourceViewerTest::dll_;

TEST_F(ResourceViewerTest, TreeListsTheFourTypesWithPlaceholders) {
    PEResourceFile file(dll_);
    ResourceTreeModel model;
    model.Fill(&file, dll_.string());
    const ResourceTreeNode* root = model.Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text, dll_.string());
    EXPECT_EQ(Texts(*root), (std::vector<std::string>{"RT_ICON", "RT_BITMAP", "RT_CURSOR", "RT_DIALOG"}));
    for (const ResourceTreeNode& type : root->children)
        EXPECT_EQ(Texts(type), std::vector<std::string>{"<placeholder>"});
    // Named resources first, then the numbered ones, in directory order; data says type and kind.
    model.Expand(1);
    const ResourceTreeNode& bitmaps = root->children[1];
    EXPECT_EQ(Texts(bitmaps), (std::vector<std::string>{"TOPDOWN", "1", "4", "8", "16", "24", "32"}));
    EXPECT_EQ(bitmaps.children[0].data, 2u * 65536 + 1);
    EXPECT_EQ(bitmaps.children[1].data, 2u * 65536);
    model.Expand(3);
    EXPECT_EQ(Texts(root->children[3]), (std::vector<std::string>{"ABOUTBOX", "100", "201"}));
    // Collapsed and expanded again: the names once more, once.
    model.Collapse(1);
    EXPECT_EQ(Texts(bitmaps), std::vector<std::string>{"<placeholder>"});
    model.Expand(1);
    EXPECT_EQ(Texts(bitmaps).size(), 7u);
    model.Expand(0);
    EXPECT_EQ(Texts(root->children[0]), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(ResourceViewerTest, FilesWithoutTheFourTypesShowTheRootAlone) {
    const std::filesystem::path version = orv::test::MakePe(dir_->Path(), "ver", R"(1 VERSIONINFO
FILEVERSION 1,0,0,0
BEGIN
END
)",
                                                            true);
    orv::test::WriteFile(dir_->Path() / "text.exe", "just text\n");
    for (const std::filesystem::path& p : {version, dir_->Path() / "text.exe"}) {
        PEResourceFile file(p);
        ResourceTreeModel model;
        model.Fill(&file, "root");
        ASSERT_TRUE(model.Root());
        EXPECT_TRUE(model.Root()->children.empty()) << p;
    }
}

TEST(ResourceSelectionTest, ItemsBecomeSelections) {
    struct Row {
        const char* name;
        const char* parent;
        const char* text;
        uint32_t data;
        std::optional<ResourceSelection> expected;
    };
    const Row rows[] = {
        {"numbered icon", "RT_ICON", "1", 3u << 16, ResourceSelection{3, 1, ""}},
        {"named dialog", "RT_DIALOG", "ABOUTBOX", (5u << 16) + 1, ResourceSelection{5, 0, "ABOUTBOX"}},
        {"a type item", "C:/x.dll", "RT_ICON", 0, std::nullopt},
        {"the root", "", "x.dll", 0, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(SelectionOfItem(r.parent, r.text, r.data), r.expected) << r.name;
}

// Bitmaps equal the bytes wrestool extracts, given a file header and decoded by ImageMagick.
TEST_F(ResourceViewerTest, BitmapsEqualImageMagicksReading) {
    const std::pair<const char*, bool> ids[] = {{"1", false},  {"4", false},  {"8", false},     {"16", false},
                                                {"24", false}, {"32", false}, {"TOPDOWN", true}};
    for (const auto& [id, named] : ids) {
        SCOPED_TRACE(id);
        const std::string raw = Raw("2", id);
        ASSERT_GT(raw.size(), 40u);
        const auto* h = reinterpret_cast<const uint8_t*>(raw.data());
        const uint32_t headerSize = h[0] | h[1] << 8;
        const int bits = h[14] | h[15] << 8;
        const uint32_t compression = h[16];
        uint32_t colors = h[32] | h[33] << 8;
        if (colors == 0 && bits <= 8) colors = 1u << bits;
        const uint32_t offset = 14 + headerSize + (compression == 3 ? 12 : 0) + colors * 4;
        std::string file = "BM";
        for (uint32_t v : {uint32_t(14 + raw.size()), 0u, offset})
            for (int i = 0; i < 4; ++i) file += char((v >> (8 * i)) & 0xFF);
        orv::test::WriteFile(dir_->Path() / "x.bmp", file + raw);
        const std::string ref =
            CaptureOut({"/usr/bin/convert", (dir_->Path() / "x.bmp").string(), "-depth", "8", "rgb:-"});

        ResourceSelection s;
        if (named)
            s.name = id;
        else
            s.id = uint32_t(std::stoi(id));
        const ResourcePicture p = Picture(2, s);
        img::PackedDib rgb =
            img::GetDibHandleBitCount(p.dib) == 24 ? img::CopyGlobalBlock(p.dib) : img::ExpandDibTo24(p.dib);
        ASSERT_FALSE(rgb.IsNull());
        const int w = img::GetDibHandleWidth(rgb), hgt = img::GetDibHandleHeight(rgb);
        ASSERT_EQ(ref.size(), size_t(w) * hgt * 3);
        size_t differ = 0;
        for (int y = 0; y < hgt; ++y) {
            const uint8_t* row = img::GetDibPixelAddressTopDown(rgb.Data(), 0, y);
            for (int x = 0; x < w; ++x) {
                const size_t r = (size_t(y) * w + x) * 3;
                if (row[3 * x + 2] != uint8_t(ref[r]) || row[3 * x + 1] != uint8_t(ref[r + 1]) ||
                    row[3 * x] != uint8_t(ref[r + 2]))
                    ++differ;
            }
        }
        EXPECT_EQ(differ, 0u);
    }
}

// Icons and cursors equal what icotool extracts from the groups wrestool rebuilds (a PNG icon
// among them), drawn at their own size; a cursor keeps its hot spot.
TEST_F(ResourceViewerTest, IconsAndCursorsEqualIcotoolsImages) {
    // Group 1 holds icons 1-3 (16 x 16 two colours, 32 x 32 with alpha, 48 x 48 PNG), APPICON 4.
    const std::vector<std::filesystem::path> group1 = GroupImages("14", "1");
    ASSERT_EQ(group1.size(), 3u);
    for (uint32_t id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        ExpectSameRgba(Picture(3, {0, id, ""}).rgba, group1[id - 1]);
    }
    EXPECT_EQ(Picture(3, {0, 3, ""}).Width(), 48);
    // wrestool's rebuilt cursor file counts the hot spot in its image size, which icotool refuses:
    // the cursor is compared with icotool's image of the file windres stored.
    const std::filesystem::path curDir = dir_->Path() / "cur";
    std::filesystem::create_directories(curDir);
    orv::test::RunOk({"/usr/bin/icotool", "-x", "-o", curDir.string(), (dir_->Path() / "c.cur").string()});
    std::vector<std::filesystem::path> cursors;
    for (const auto& e : std::filesystem::directory_iterator(curDir)) cursors.push_back(e.path());
    ASSERT_EQ(cursors.size(), 1u);
    const ResourcePicture cursor = Picture(1, {0, 1, ""});
    ExpectSameRgba(cursor.rgba, cursors[0]);
    EXPECT_EQ(cursor.Width(), 32);  // its own size, not stretched
    EXPECT_EQ(cursor.hotX, 3);
    EXPECT_EQ(cursor.hotY, 5);
}

TEST(ResourcePictureTest, DamagedPicturesAreRefused) {
    auto dib = [](int32_t w, int32_t h, uint16_t bits, uint32_t colors, size_t extra) {
        std::vector<uint8_t> b(40 + extra);
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
        };
        put(0, 40, 4), put(4, uint32_t(w), 4), put(8, uint32_t(h), 4), put(12, 1, 2), put(14, bits, 2),
            put(32, colors, 4);
        return b;
    };
    struct Row {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"2^31 x 2^31", 2, dib(INT32_MAX, INT32_MAX, 24, 0, 64)},
        {"bit count 7", 2, dib(4, 4, 7, 0, 64)},
        {"rows past the end", 2, dib(64, 64, 24, 0, 16)},
        {"300 colours", 2, dib(4, 4, 8, 300, 4096)},
        {"a BMP file, not a resource", 2, {'B', 'M', 0, 0}},
        {"empty", 2, {}},
        {"icon of odd height past the end", 3, dib(16, 33, 32, 0, 100)},
        {"cursor of 3 bytes", 1, {1, 2, 3}},
    };
    for (const Row& r : rows) {
        ResourcePicture p;
        EXPECT_EQ(DecodeResourcePicture(r.type, r.bytes, p), PictureResult::Damaged) << r.name;
    }
}

// Each template of the script, as windres stored it.
TEST_F(ResourceViewerTest, DialogTemplatesReadAsWritten) {
    struct Item {
        uint32_t id;
        const char* cls;
        const char* text;
        int x, y, cx, cy;
        DialogControlKind kind;
    };
    struct Row {
        const char* name;
        bool extended;
        const char* caption;
        const char* face;
        int points;
        int cx, cy;
        bool shown;
        std::vector<Item> items;
    };
    using K = DialogControlKind;
    const Row rows[] = {
        {"100",
         false,
         "Plain Dialog",
         "MS Shell Dlg",
         8,
         180,
         90,
         true,
         {{1, "Button", "OK", 120, 70, 50, 14, K::DefaultPushButton},
          {2, "Button", "Cancel", 60, 70, 50, 14, K::PushButton},
          {101, "Static", "Name:", 7, 9, 30, 8, K::StaticText},
          {102, "Edit", "", 40, 7, 130, 12, K::Edit},
          {103, "Button", "Remember", 7, 25, 60, 10, K::CheckBox},
          {104, "Button", "Kind", 7, 38, 100, 28, K::GroupBox},
          {105, "ListBox", "", 110, 25, 60, 40, K::ListBox},
          {106, "Static", "", 150, 7, 0, 0, K::StaticIcon},
          {107, "STATIC", "", 150, 40, 20, 20, K::StaticIcon},
          {108, "STATIC", "NOSUCH", 150, 60, 20, 20, K::StaticIcon}}},
        {"ABOUTBOX",
         true,
         "About",
         "Segoe UI",
         9,
         200,
         60,
         true,
         // windres stores the class names of CONTROL statements in capitals.
         {{201, "BUTTON", "Fast", 10, 10, 50, 10, K::RadioButton},
          {202, "ComboBox", "", 70, 10, 60, 50, K::ComboBox},
          {203, "MSCTLS_PROGRESS32", "", 10, 30, 120, 8, K::CommonControl},
          {204, "SCROLLBAR", "", 180, 5, 10, 50, K::ScrollBar}}},
        {"201", false, "Custom", "", 0, 100, 40, false, {{1, "KESTRELGAUGE", "x", 5, 5, 50, 10, K::Unknown}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string raw = Raw("5", r.name);
        std::optional<DialogTemplate> t = ParseDialogTemplate(Bytes(raw));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->extended, r.extended);
        EXPECT_EQ(t->caption, r.caption);
        EXPECT_EQ(t->face, r.face);
        EXPECT_EQ(t->pointSize, r.points);
        EXPECT_EQ(t->cx, r.cx);
        EXPECT_EQ(t->cy, r.cy);
        EXPECT_EQ(DialogCanBeShown(*t), r.shown);
        ASSERT_EQ(t->items.size(), r.items.size());
        for (size_t i = 0; i < r.items.size(); ++i) {
            const Item& e = r.items[i];
            const DialogItemTemplate& a = t->items[i];
            SCOPED_TRACE(e.id);
            EXPECT_EQ(a.id, e.id);
            EXPECT_EQ(ControlClassName(a.windowClass), e.cls);
            EXPECT_EQ(a.title.isOrdinal ? std::string() : a.title.text, e.text);
            EXPECT_EQ((std::vector<int>{a.x, a.y, a.cx, a.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy}));
            EXPECT_EQ(ControlKindOf(a), e.kind);
        }
    }
}

// A static icon shows the member of the icon group it names nearest 32 pixels (icon 2 of group
// 1), a static bitmap the bitmap it names; a name the file does not hold shows nothing.
TEST_F(ResourceViewerTest, StaticControlsShowThePicturesTheyName) {
    PEResourceFile file(dll_);
    std::optional<DialogTemplate> t = ParseDialogTemplate(Bytes(Raw("5", "100")));
    ASSERT_TRUE(t);
    std::map<uint32_t, const DialogItemTemplate*> byId;
    for (const DialogItemTemplate& item : t->items) byId[item.id] = &item;
    ResourcePicture p;
    ASSERT_EQ(LoadStaticControlPicture(file, *byId.at(106), p), PictureResult::Ok);
    EXPECT_EQ(p.type, plat::pe::kResIcon);
    EXPECT_EQ(p.rgba.pixels, Picture(3, {0, 2, ""}).rgba.pixels);
    ASSERT_EQ(LoadStaticControlPicture(file, *byId.at(107), p), PictureResult::Ok);
    EXPECT_EQ(p.type, plat::pe::kResBitmap);
    EXPECT_EQ(p.Width(), Picture(2, {0, 8, ""}).Width());
    EXPECT_EQ(LoadStaticControlPicture(file, *byId.at(108), p), PictureResult::Missing);
    // Not a picture control at all.
    EXPECT_EQ(LoadStaticControlPicture(file, *byId.at(101), p), PictureResult::Missing);
}

TEST(DialogTemplateTest, DamagedTemplatesAreRefused) {
    // style, exStyle, count, x, y, cx, cy; menu 0, class 0, caption "A" without its end.
    const std::vector<uint8_t> unended = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0, 0, 0, 0, 'A', 0};
    EXPECT_FALSE(ParseDialogTemplate(unended));
    std::vector<uint8_t> many = unended;
    many[8] = many[9] = 0xFF;  // 65535 items
    many.push_back(0);
    many.push_back(0);
    EXPECT_FALSE(ParseDialogTemplate(many));
    std::vector<uint8_t> huge = unended;
    huge[14] = huge[15] = huge[16] = huge[17] = 0xFF;  // 65535 x 65535 dialog units
    huge.push_back(0);
    huge.push_back(0);
    std::optional<DialogTemplate> t = ParseDialogTemplate(huge);
    ASSERT_TRUE(t);
    EXPECT_FALSE(DialogCanBeShown(*t));
    EXPECT_FALSE(ParseDialogTemplate({}));
    // An item that says it has more creation data than there is.
    std::vector<uint8_t> item = unended;
    item[8] = 1;
    item.insert(item.end(), {0, 0, 0, 0});  // caption's end, align
    item.insert(item.end(), 18, 0);
    item.insert(item.end(), {0xFF, 0xFF, 0x80, 0, 0, 0, 0x10, 0});
    EXPECT_FALSE(ParseDialogTemplate(item));
}

class RecordingView : public ResviewerDocView {
public:
    void OnUpdate(ResviewerDocView* sender, const ResourceSelection* hint) override {
        updates.emplace_back(sender, hint ? std::optional<ResourceSelection>(*hint) : std::nullopt);
    }
    void OnDocumentGone() override { gone = true; }
    bool gone = false;
    std::vector<std::pair<ResviewerDocView*, std::optional<ResourceSelection>>> updates;
};

TEST(ResviewerDocTest, OpensAnyFileAndTellsItsViews) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir.Path() / "text.exe", "not a program");
    RecordingView tree, view;  // they outlive the document here
    CResviewerDoc doc;
    doc.AddView(&tree);
    doc.AddView(&view);
    ASSERT_TRUE(doc.Open(dir.Path() / "text.exe"));
    ASSERT_TRUE(doc.Reader());
    EXPECT_FALSE(doc.Reader()->HasResources());
    EXPECT_TRUE(doc.CanPrint());
    // A selection keeps its name only when it has no id.
    doc.SelectResource({2, 7, "ignored"});
    EXPECT_EQ(doc.Selection(), (ResourceSelection{2, 7, ""}));
    const ResourceSelection named{5, 0, "ABOUTBOX"};
    doc.SelectResource(named);
    doc.UpdateAllViews(&tree, &named);
    ASSERT_EQ(view.updates.size(), 1u);
    EXPECT_TRUE(tree.updates.empty());
    EXPECT_EQ(view.updates[0].second, named);
    doc.DeleteContents();
    EXPECT_FALSE(doc.Reader());
    EXPECT_EQ(view.updates.size(), 2u);
    EXPECT_FALSE(view.updates[1].second);
}

// The frame deletes its document before its windows: the views hear of it and let it go.
TEST(ResviewerDocTest, ViewsHearTheDocumentGo) {
    RecordingView view;
    {
        CResviewerDoc doc;
        doc.AddView(&view);
    }
    EXPECT_TRUE(view.gone);
}

// A program file of 65535 sections whose resource section is the last of them, and a root
// directory of 40,000 numbered entries with the icon type last: about 3 MB. The tree is made and
// the icon type opened as the viewer does on opening, within a few seconds and without taking
// memory for more than the file (each of the entries' addresses was looked up through every
// section before: 20 to 36 s).
std::string ManySectionsProgram() {
    constexpr uint32_t kSections = 65535, kEntries = 40000;
    constexpr uint32_t kTableAt = 64 + 248, kRawAt = kTableAt + kSections * 40;
    constexpr uint32_t kResourceRva = 0x10000000;
    std::string dir;  // the resource section: root, the icon type's directory, a language, a data entry
    auto u16 = [&](uint16_t v) { dir += char(v & 0xFF), dir += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
    const uint32_t typeDir = 16 + kEntries * 8, langDir = typeDir + 24, dataEntry = langDir + 24;
    u32(0), u32(0), u16(0), u16(0), u16(0), u16(uint16_t(kEntries));
    for (uint32_t i = 0; i + 1 < kEntries; ++i) u32(1000 + i), u32(0x80000000u | typeDir);
    u32(3), u32(0x80000000u | typeDir);  // RT_ICON, last
    u32(0), u32(0), u16(0), u16(0), u16(0), u16(1), u32(7), u32(0x80000000u | langDir);
    u32(0), u32(0), u16(0), u16(0), u16(0), u16(1), u32(0x409), u32(dataEntry);
    u32(kResourceRva + dataEntry), u32(4), u32(0), u32(0);
    std::string file(kRawAt, '\0');
    auto put16 = [&](size_t at, uint16_t v) { file[at] = char(v & 0xFF), file[at + 1] = char(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, uint16_t(v & 0xFFFF)), put16(at + 2, uint16_t(v >> 16)); };
    put16(0, 0x5A4D), put16(0x18, 0x40), put32(0x3C, 64);  // MZ, a new-style header at 64
    put32(64, 0x00004550);                                 // PE
    put16(64 + 4, 0x14C), put16(64 + 6, uint16_t(kSections)), put16(64 + 20, 224);
    put16(64 + 24, 0x10B);    // PE32
    put32(64 + 24 + 92, 16);  // data directories
    put32(64 + 24 + 112, kResourceRva), put32(64 + 24 + 116, uint32_t(dir.size()));
    for (uint32_t i = 0; i < kSections; ++i) {
        const size_t at = kTableAt + size_t(i) * 40;
        const bool last = i + 1 == kSections;
        put32(at + 8, last ? uint32_t(dir.size()) : 0x1000);     // virtual size
        put32(at + 12, last ? kResourceRva : 0x1000 * (i + 1));  // address
        put32(at + 16, last ? uint32_t(dir.size()) : 0);         // raw size
        put32(at + 20, last ? kRawAt : 0);                       // raw data
    }
    return file + dir;
}

TEST(ResourceViewerBounds, ManySectionsOpenQuickly) {
    orv::test::ScratchDir dir;
    const std::string bytes = ManySectionsProgram();
    ASSERT_GT(bytes.size(), 2u << 20);
    orv::test::WriteFile(dir / "many.dll", bytes);
    const orv::test::BoundedRun run = orv::test::RunBounded(
        [&] {
            PEResourceFile file(dir / "many.dll");
            ResourceTreeModel model;
            model.Fill(&file, "many.dll");
            if (model.Root()->children.size() != 1) return false;
            model.Expand(0);
            return Texts(model.Root()->children[0]) == std::vector<std::string>{"7"};
        },
        8);
    EXPECT_TRUE(run.finished) << "stopped after " << run.seconds << " s";
    EXPECT_TRUE(run.ok);
    EXPECT_LT(run.growthKb, 100 * 1024);
}

}  // namespace
