// The RTF view in a real frame: the document shown and taken back unchanged, formats applied to
// a selection, font-size steps, paragraph changes, and RTF on the clipboard exchanged with xclip
// and read by pandoc.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <atomic>
#include <thread>

#include "common/Notifier.h"
#include "docviewers/gui/RtfBufferMapping.h"
#include "docviewers/gui/WordPadView.h"
#include "docviewers/rtf/RtfReader.h"
#include "tests/docviewers/HexTestSupport.h"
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
    bool AskSaveName(std::string&, int&) override { return false; }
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

}  // namespace
