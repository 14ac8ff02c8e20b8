// The RTF view in a real frame: the document shown and taken back unchanged, formats applied to
// a selection, font-size steps, paragraph changes, and RTF on the clipboard exchanged with xclip
// and read by pandoc.
#include <gtest/gtest.h>
#include <wx/mdi.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <atomic>
#include <thread>

#include "app/core/CommandIds.h"
#include "common/Notifier.h"
#include "docviewers/gui/RtfBufferMapping.h"
#include "docviewers/gui/RtfViewer.h"
#include "docviewers/gui/WordPadView.h"
#include "docviewers/rtf/RtfReader.h"
#include "tests/docviewers/HexTestSupport.h"
#include "tests/docviewers/gui/WatchedFileCases.h"
#include "tests/imaging/HugePictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

using namespace orv::docviewers;
using orv::test::ScratchDir;
using orv::test::hex::Quote;
using orv::test::hex::RunTool;

namespace {

class QuietNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({orv::NoticeAnswer::No, {}}); }
    std::vector<std::string> shown;
};

class Owner : public WordPadDocOwner {
public:
    orv::Notifier& GetNotifier() override { return notifier; }
    bool NotifyChange() const override { return false; }
    bool AutoReload() const override { return false; }
    bool ReadOnly() const override { return false; }
    void PostToUi(std::function<void()> fn) override { wxTheApp->CallAfter(std::move(fn)); }
    bool AskSaveName(std::filesystem::path&, int&) override { return false; }
    bool AskYesNo(const std::string&) override { return false; }
    QuietNotifier notifier;
};

class WordPadViewTest : public ::testing::Test {
protected:
    void SetUp() override { orv::SetNotifier(&owner.notifier); }
    void Show(const std::string& rtfText) {
        orv::test::WriteFile(dir / "d.rtf", rtfText);
        doc.typeCode = 306;
        ASSERT_TRUE(doc.Open(dir / "d.rtf"));
        frame = new wxFrame(nullptr, wxID_ANY, "rtf", wxDefaultPosition, wxSize(800, 500));
        WordPadViewHost host;
        host.wordWrap = [] { return 1; };
        host.setWordWrap = [this](int mode) { storedWrap.push_back(mode); };
        host.addPrinterObserver = [this](std::function<void()> onChange) {
            printerObservers.push_back(std::move(onChange));
            return uint64_t(printerObservers.size());
        };
        host.removePrinterObserver = [this](uint64_t id) { printerObservers[id - 1] = nullptr; };
        view = new CWordPadView(frame, doc, host);
        frame->Show();
        Pump();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        Pump();
        orv::SetNotifier(nullptr);
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
    }
    rtf::Document Taken() {
        view->SyncToModel();
        return doc.Model();
    }

    ScratchDir dir;
    Owner owner;
    CWordPadDoc doc{owner};
    wxFrame* frame = nullptr;
    CWordPadView* view = nullptr;
    std::vector<int> storedWrap;
    std::vector<std::function<void()>> printerObservers;
};

// Runs a tool on another thread while this one serves the clipboard; its output.
std::string RunServed(const std::string& command, const std::function<void()>& pump) {
    std::string out;
    std::atomic<bool> done{false};
    std::thread t([&] {
        out = RunTool(command);
        done = true;
    });
    for (int i = 0; i < 2000 && !done; ++i) {
        pump();
        wxMilliSleep(5);
    }
    t.join();
    return out;
}

const char kRich[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Mono;}}{\\colortbl;\\red200\\green0\\blue0;}"
    "\\pard\\qc\\li357\\ri123\\fi-179\\tx361\\tx1001 \\f0\\fs24 Plain {\\b bold} {\\i\\ul it}\\tab "
    "{\\f1\\fs31\\strike\\cf1 mono}\\line next\\par"
    "\\pard\\qj{\\*\\pn\\pnlvlblt}\\li360\\fi-360 caf\\u233? bullet\\par"
    "\\pard\\qr \\par}";

TEST_F(WordPadViewTest, ShownAndTakenBackUnchanged) {
    Show(kRich);
    rtf::Document before = doc.Model();
    EXPECT_EQ(rtf::WriteRtf(Taken()), rtf::WriteRtf(before));
    EXPECT_FALSE(doc.IsModified());
    // Indents in odd twips and a half-point size, which the control rounds, come back exact.
    ASSERT_GE(before.paragraphs.size(), 3u);
    EXPECT_EQ(before.paragraphs[0].format.leftIndent, 357);
    EXPECT_EQ(before.paragraphs[0].runs[5].format.sizeTwips, 310);
    EXPECT_TRUE(before.paragraphs[1].format.bullet);
}

TEST_F(WordPadViewTest, LinksAndParagraphSpacingComeBackFromTheControl) {
    Show(
        "{\\rtf1\\ansi\\pard\\sb123\\sa241\\sl360\\slmult1 go {\\field{\\*\\fldinst HYPERLINK "
        "\"https://example.org/x\"}"
        "{\\fldrslt{\\ul home}}} now\\par\\pard\\sl-290\\slmult0 exact\\par}");
    const rtf::Document before = doc.Model();
    ASSERT_EQ(before.paragraphs.size(), 2u);
    ASSERT_EQ(before.paragraphs[0].format.spaceBefore, 123);
    const rtf::Document taken = Taken();
    EXPECT_EQ(rtf::WriteRtf(taken), rtf::WriteRtf(before));
    rtf::Document reread;
    ASSERT_EQ(rtf::ReadRtf(rtf::WriteRtf(taken), reread), rtf::RtfReadResult::Ok);
    EXPECT_EQ(reread.paragraphs, before.paragraphs);
    bool linked = false;
    for (const rtf::Run& r : taken.paragraphs[0].runs)
        if (r.text == "home") linked = r.format.link == "https://example.org/x";
    EXPECT_TRUE(linked);
}

TEST_F(WordPadViewTest, FormatsAndSizeStepsReachTheDocument) {
    Show("{\\rtf1 alpha beta gamma}");
    view->SetSelection(6, 10);  // "beta"
    view->RunCommand(rtfcmd::kBold);
    view->RunCommand(rtfcmd::kFontLarger);
    rtf::Document d = Taken();
    ASSERT_EQ(d.paragraphs.size(), 1u);
    ASSERT_EQ(d.paragraphs[0].runs.size(), 3u);
    EXPECT_EQ(d.paragraphs[0].runs[1].text, "beta");
    EXPECT_TRUE(d.paragraphs[0].runs[1].format.bold);
    EXPECT_EQ(d.paragraphs[0].runs[1].format.sizeTwips, 240);  // 10 pt + 2
    EXPECT_FALSE(d.paragraphs[0].runs[0].format.bold);
    EXPECT_TRUE(doc.IsModified());
    // No selection: the whole text takes the caret's size plus the step; 128 pt is the top.
    view->SelectNone();
    view->SetInsertionPoint(1);
    for (int i = 0; i < 70; ++i) view->RunCommand(rtfcmd::kFontLarger);
    d = Taken();
    for (const rtf::Run& r : d.paragraphs[0].runs) EXPECT_EQ(r.format.sizeTwips, 2560) << r.text;
    // Paragraph rules through the view: a right indent and a tab for the caret's paragraph.
    view->ApplyToSelectedParagraphs([](rtf::ParaFormat& f) {
        f.rightIndent = 1440;
        f.tabs = {720};
    });
    d = Taken();
    EXPECT_EQ(d.paragraphs[0].format.rightIndent, 1440);
    EXPECT_EQ(d.paragraphs[0].format.tabs, std::vector<int32_t>{720});
}

TEST_F(WordPadViewTest, FindAndReplaceKeepTheFormatsAroundThem) {
    // A picture before the words: positions after it still match the control's.
    Show("{\\rtf1 {\\pict\\pngblip\\picw1\\pich1 89504e47}one {\\b cat} Cat\\par two {\\i cat}s}");
    int notFound = 0;
    view->onTextNotFound = [&notFound] { ++notFound; };
    wxFindReplaceData& find = view->FindData();
    find.SetFindString("cat");
    find.SetFlags(wxFR_DOWN | wxFR_MATCHCASE);
    view->SetInsertionPoint(0);
    ASSERT_TRUE(view->FindNext());
    EXPECT_EQ(view->GetStringSelection(), "cat");
    EXPECT_EQ(view->GetSelectionRange(), wxRichTextRange(5, 8));
    ASSERT_TRUE(view->FindNext());  // "Cat" differs in case: the one in the second paragraph
    EXPECT_EQ(view->GetSelectionRange(), wxRichTextRange(17, 20));
    EXPECT_FALSE(view->FindNext());
    EXPECT_EQ(notFound, 1);
    // Up from the end, whole words: "cats" is no match.
    find.SetFlags(wxFR_WHOLEWORD);
    view->SelectNone();
    view->SetInsertionPoint(view->GetLastPosition());
    ASSERT_TRUE(view->FindNext());
    EXPECT_EQ(view->GetSelectionRange(), wxRichTextRange(9, 12));

    // Replace: the selected match goes, the next one is selected.
    find.SetFlags(wxFR_DOWN);
    find.SetReplaceString("dog");
    view->SetSelection(5, 8);
    ASSERT_TRUE(view->ReplaceCurrentAndFindNext());
    EXPECT_EQ(view->GetSelectionRange(), wxRichTextRange(9, 12));
    rtf::Document d = Taken();
    ASSERT_EQ(d.paragraphs.size(), 2u);
    EXPECT_EQ(d.PlainText(), "one dog Cat\ntwo cats\n");
    // Replace All: each replacement in the format of the text it replaced.
    find.SetReplaceString("wolf");
    EXPECT_EQ(view->ReplaceAll(), 2);
    d = Taken();
    EXPECT_EQ(d.PlainText(), "one dog wolf\ntwo wolfs\n");
    auto runOf = [](const rtf::Paragraph& p, const std::string& text) -> const rtf::Run* {
        for (const rtf::Run& r : p.runs)
            if (r.text.find(text) != std::string::npos) return &r;
        return nullptr;
    };
    const rtf::Run* dog = runOf(d.paragraphs[0], "dog");
    ASSERT_TRUE(dog);
    EXPECT_TRUE(dog->format.bold);
    const rtf::Run* wolf = runOf(d.paragraphs[1], "wolf");
    ASSERT_TRUE(wolf);
    EXPECT_TRUE(wolf->format.italic);
    EXPECT_EQ(d.pictures.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view->ReplaceAll(), 0);
}

// In a document window (a tab), a change of the document shows the change mark in the tab, as
// the text windows' tabs do.
TEST_F(WordPadViewTest, TheTabMarksAChange) {
    orv::test::WriteFile(dir / "d.rtf", "{\\rtf1 plain}");
    doc.typeCode = 306;
    ASSERT_TRUE(doc.Open(dir / "d.rtf"));
    auto* parent = new wxMDIParentFrame(nullptr, wxID_ANY, "Orvella", wxDefaultPosition, wxSize(700, 500));
    parent->Show();
    auto* child = new wxMDIChildFrame(parent, wxID_ANY, "d.rtf");
    new CWordPadView(child, doc, WordPadViewHost{});
    child->Show();
    const auto idle = [this] {
        for (int i = 0; i < 10; ++i) {
            Pump();
            wxTheApp->ProcessIdle();
        }
    };
    idle();
    EXPECT_EQ(child->GetTitle(), "d.rtf");
    doc.SetModified(true);
    idle();
    EXPECT_EQ(child->GetTitle(), "d.rtf *");
    EXPECT_EQ(parent->GetTitle(), "* Orvella");
    doc.SetModified(false);
    idle();
    EXPECT_EQ(child->GetTitle(), "d.rtf");
    EXPECT_EQ(parent->GetTitle(), "Orvella");
    parent->Destroy();
    Pump();
}

TEST_F(WordPadViewTest, WrapModesLayOutAtTheirWidthAndAreKept) {
    std::string words;
    for (int i = 0; i < 25; ++i) words += "word" + std::to_string(i) + " ";  // over 800 pixels, under 22 inches
    Show("{\\rtf1 " + words + "}");
    auto lines = [this] {
        auto* para = wxDynamicCast(view->GetBuffer().GetChildren().GetFirst()->GetData(), wxRichTextParagraph);
        return para ? int(para->GetLines().size()) : -1;
    };
    // The window gets its size from the X server, and the text its lines from that size.
    EXPECT_TRUE(orv::test::PumpUntil([&] { return lines() > 1; }, 5000)) << lines() << " line(s)";
    const int clientWidth = view->GetClientSize().x;
    EXPECT_EQ(view->WrapMode(), 1);
    EXPECT_LE(view->GetVirtualSize().x, clientWidth);
    // The switch goes 1, 2, 0; each mode is kept in the settings.
    view->RunCommand(rtfcmd::kWrapSwitch);
    Pump();
    EXPECT_EQ(view->WrapMode(), 2);
    EXPECT_GT(lines(), 1);  // the printed page's width: about six inches at the default margins
    view->RunCommand(rtfcmd::kWrapSwitch);
    Pump();
    EXPECT_EQ(view->WrapMode(), 0);
    EXPECT_EQ(lines(), 1);  // no wrap: one line, wider than the window, scrolled sideways
    EXPECT_GT(view->GetVirtualSize().x, clientWidth);
    view->RunCommand(rtfcmd::kWordWrap);
    Pump();
    EXPECT_EQ(view->WrapMode(), 1);
    EXPECT_GT(lines(), 1);
    EXPECT_EQ(storedWrap, (std::vector<int>{2, 0, 1}));

    // Wrapped to the page: a wider paper (landscape) after a printer change gives fewer lines.
    view->SetWrapMode(2);
    Pump();
    const int portrait = lines();
    wxPrintData& printer = WordPadPrintData();
    const wxPrintData before = printer;
    printer.SetPaperId(wxPAPER_A4);
    printer.SetOrientation(wxLANDSCAPE);
    EXPECT_EQ(PaperWidthTwips(printer), 16838);
    ASSERT_EQ(printerObservers.size(), 1u);
    printerObservers[0]();
    Pump();
    EXPECT_LT(lines(), portrait);
    printer = before;
    // A closed view no longer listens.
    frame->Destroy();
    frame = nullptr;
    Pump();
    EXPECT_FALSE(printerObservers[0]);
}

// A status bar that notes every text put in its first pane, with whether the wait cursor was
// on and whether the pane was painted before the next text came.
class NotingStatusBar : public wxStatusBar {
public:
    explicit NotingStatusBar(wxWindow* parent) : wxStatusBar(parent) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            if (!texts.empty()) texts.back().painted = true;
            e.Skip();
        });
    }
    void DoUpdateStatusText(int pane) override {
        if (pane == 0) texts.push_back({GetStatusText(0).utf8_string(), wxIsBusy(), false});
        wxStatusBar::DoUpdateStatusText(pane);
    }
    struct Shown {
        std::string text;
        bool busy, painted;
    };
    std::vector<Shown> texts;
};

TEST_F(WordPadViewTest, WrapCommandSaysFormattingInTheMessageBarWhileItLaysOut) {
    std::string words;
    for (int i = 0; i < 400; ++i) words += "word" + std::to_string(i) + (i % 40 == 39 ? "\\par " : " ");
    Show("{\\rtf1 " + words + "}");
    auto* bar = new NotingStatusBar(frame);
    frame->SetStatusBar(bar);
    frame->SetStatusText("Ready", 0);
    // The new bar is on the screen (it painted its text) before the commands: a bar not yet shown
    // has nothing to draw at once.
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !bar->texts.empty() && bar->texts.back().painted; }));
    // The wrap switch as the window's menu sends it: mode 1 to 2, then Word Wrap back to 1.
    for (int command : {rtfcmd::kWrapSwitch, rtfcmd::kWordWrap}) {
        SCOPED_TRACE(command);
        bar->texts.clear();
        wxCommandEvent menu(wxEVT_MENU,
                            orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); }));
        view->GetEventHandler()->ProcessEvent(menu);
        ASSERT_EQ(bar->texts.size(), 2u);
        EXPECT_EQ(bar->texts[0].text, "Formatting... Please wait.");
        EXPECT_TRUE(bar->texts[0].busy) << "the wait cursor shows while the text is laid out";
        EXPECT_TRUE(bar->texts[0].painted) << "the message is drawn before the layout starts";
        EXPECT_EQ(bar->texts[1].text, "Ready");
        EXPECT_FALSE(wxIsBusy());
        EXPECT_EQ(bar->GetStatusText(0), "Ready");
    }
    EXPECT_EQ(view->WrapMode(), 1);
    // A command that leaves the mode as it is lays nothing out again.
    bar->texts.clear();
    view->RunCommand(rtfcmd::kWordWrap);
    EXPECT_TRUE(bar->texts.empty());
}

std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A Windows metafile of 200 x 100 units: a rectangle filled red over all of it.
std::string RedRectangleMetafile() {
    std::string out;
    auto u16 = [&out](unsigned v) {
        out += char(v & 255);
        out += char(v >> 8);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(1), u16(9), u16(0x300), u32(40), u16(1), u32(7), u16(0);  // header: 40 words in all
    u32(5), u16(0x020B), u16(0), u16(0);                          // window origin 0, 0
    u32(5), u16(0x020C), u16(100), u16(200);                      // window extent 200 x 100
    u32(7), u16(0x02FC), u16(0), u32(0x0000FF), u16(0);           // solid red brush
    u32(4), u16(0x012D), u16(0);                                  // selected
    u32(7), u16(0x041B), u16(100), u16(200), u16(0), u16(0);      // rectangle
    u32(3), u16(0);                                               // end
    return out;
}

TEST_F(WordPadViewTest, DibAndMetafilePicturesAreDrawn) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    RunTool("/usr/bin/convert -size 8x6 xc:blue BMP3:" + Quote(dir / "blue.bmp"));
    const std::string bmp = orv::test::ReadFile(dir / "blue.bmp");
    ASSERT_GT(bmp.size(), 14u);
    const std::string dib = bmp.substr(14);  // a packed DIB: the BMP file without its file header
    const std::string wmf = RedRectangleMetafile();
    Show("{\\rtf1 a{\\pict\\dibitmap0\\picw8\\pich6\\picwgoal1200\\pichgoal900 " + HexOf(dib) +
         "}b{\\pict\\wmetafile8\\picw5292\\pich2646\\picwgoal3000\\pichgoal1500 " + HexOf(wmf) + "}c}");
    std::vector<wxImage> shown;
    auto* para = wxDynamicCast(view->GetBuffer().GetChildren().GetFirst()->GetData(), wxRichTextParagraph);
    ASSERT_TRUE(para);
    for (auto node = para->GetChildren().GetFirst(); node; node = node->GetNext())
        if (auto* img = RichTextAs<wxRichTextImage>(node->GetData())) {
            wxImage image;
            ASSERT_TRUE(img->GetImageBlock().Load(image));
            shown.push_back(image);
        }
    ASSERT_EQ(shown.size(), 2u);
    auto centre = [](const wxImage& i) {
        const int x = i.GetWidth() / 2, y = i.GetHeight() / 2;
        return wxColour(i.GetRed(x, y), i.GetGreen(x, y), i.GetBlue(x, y));
    };
    EXPECT_EQ(centre(shown[0]), wxColour(0, 0, 255));
    EXPECT_EQ(centre(shown[1]), wxColour(255, 0, 0));
    EXPECT_EQ(shown[1].GetWidth(), 200);
    // Their own bytes go back into the document unchanged.
    const rtf::Document d = Taken();
    ASSERT_EQ(d.pictures.size(), 2u);
    EXPECT_EQ(std::string(d.pictures[0].data.begin(), d.pictures[0].data.end()), dib);
    EXPECT_EQ(d.pictures[1].kind, rtf::PictureKind::Wmf);
    EXPECT_EQ(std::string(d.pictures[1].data.begin(), d.pictures[1].data.end()), wmf);
}

// An embedded PNG goes through the gate for pixels: the 48 KB PNG of 20000 x 20000 as a
// \pngblip is refused from its header and drawn as a grey box of at most a page, its bytes kept;
// a small one is drawn. In a child whose address space may grow by 512 MB.
TEST(WordPadPictures, AHugeEmbeddedPngIsRefusedWithinBoundsAndItsBytesKept) {
    struct Row {
        uint32_t side;
        bool drawn;
    };
    for (const Row& r : {Row{20000, false}, Row{40, true}}) {
        SCOPED_TRACE(r.side);
        const std::string png = orv::test::huge::LargePng(r.side);
        const std::string side = std::to_string(r.side);
        const std::string text = "{\\rtf1 a{\\pict\\pngblip\\picw" + side + "\\pich" + side + " " + HexOf(png) + "}b}";
        const orv::test::BoundedRun run = orv::test::RunBounded(
            [&] {
                rtf::Document doc;
                rtf::ReadRtf(text, doc);
                if (doc.pictures.size() != 1) return false;
                wxRichTextBuffer buffer;
                ModelToBuffer(doc, buffer);
                auto* para = wxDynamicCast(buffer.GetChildren().GetFirst()->GetData(), wxRichTextParagraph);
                for (auto node = para ? para->GetChildren().GetFirst() : nullptr; node; node = node->GetNext())
                    if (auto* img = RichTextAs<wxRichTextImage>(node->GetData())) {
                        // Drawn: the control keeps the PNG's own bytes; refused: a grey box.
                        const wxRichTextImageBlock& block = img->GetImageBlock();
                        const bool ownBytes =
                            block.GetImageType() == wxBITMAP_TYPE_PNG && block.GetDataSize() == png.size();
                        return ownBytes == r.drawn && BufferToModel(buffer, doc).pictures.size() == 1 &&
                               BufferToModel(buffer, doc).pictures[0].data.size() == png.size();
                    }
                return false;
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.seconds, 3);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

TEST_F(WordPadViewTest, RtfOnTheClipboardWithXclipAndPandoc) {
    if (!orv::test::HaveTool("/usr/bin/xclip") || !orv::test::HaveTool("/usr/bin/pandoc"))
        ORV_SKIP_MISSING() << "xclip or pandoc missing";
    Show("{\\rtf1 one {\\b two} three}");
    view->SetSelection(0, 7);  // "one two"
    view->RunCommand(rtfcmd::kCopy);
    const std::string copied =
        RunServed("timeout 10 /usr/bin/xclip -o -selection clipboard -t text/rtf", [this] { Pump(); });
    orv::test::WriteFile(dir / "copied.rtf", copied);
    const std::string md = RunTool("/usr/bin/pandoc -f rtf -t markdown " + Quote(dir / "copied.rtf"));
    EXPECT_NE(md.find("one **two**"), std::string::npos) << copied << "\n" << md;
    const std::string text =
        RunServed("timeout 10 /usr/bin/xclip -o -selection clipboard -t UTF8_STRING", [this] { Pump(); });
    EXPECT_EQ(text, "one two");

    // RTF placed by xclip pastes formatted at the caret.
    orv::test::WriteFile(dir / "in.rtf", "{\\rtf1 {\\i slanted}}");
    std::thread server([&] {
        RunTool("timeout 5 /usr/bin/xclip -i -quiet -loops 1 -selection clipboard -t text/rtf " +
                Quote(dir / "in.rtf") + " >/dev/null 2>&1");
    });
    for (int i = 0; i < 60; ++i) {
        Pump();
        wxMilliSleep(5);
    }
    view->SelectNone();
    view->SetInsertionPoint(view->GetLastPosition());
    view->RunCommand(rtfcmd::kPaste);
    server.join();
    const rtf::Document d = Taken();
    ASSERT_EQ(d.paragraphs.size(), 1u);
    EXPECT_EQ(d.PlainText(), "one two threeslanted\n");
    ASSERT_FALSE(d.paragraphs[0].runs.empty());
    EXPECT_TRUE(d.paragraphs[0].runs.back().format.italic);
    EXPECT_EQ(d.paragraphs[0].runs.back().text, "slanted");
}

// With "Notify file changes" on, the window says when another program deletes or renames its
// file; with it off, it keeps quiet, as the option stands when the file changes.
TEST_F(WordPadViewTest, AFileDeletedOrRenamedByAnotherProgramIsSaid) {
    orv::test::WatchedKind kind{orv::app::ViewerKind::Rtf, 306, ".rtf", "{\\rtf1\\ansi watched\\par}",
                                [](orv::app::ViewerRegistry& registry, std::function<bool()> notify) {
                                    RtfViewerOptions options;
                                    options.notifyChange = std::move(notify);
                                    RegisterRtfViewer(registry, std::move(options));
                                }};
    orv::test::CheckDeletedOrRenamedFileIsSaid(kind, dir.Path(), owner.notifier.shown, [this] { Pump(); });
}

}  // namespace
