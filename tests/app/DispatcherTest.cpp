// The open dispatcher's rules against a fake host: which kind opens, which window is re-used
// or closed, the window limit with its save question, the size limit, the skip list, the hex
// fallback, and that FIFOs and devices never block.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "app/core/Dispatcher.h"
#include "common/AppSharedState.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "tests/support/TestSupport.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace {

struct FakeWindow {
    std::unique_ptr<PlaceholderDocument> doc;
    FrameKind frame = FrameKind::Dock;
    uint16_t frameCode = 0;
    bool modified = false;
};

FrameKind FrameOf(ViewerKind k) {
    switch (k) {
    case ViewerKind::Source: return FrameKind::Lang;
    case ViewerKind::Html: return FrameKind::Html;
    case ViewerKind::Resource: return FrameKind::Res;
    default: return FrameKind::Dock;
    }
}

class FakeHost : public IViewerHost {
public:
    std::vector<FakeWindow> windows;  // in creation order
    std::set<ViewerKind> failing;     // kinds whose viewer cannot show the file
    std::set<ViewerKind> cancelling;  // kinds whose viewer asks a question the user cancels
    bool cancelled = false;
    std::vector<std::string> log;
    SaveAnswer answer = SaveAnswer::Yes;
    bool saveWorks = true;
    bool archiveListed = true;
    bool archiveViewRefuses = false;
    ViewerDocument* activeImage = nullptr;
    int asked = 0;

    FakeWindow* Find(const ViewerDocument& d) {
        for (auto& w : windows)
            if (w.doc.get() == &d) return &w;
        return nullptr;
    }
    ViewerKind LastKind() const { return windows.back().doc->Kind(); }

    std::optional<OpenWindowInfo> FindOpenDocument(const fs::path& path) override {
        for (auto& w : windows)
            if (w.doc->path == path) return OpenWindowInfo{w.doc.get(), w.frame, w.frameCode, w.modified};
        return std::nullopt;
    }
    ViewerDocument* OpenNew(ViewerKind kind, const OpenArgs& args) override {
        log.push_back(std::string("open ") + ViewerKindName(kind));
        cancelled = cancelling.count(kind) > 0;
        if (failing.count(kind) || cancelled) return nullptr;
        FakeWindow w;
        w.doc = std::make_unique<PlaceholderDocument>(kind);
        w.doc->typeCode = static_cast<uint16_t>(args.code);
        w.doc->openMode = args.mode;
        w.doc->displayPath = args.displayPath;
        w.doc->secondPath = args.secondPath;
        if (!w.doc->Open(args.path)) return nullptr;
        w.frame = FrameOf(kind);
        w.frameCode = static_cast<uint16_t>(args.code);
        windows.push_back(std::move(w));
        return windows.back().doc.get();
    }
    bool Reopen(ViewerDocument& doc, const OpenArgs& args) override {
        log.push_back("reopen");
        cancelled = cancelling.count(doc.Kind()) > 0;
        if (cancelled) return false;
        doc.typeCode = static_cast<uint16_t>(args.code);
        return doc.Open(args.path);
    }
    bool LastOpenCancelled() override { return cancelled; }
    bool Reload(ViewerDocument&) override {
        log.push_back("reload");
        return true;
    }
    void SetSyntax(ViewerDocument&, int syntax) override { log.push_back("syntax " + std::to_string(syntax)); }
    void SetFrameCode(ViewerDocument& d, uint16_t code) override { Find(d)->frameCode = code; }
    void Activate(ViewerDocument&) override { log.push_back("activate"); }
    void DestroyFrame(ViewerDocument& d) override {
        log.push_back("destroy");
        std::erase_if(windows, [&](const FakeWindow& w) { return w.doc.get() == &d; });
        if (activeImage == &d) activeImage = nullptr;
    }
    ViewerDocument* ActiveImageDocument() override { return activeImage; }
    ViewerDocument* PreviewShowing(uint16_t code) override {
        for (auto& w : windows)
            if (w.doc->Kind() == ViewerKind::Preview && w.frameCode == code) return w.doc.get();
        return nullptr;
    }
    int OpenWindowCount() override { return static_cast<int>(windows.size()); }
    bool CloseOldestWindow() override {
        if (windows.empty()) return true;
        if (windows.front().modified) {
            ++asked;
            if (answer == SaveAnswer::Cancel) return false;
        }
        DestroyFrame(*windows.front().doc);
        return true;
    }
    ArchiveResult OpenArchive(const OpenArgs& args, int32_t kind) override {
        log.push_back("archive " + std::to_string(kind));
        if (!archiveListed) return {false, nullptr};
        if (archiveViewRefuses) return {true, nullptr};
        return {true, OpenNew(ViewerKind::Preview, args)};
    }
    SaveAnswer AskSaveBeforeClose(const fs::path&) override {
        ++asked;
        return answer;
    }
    bool SaveDocument(ViewerDocument&) override {
        log.push_back("save");
        return saveWorks;
    }
    std::vector<std::string> notices;
    void ShowOpenNotice(const std::string& text) override { notices.push_back(text); }
};

bool Yes(const fs::path&) { return true; }
bool No(const fs::path&) { return false; }
int NotRtf(const fs::path&) { return 0; }

struct Fixture {
    orv::test::ScratchDir dir;
    orv::AppSharedState state;
    FakeHost host;
    DispatcherSettings settings;
    fs::path text = dir / "notes.txt";
    fs::path binary = dir / "blob.bin";

    Fixture() {
        orv::test::WriteFile(text, "plain text\n");
        orv::test::WriteFile(binary, std::string("\x00\x01\x02\xff\xfe", 5));
        settings.editorLimit = false;
    }
    Dispatcher Make(DispatcherProbes probes = DefaultDispatcherProbes()) {
        return Dispatcher(host, state, settings, probes);
    }
};

}  // namespace

TEST(Dispatcher, CodeChoosesTheViewerKind) {
    struct Case {
        uint32_t code;
        bool binary;
        ViewerKind kind;
        uint16_t docCode;  // the code the new window records
    };
    const Case cases[] = {
        {0, false, ViewerKind::Source, 0},      {0, true, ViewerKind::Hex, 0},
        {8, true, ViewerKind::Hex, 8},          {301, false, ViewerKind::Rtf, 301},
        {551, false, ViewerKind::Html, 551},    {557, false, ViewerKind::Html, 557},
        {560, false, ViewerKind::Source, 560},  {504, false, ViewerKind::Resource, 504},
        {200, false, ViewerKind::Image, 200},   {1, false, ViewerKind::Image, 1},
        {22, false, ViewerKind::Image, 22},     {202, false, ViewerKind::Image, 202},
        {501, false, ViewerKind::Preview, 501}, {29, false, ViewerKind::Preview, 29},
        {502, false, ViewerKind::Hex, 502},
    };
    for (const Case& c : cases) {
        Fixture f;
        DispatcherProbes probes = DefaultDispatcherProbes();
        probes.isBinary = c.binary ? &Yes : &No;
        probes.isAnimatedGif = &No;
        Dispatcher d = f.Make(probes);
        ViewerDocument* doc = d.OpenFileInViewer(f.text, f.text, kOpenOrdinary, c.code);
        ASSERT_NE(doc, nullptr) << c.code;
        EXPECT_EQ(doc->Kind(), c.kind) << c.code;
        EXPECT_EQ(doc->typeCode, c.docCode) << c.code;
        EXPECT_EQ(f.state.currentTypeCode, c.docCode) << c.code;
    }
}

TEST(Dispatcher, RealProbesOnRealContent) {
    Fixture f;
    Dispatcher d = f.Make();
    EXPECT_EQ(d.OpenFileInViewer(f.binary, {}, kOpenOrdinary, 0)->Kind(), ViewerKind::Hex);
    EXPECT_EQ(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 0)->Kind(), ViewerKind::Source);
    // Too short to tell text from data: an empty file and a one-character one open as bytes.
    int n = 0;
    for (const std::string bytes : {"", "A", "\n"}) {
        const fs::path tiny = f.dir / ("tiny" + std::to_string(n++));
        orv::test::WriteFile(tiny, bytes);
        for (uint32_t code : {0u, 8u})
            EXPECT_EQ(d.OpenFileInViewer(tiny, {}, kOpenOrdinary, code)->Kind(), ViewerKind::Hex)
                << bytes.size() << " bytes, code " << code;
    }
    orv::test::WriteFile(f.dir / "two", "AB");
    EXPECT_EQ(d.OpenFileInViewer(f.dir / "two", {}, kOpenOrdinary, 0)->Kind(), ViewerKind::Source);

    // An Apple icon file, which no opening filter names, opens in the picture window as an icon
    // (cut short too: the window says what is wrong); bytes that only begin with the word do not.
    for (const auto& [name, bytes, kind] :
         {std::tuple{"a.icns", std::string("icns\0\0\x01\0ic08\0\0\0\x10PNG.", 20), ViewerKind::Image},
          {"cut.icns", std::string("icns\0\0\x01\0ic", 10), ViewerKind::Image},
          {"word.bin", std::string("icns\0\0\0\x02\xff\xfe", 10), ViewerKind::Hex}}) {
        SCOPED_TRACE(name);
        orv::test::WriteFile(f.dir / name, bytes);
        for (uint32_t code : {0u, 8u}) {
            ViewerDocument* icon = d.OpenFileInViewer(f.dir / name, {}, kOpenOrdinary, code);
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->Kind(), kind);
            if (kind == ViewerKind::Image) EXPECT_EQ(f.state.currentTypeCode, kCodeIcon);
        }
    }

    // A file that reads "{\rtf" is shown as an RTF file (306) whatever code its name gave.
    fs::path rtf = f.dir / "letter.doc";
    orv::test::WriteFile(rtf, "{\\rtf1\\ansi hello}");
    ViewerDocument* doc = d.OpenFileInViewer(rtf, {}, kOpenOrdinary, 310);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Kind(), ViewerKind::Rtf);
    EXPECT_EQ(doc->typeCode, kCodeRtfFile);
    EXPECT_EQ(f.state.currentTypeCode, kCodeRtfFile);
    EXPECT_EQ(IsRtfFile(f.text), 0);
    EXPECT_EQ(IsRtfFile(f.dir / "missing"), -1);

    // A GIF whose first block is the application (loop) extension plays in the preview as 501;
    // the shared code keeps the 202 it was given. A still GIF opens in the image viewer.
    std::string gifHead = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + std::string(6, '\0');
    fs::path anim = f.dir / "anim.gif", still = f.dir / "still.gif";
    orv::test::WriteFile(anim, gifHead + "\x21\xFF\x0BNETSCAPE2.0");
    orv::test::WriteFile(still, gifHead + "\x2C");
    // The loop block after the first frame's graphic control block, as ImageMagick writes it.
    fs::path later = f.dir / "later.gif";
    orv::test::WriteFile(later,
                         gifHead + std::string("\x21\xF9\x04\x00\x0a\x00\x00\x00", 8) + "\x21\xFF\x0BNETSCAPE2.0");
    EXPECT_TRUE(IsAnimatedGif(later));
    fs::path cut = f.dir / "cut.gif";  // ends inside a block
    orv::test::WriteFile(cut, gifHead + "\x21\xF9\x40");
    EXPECT_FALSE(IsAnimatedGif(cut));
    EXPECT_TRUE(IsAnimatedGif(anim));
    EXPECT_FALSE(IsAnimatedGif(still));
    // Other application blocks (an XMP packet, a colour profile) come in still pictures.
    fs::path xmp = f.dir / "xmp.gif";
    orv::test::WriteFile(xmp, gifHead + "\x21\xFF\x0BXMP DataXMP" + std::string("\x01x\0\x2C", 4));
    EXPECT_FALSE(IsAnimatedGif(xmp));
    doc = d.OpenFileInViewer(anim, {}, kOpenOrdinary, 202);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Kind(), ViewerKind::Preview);
    EXPECT_EQ(doc->typeCode, kCodeMedia);
    EXPECT_EQ(f.state.currentTypeCode, 202);
    EXPECT_EQ(d.OpenFileInViewer(still, {}, kOpenOrdinary, 202)->Kind(), ViewerKind::Image);
    doc = d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 217 | (7u << 16));
    EXPECT_EQ(doc->typeCode, kCodeMedia);
    EXPECT_EQ(f.state.currentTypeCode, 217);
}

TEST(Dispatcher, ArchivesListOrFallBack) {
    Fixture f;
    DispatcherProbes probes = DefaultDispatcherProbes();
    probes.isExecutable = &No;
    {
        Dispatcher d = f.Make(probes);
        ViewerDocument* doc = d.OpenFileInViewer(f.binary, {}, kOpenOrdinary, kCodeArchive | (3u << 16));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Kind(), ViewerKind::Preview);
        EXPECT_EQ(f.host.log.front(), "archive 3");  // the kind travels in the high word
    }
    // A listed archive whose view refuses the listing, and a file that is no archive: hex.
    for (bool listed : {true, false}) {
        Fixture g;
        g.host.archiveListed = listed;
        g.host.archiveViewRefuses = true;
        Dispatcher d = g.Make(probes);
        ViewerDocument* doc = d.OpenFileInViewer(g.binary, {}, kOpenOrdinary, kCodeArchive);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Kind(), ViewerKind::Hex);
        EXPECT_EQ(g.host.windows.size(), 1u) << "no empty archive window is left";
    }
    // Not an archive but something that runs: the general preview with code 5.
    Fixture h;
    h.host.archiveListed = false;
    probes.isExecutable = &Yes;
    Dispatcher d = h.Make(probes);
    ViewerDocument* doc = d.OpenFileInViewer(h.binary, {}, kOpenOrdinary, kCodeArchive);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Kind(), ViewerKind::Preview);
    EXPECT_EQ(doc->typeCode, kCodeExecutable);
    EXPECT_EQ(h.state.currentTypeCode, kCodeExecutable);
}

TEST(Dispatcher, FailingViewerFallsBackToHex) {
    struct Case {
        uint32_t code;
        std::set<ViewerKind> failing;
        std::vector<std::string> opens;
    };
    const Case cases[] = {
        {301, {ViewerKind::Rtf}, {"open RTF", "open Hex"}},
        {551, {ViewerKind::Html}, {"open HTML", "open Source"}},
        {551, {ViewerKind::Html, ViewerKind::Source}, {"open HTML", "open Source", "open Hex"}},
        {504, {ViewerKind::Resource}, {"open Resource", "open Preview"}},
        {200, {ViewerKind::Image}, {"open Image", "open Hex"}},
        {29, {ViewerKind::Preview}, {"open Preview", "open Hex"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.host.failing = c.failing;
        DispatcherProbes probes = DefaultDispatcherProbes();
        probes.isRtf = &NotRtf;
        Dispatcher d = f.Make(probes);
        EXPECT_NE(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, c.code), nullptr) << c.code;
        EXPECT_EQ(f.host.log, c.opens) << c.code;
    }
    // Hex failing too: nothing opened, no window left.
    Fixture f;
    f.host.failing = {ViewerKind::Rtf, ViewerKind::Hex};
    Dispatcher d = f.Make();
    EXPECT_EQ(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 301), nullptr);
    EXPECT_TRUE(f.host.windows.empty());
}

// A question of the viewer that the user cancels (the Photo CD size) opens nothing else: no hex
// view, no notice; a picture window asked to show another picture keeps its own.
TEST(Dispatcher, CancelledQuestionOpensNothingElse) {
    Fixture f;
    f.host.cancelling = {ViewerKind::Image};
    Dispatcher d = f.Make();
    EXPECT_EQ(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 204), nullptr);
    EXPECT_EQ(f.host.log, std::vector<std::string>{"open Image"});
    EXPECT_TRUE(f.host.windows.empty());
    EXPECT_TRUE(f.host.notices.empty());

    // An open picture window of another picture code, asked for the same file: it stays.
    Fixture g;
    Dispatcher e = g.Make();
    ViewerDocument* img = e.OpenFileInViewer(g.text, {}, kOpenOrdinary, 200);
    ASSERT_NE(img, nullptr);
    g.host.cancelling = {ViewerKind::Image};
    g.host.log.clear();
    EXPECT_EQ(e.OpenFileInViewer(g.text, {}, kOpenOrdinary, 204), nullptr);
    EXPECT_EQ(g.host.log, std::vector<std::string>{"reopen"});
    ASSERT_EQ(g.host.windows.size(), 1u);
    EXPECT_EQ(g.host.windows[0].frameCode, 200);
    EXPECT_TRUE(g.host.notices.empty());
}

TEST(Dispatcher, OpenWindowsAreReusedOrReplaced) {
    Fixture f;
    Dispatcher d = f.Make();
    // Source window, then the same file as HTML: the source window goes, an HTML window opens;
    // asked again as HTML, that window is activated.
    ViewerDocument* src = d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 560);
    ASSERT_EQ(src->Kind(), ViewerKind::Source);
    ViewerDocument* html = d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 551);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->Kind(), ViewerKind::Html);
    EXPECT_EQ(f.host.windows.size(), 1u);
    f.host.log.clear();
    EXPECT_EQ(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 557), html);
    EXPECT_EQ(f.host.log, std::vector<std::string>{"activate"});

    // A source window asked with another source code changes its syntax in place.
    Fixture g;
    Dispatcher e = g.Make();
    src = e.OpenFileInViewer(g.text, {}, kOpenOrdinary, 560);
    g.host.log.clear();
    EXPECT_EQ(e.OpenFileInViewer(g.text, {}, kOpenOrdinary, 563), src);
    EXPECT_EQ(g.host.log, (std::vector<std::string>{"syntax 13", "activate"}));
    EXPECT_EQ(g.host.windows[0].frameCode, 563);

    // Preview and hex windows are re-used only for the very code they show.
    Fixture h;
    Dispatcher p = h.Make();
    ViewerDocument* prev = p.OpenFileInViewer(h.text, {}, kOpenOrdinary, 29);
    EXPECT_EQ(p.OpenFileInViewer(h.text, {}, kOpenOrdinary, 29), prev);
    ViewerDocument* img = p.OpenFileInViewer(h.text, {}, kOpenOrdinary, 210);
    EXPECT_EQ(img->Kind(), ViewerKind::Image);
    EXPECT_EQ(h.host.windows.size(), 1u);
    // The code-29 preview keeps one window: a second file of that code replaces the first.
    fs::path other = h.dir / "other.txt";
    orv::test::WriteFile(other, "x");
    ViewerDocument* first29 = p.OpenFileInViewer(other, {}, kOpenOrdinary, 29);
    ASSERT_NE(first29, nullptr);
    const size_t before = h.host.windows.size();
    fs::path third = h.dir / "third.txt";
    orv::test::WriteFile(third, "x");
    ASSERT_NE(p.OpenFileInViewer(third, {}, kOpenOrdinary, 29), nullptr);
    EXPECT_EQ(h.host.windows.size(), before);
    EXPECT_FALSE(h.host.FindOpenDocument(other));
    // An image window asked with another picture code re-opens the file in place.
    h.host.log.clear();
    EXPECT_EQ(p.OpenFileInViewer(h.text, {}, kOpenOrdinary, 211), img);
    EXPECT_EQ(h.host.log, (std::vector<std::string>{"reopen", "activate"}));
}

TEST(Dispatcher, WindowLimitClosesTheOldestAfterTheSaveQuestion) {
    // limit, modified oldest, answer -> opened?, windows after, questions asked
    struct Case {
        uint16_t limit;
        bool modified;
        SaveAnswer answer;
        bool opened;
        size_t windowsAfter;
        int asked;
    };
    const Case cases[] = {
        {0, false, SaveAnswer::Yes, true, 1, 0},  // 0 counts as 1: the one window is replaced
        {1, true, SaveAnswer::Yes, true, 1, 1},
        {1, true, SaveAnswer::Cancel, false, 1, 1},  // cancelled: the old one stays, nothing new
        {3, true, SaveAnswer::Cancel, true, 2, 0},   // room left: no question
    };
    for (const Case& c : cases) {
        Fixture f;
        f.settings.editorLimit = true;
        f.settings.numberOfView = c.limit;
        f.host.answer = c.answer;
        Dispatcher d = f.Make();
        fs::path other = f.dir / "other.txt";
        orv::test::WriteFile(other, "x");
        ASSERT_NE(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 560), nullptr);
        f.host.windows[0].modified = c.modified;
        ViewerDocument* doc = d.OpenFileInViewer(other, {}, kOpenOrdinary, 560);
        EXPECT_EQ(doc != nullptr, c.opened) << c.limit;
        EXPECT_EQ(f.host.windows.size(), c.windowsAfter) << c.limit;
        EXPECT_EQ(f.host.asked, c.asked) << c.limit;
        if (c.opened) {
            EXPECT_EQ(f.host.windows.back().doc->path, other);
        }
    }
    // Limit 3: the fourth file closes the first window opened.
    Fixture f;
    f.settings.editorLimit = true;
    f.settings.numberOfView = 3;
    Dispatcher d = f.Make();
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(f.dir / ("f" + std::to_string(i) + ".txt"));
        orv::test::WriteFile(files.back(), "x");
        ASSERT_NE(d.OpenFileInViewer(files.back(), {}, kOpenOrdinary, 560), nullptr);
    }
    ASSERT_EQ(f.host.windows.size(), 3u);
    EXPECT_EQ(f.host.windows[0].doc->path, files[1]);

    // "number of view" below 2 with an image window active: the picture replaces its picture
    // without the limit being asked.
    Fixture g;
    g.settings.editorLimit = true;
    g.settings.numberOfView = 1;
    Dispatcher e = g.Make();
    ViewerDocument* img = e.OpenFileInViewer(g.text, {}, kOpenOrdinary, 200);
    g.host.activeImage = img;
    fs::path pic = g.dir / "second.png";
    orv::test::WriteFile(pic, "x");
    EXPECT_EQ(e.OpenFileInViewer(pic, {}, kOpenOrdinary, 200), img);
    EXPECT_EQ(img->path, pic);
    EXPECT_EQ(g.host.windows.size(), 1u);
}

TEST(Dispatcher, SizeLimitComparesWholeSizes) {
    Fixture f;
    fs::path big = f.dir / "big.dat";
    { std::ofstream(big).put('x'); }
    ASSERT_EQ(::truncate(big.c_str(), 5LL << 30), 0);  // sparse: 5 GiB, low 32 bits 1 GiB
    fs::path small = f.dir / "small.dat";
    orv::test::WriteFile(small, std::string(1000, 'a'));
    f.settings.viewLimit = true;
    f.settings.sizeLimit = 1 << 20;
    Dispatcher d = f.Make();
    EXPECT_EQ(d.OpenFileInViewer(big, {}, kOpenOrdinary, 29), nullptr);
    EXPECT_NE(d.OpenFileInViewer(small, {}, kOpenOrdinary, 29), nullptr);
    f.settings.sizeLimit = 0x100000000ull + 10;  // above 4 GiB but below the file
    d.SetSettings(f.settings);
    EXPECT_EQ(d.OpenFileInViewer(big, {}, kOpenOrdinary, 29), nullptr);
    f.settings.viewLimit = false;
    d.SetSettings(f.settings);
    EXPECT_NE(d.OpenFileInViewer(big, {}, kOpenOrdinary, 29), nullptr);
}

TEST(Dispatcher, SkipListEntriesAreWholeNamePatterns) {
    const std::string def = "*.swp;pagefile.sys;";
    struct Case {
        std::string list;
        std::string name;
        bool skipped;
    };
    const Case cases[] = {
        {def, "pagefile.sys", true},
        {def, "PageFile.SYS", true},
        {def, ".notes.txt.swp", true},
        {def, "X.SWP", true},
        {def, "mypagefile.sys", false},
        {def, "pagefile.sys.bak", false},
        {def, "notes.swpx", false},
        {def, "notes.txt", false},
        {"*.tmp", "a.TMP", true},
        {"*.tmp;core", "core", true},
        {"a?c", "abc", true},
        {"a?c", "abbc", false},
        {"*", "anything", true},
        {"*.*", "noext", false},
        {"*.*", "a.b", true},
        {"", "x", false},
        {";;", "x", false},
        {"foo*", "FOOBAR", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesSkipList(c.list, c.name), c.skipped) << c.list << " / " << c.name;

    // The display name decides, and "skip type" off lets everything through.
    Fixture f;
    fs::path swap = f.dir / "Session.SWP";
    orv::test::WriteFile(swap, "x");
    Dispatcher d = f.Make();
    EXPECT_EQ(d.OpenFileInViewer(swap, {}, kOpenOrdinary, 0), nullptr);
    EXPECT_EQ(d.OpenFileInViewer(f.text, "/far/away/PAGEFILE.sys", kOpenOrdinary, 0), nullptr);
    f.settings.skipType = false;
    d.SetSettings(f.settings);
    EXPECT_NE(d.OpenFileInViewer(swap, {}, kOpenOrdinary, 0), nullptr);
}

TEST(Dispatcher, NothingOpensForMissingFilesAndSpecialFilesNeverBlock) {
    Fixture f;
    Dispatcher d = f.Make();
    EXPECT_EQ(d.OpenFileInViewer(f.dir / "missing.txt", {}, kOpenOrdinary, 0), nullptr);
    EXPECT_EQ(d.OpenFileInViewer(f.dir.Path(), {}, kOpenOrdinary, 0), nullptr);
    EXPECT_EQ(d.OpenFileInViewer({}, {}, kOpenOrdinary, 0), nullptr);
    fs::path loop = f.dir / "loop";
    fs::create_symlink(loop, loop);
    EXPECT_EQ(d.OpenFileInViewer(loop, {}, kOpenOrdinary, 0), nullptr);
    EXPECT_TRUE(f.host.windows.empty());

    // A FIFO without a writer and a character device: the probes do not read them (a read
    // would block or never end), so they go to the hex viewer, which shows them as files.
    fs::path fifo = f.dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fifo, fs::path("/dev/zero")}) {
        for (uint32_t code : {0u, 301u, 202u}) {
            ViewerDocument* doc = d.OpenFileInViewer(p, {}, kOpenOrdinary, code);
            ASSERT_NE(doc, nullptr) << p;
            f.host.DestroyFrame(*doc);
        }
        EXPECT_EQ(IsRtfFile(p), -1);
        EXPECT_FALSE(IsAnimatedGif(p));
    }
    // The size limit treats them as empty.
    f.settings.viewLimit = true;
    f.settings.sizeLimit = 10;
    d.SetSettings(f.settings);
    EXPECT_NE(d.OpenFileInViewer(fifo, {}, kOpenOrdinary, 0), nullptr);
}

TEST(Dispatcher, ForceHexAndTheArchiveCopyPath) {
    Fixture f;
    f.state.scratchPath = "/archives/photos.zip";
    Dispatcher d = f.Make();
    ViewerDocument* doc = d.OpenFileInViewer(f.text, "photos/a.txt", kOpenArchiveCopy, 560, true);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Kind(), ViewerKind::Hex);
    EXPECT_EQ(f.state.currentTypeCode, kCodeHex);
    EXPECT_EQ(doc->secondPath, "/archives/photos.zip");
    EXPECT_EQ(doc->displayPath, "photos/a.txt");
    EXPECT_EQ(doc->openMode, kOpenArchiveCopy);
}

TEST(Dispatcher, CloseFileWindowAnswers) {
    struct Case {
        bool force;
        bool modified;
        SaveAnswer answer;
        bool saveWorks;
        bool result;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {false, true, SaveAnswer::Yes, true, true, true, true},
        {false, true, SaveAnswer::Yes, false, false, false, true},
        {false, true, SaveAnswer::No, true, true, true, false},  // closed unsaved: the file is free
        {false, true, SaveAnswer::Cancel, true, false, false, false},
        {false, false, SaveAnswer::Cancel, true, true, true, false},
        {true, true, SaveAnswer::Cancel, true, true, true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.host.answer = c.answer;
        f.host.saveWorks = c.saveWorks;
        Dispatcher d = f.Make();
        ASSERT_NE(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 560), nullptr);
        f.host.windows[0].modified = c.modified;
        std::string step = f.text.string();
        EXPECT_EQ(d.CloseFileWindow(f.text, c.force, &step), c.result);
        EXPECT_EQ(f.host.windows.empty(), c.closed);
        EXPECT_EQ(std::count(f.host.log.begin(), f.host.log.end(), "save") == 1, c.saved);
        EXPECT_EQ(step.empty(), c.closed);
    }
    Fixture f;
    Dispatcher d = f.Make();
    EXPECT_TRUE(d.CloseFileWindow(f.text, false));  // nothing open
}

// Every open that does not show the file in its kind's viewer says why, with the file's name.
TEST(Dispatcher, EveryFailureIsSaidInWords) {
    res::RegisterStringTable(OrvixStringTable());
    struct Case {
        const char* name;
        std::string bytes;  // the file's content; "-" for no file at all
        uint32_t code;
        bool archiveListed;
        std::set<ViewerKind> failing;
        bool opens;
        ViewerKind kind;
        const char* says;
    };
    const std::string data("\x00\x01\x02\xff\xfe", 5);
    const Case cases[] = {
        {"missing.txt", "-", 0, true, {}, false, ViewerKind::Hex, "does not exist"},
        {"big.txt", std::string(64, 'x'), 0, true, {}, false, ViewerKind::Hex, "size limit"},
        {"swapped.swp", "some text", 0, true, {}, false, ViewerKind::Hex, "list of files to skip"},
        {"blob.bin", data, 0, true, {}, true, ViewerKind::Hex, "No text of a known kind"},
        {"one.txt", "x", 0, true, {}, true, ViewerKind::Hex, "too short"},
        {"notes.zip",
         "a text file, not an archive\n",
         kCodeArchive,
         false,
         {},
         true,
         ViewerKind::Source,
         "Not an archive that can be read, shown as text"},
        {"data.zip",
         data,
         kCodeArchive,
         false,
         {},
         true,
         ViewerKind::Hex,
         "Not an archive that can be read, shown as bytes"},
        {"picture.png", data, 200, true, {ViewerKind::Image}, true, ViewerKind::Hex, "No viewer of its kind"},
        {"listed.zip", data, kCodeArchive, true, {ViewerKind::Preview}, true, ViewerKind::Hex, "No viewer of its kind"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.settings.viewLimit = true;
        f.settings.sizeLimit = 32;
        f.host.archiveListed = c.archiveListed;
        f.host.failing = c.failing;
        const fs::path file = f.dir / c.name;
        if (c.bytes != "-") orv::test::WriteFile(file, c.bytes);
        DispatcherProbes probes = DefaultDispatcherProbes();
        probes.isExecutable = &No;
        Dispatcher d = f.Make(probes);
        ViewerDocument* doc = d.OpenFileInViewer(file, file, kOpenOrdinary, c.code);
        ASSERT_EQ(doc != nullptr, c.opens) << c.name;
        if (doc) EXPECT_EQ(doc->Kind(), c.kind) << c.name;
        ASSERT_EQ(f.host.notices.size(), 1u) << c.name;
        EXPECT_NE(f.host.notices[0].find(c.says), std::string::npos) << c.name << ": " << f.host.notices[0];
        EXPECT_NE(f.host.notices[0].find(file.string()), std::string::npos) << c.name << ": " << f.host.notices[0];
    }
    // Files shown by their own viewer, and folders, are opened (or not) without a word.
    Fixture f;
    Dispatcher d = f.Make();
    EXPECT_EQ(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 0)->Kind(), ViewerKind::Source);
    EXPECT_EQ(d.OpenFileInViewer(f.dir.Path(), {}, kOpenOrdinary, 0), nullptr);
    EXPECT_TRUE(f.host.notices.empty());
}

// An archive that starts as one of its kind but cannot be listed (a ZIP cut before its central
// directory, a RAR cut in its first header) is said to be damaged in a box under its name, as a
// picture that cannot be read is, and shown as bytes; a file of an archive's name that is no
// archive at all is not called damaged.
TEST(Dispatcher, DamagedArchivesSaySoAndShowTheirBytes) {
    res::RegisterStringTable(OrvixStringTable());
    struct Boxes : orv::Notifier {
        std::vector<std::pair<std::string, std::string>> errors;  // (text, caption)
        void Show(orv::NoticeKind kind, const std::string& text, const std::string& caption) override {
            if (kind == orv::NoticeKind::Error) errors.emplace_back(text, caption);
        }
        void AskAsync(orv::Question q, orv::AnswerCallback reply) override { reply({q.fallback, {}}); }
    } boxes;
    orv::SetNotifier(&boxes);
    Fixture f;
    const fs::path src = f.dir / "src";
    fs::create_directories(src);
    orv::test::WriteFile(src / "a.txt", std::string(4000, 'a'));
    if (!orv::test::HaveTool("/usr/bin/zip")) ORV_SKIP_MISSING() << "zip missing";
    ASSERT_EQ(std::system(("cd '" + src.string() + "' && /usr/bin/zip -q ../whole.zip a.txt").c_str()), 0);
    std::string zip = orv::test::ReadFile(f.dir / "whole.zip");
    const size_t directory = zip.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    const std::string rar = orv::test::ReadFile(orv::test::SourceDir() / "tests/fixtures/rar/rar4-basic.rar");
    ASSERT_GT(rar.size(), 40u);
    struct Case {
        const char* name;
        std::string bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"cut.zip", zip.substr(0, directory), true},
        {"cut.rar", rar.substr(0, 30), true},
        {"data.zip", std::string("\x00\x01\x02\xff\xfe", 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture g;
        g.host.archiveListed = false;  // as the real listing of these files fails
        const fs::path file = g.dir / c.name;
        orv::test::WriteFile(file, c.bytes);
        DispatcherProbes probes = DefaultDispatcherProbes();
        probes.isExecutable = &No;
        Dispatcher d = g.Make(probes);
        boxes.errors.clear();
        ViewerDocument* doc = d.OpenFileInViewer(file, file, kOpenOrdinary, kCodeArchive);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Kind(), ViewerKind::Hex);
        ASSERT_EQ(g.host.notices.size(), 1u);
        if (c.damaged) {
            EXPECT_EQ(boxes.errors,
                      (std::vector<std::pair<std::string, std::string>>{{"The archive file is damaged.", c.name}}));
            EXPECT_NE(g.host.notices[0].find("No viewer of its kind"), std::string::npos) << g.host.notices[0];
        } else {
            EXPECT_TRUE(boxes.errors.empty());
            EXPECT_NE(g.host.notices[0].find("Not an archive"), std::string::npos) << g.host.notices[0];
        }
    }
    orv::SetNotifier(nullptr);
}

// A file the user may not read (as another user than root when run as root) is not "missing".
TEST(Dispatcher, AFileWithoutReadPermissionSaysSo) {
    res::RegisterStringTable(OrvixStringTable());
    orv::test::ScratchDir dir;
    const fs::path locked = dir / "locked.txt";
    const fs::path readable = dir / "readable.txt";
    orv::test::WriteFile(locked, "secret text\n");
    orv::test::WriteFile(readable, "open text\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        orv::AppSharedState state;
        FakeHost host;
        Dispatcher d(host, state, DispatcherSettings{});
        const bool opened = d.OpenFileInViewer(locked, locked, kOpenOrdinary, 0) != nullptr;
        std::string said = (opened ? "opened|" : "|") + (host.notices.empty() ? std::string() : host.notices[0]);
        // The folder itself is reachable: the file beside it opens.
        if (d.OpenFileInViewer(readable, readable, kOpenOrdinary, 0)) said += "|beside opens";
        (void)!::write(fds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said.substr(0, 1), "|") << "nothing opens";
    EXPECT_NE(said.find("No permission to read"), std::string::npos) << said;
    EXPECT_NE(said.find(locked.string()), std::string::npos) << said;
    EXPECT_EQ(said.find("does not exist"), std::string::npos) << said;
    EXPECT_NE(said.find("|beside opens"), std::string::npos) << said;
}

// A saved mail (.eml) opens as its parts in the archive view; one that lists nothing is text.
// Older word-processor documents that a name sent to the preview are read as documents.
TEST(Dispatcher, MailFilesListTheirPartsAndDocumentsReachTheDocumentViewer) {
    for (bool listed : {true, false}) {
        Fixture f;
        f.host.archiveListed = listed;
        const fs::path mail = f.dir / "Letter.EML";
        orv::test::WriteFile(mail, "From: a@b\r\nSubject: hi\r\n\r\nbody\r\n");
        Dispatcher d = f.Make();
        ViewerDocument* doc = d.OpenFileInViewer(mail, {}, kOpenOrdinary, 550);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(f.host.log.front(), "archive " + std::to_string(kArchiveKindMime));
        EXPECT_EQ(doc->Kind(), listed ? ViewerKind::Preview : ViewerKind::Source);
        // Another text file of code 550 is no mail.
        f.host.log.clear();
        EXPECT_EQ(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, 550)->Kind(), ViewerKind::Source);
        EXPECT_EQ(f.host.log, std::vector<std::string>{"open Source"});
    }
    Fixture f;
    DispatcherProbes probes = DefaultDispatcherProbes();
    probes.documentCode = [](const fs::path& p) -> uint16_t { return p.extension() == ".wpd" ? 303 : 0; };
    Dispatcher d = f.Make(probes);
    const fs::path wpd = f.dir / "report.wpd";
    orv::test::WriteFile(wpd, "\xFFWPC document");
    ViewerDocument* doc = d.OpenFileInViewer(wpd, {}, kOpenOrdinary, kCodeMedia);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Kind(), ViewerKind::Rtf);
    EXPECT_EQ(doc->typeCode, 303);
    EXPECT_EQ(d.OpenFileInViewer(f.text, {}, kOpenOrdinary, kCodeMedia)->Kind(), ViewerKind::Preview);
}
