// The HTML view over its page module: the browser engine arrives only with the first view, a
// view renders a real page, and a module that cannot be used leaves a view that
// says so in plain words (and whose commands do nothing) instead of an empty pane.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/prntbase.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <atomic>
#include <thread>

#include "common/Notifier.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "preview/gui/HtmlView.h"
#include "tests/support/TestSupport.h"

using namespace orv::preview;
namespace fs = std::filesystem;

namespace {

// The least document a view needs. Open only records the path and never touches the disk, so a
// test may open a file first and write it afterwards.
class PageDocument : public orv::app::ViewerDocument {
public:
    orv::app::ViewerKind Kind() const override { return orv::app::ViewerKind::Html; }
    bool Open(const fs::path& file) override { return path = file, true; }
};

// Looks for the engine's library among the files mapped into this process, which shows whether it
// is loaded without calling into it.
bool WebEngineLoaded() { return orv::test::ReadFile("/proc/self/maps").find("libwebkit2gtk") != std::string::npos; }

// One round may queue work for the next, so a few are run. This does not wait for time to pass;
// callers that need that sleep between calls.
void PumpHtml() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Owns a shown top-level frame for the length of a scope. A view made with the frame as parent is
// deleted along with it, so tests keep only a plain pointer to the view.
struct Window {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "html", wxDefaultPosition, wxSize(400, 300));
    Window() { frame->Show(); }
    ~Window() {
        // Destroy only queues a top-level window for deletion; the pumping afterwards is what lets
        // the frame and its children really go before the next test.
        frame->Destroy();
        PumpHtml();
    }
};

}  // namespace

TEST(HtmlView, WebEngineLoadsWithTheFirstViewAndRendersThePage) {
    // A loaded library normally stays mapped, so this holds only if no earlier test in the same
    // process has made an HTML view.
    ASSERT_FALSE(WebEngineLoaded()) << "nothing before an HTML view may bring in the browser engine";
    orv::test::ScratchDir scratch;
    PageDocument doc;
    // The space and the "#" must be escaped in the file URI; a bare "#" would start a fragment and
    // cut the name short.
    doc.Open(scratch / "a page#1.html");
    orv::test::WriteFile(doc.path, "<html><body><p>alpha findme</p><p>beta</p></body></html>\n");
    Window w;
    auto* view = new CMyView(doc, w.frame);
    ASSERT_TRUE(view->HasPage()) << view->PageError();
    EXPECT_TRUE(view->PageError().empty());
    EXPECT_TRUE(WebEngineLoaded());

    const std::string uri = FileUriOf(doc.path);
    // Waits for the address as well as for idleness, because a view whose load has not started yet
    // may also be not busy. The limit is 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && (view->IsBusy() || view->CurrentUrl() != uri); ++i) {
        PumpHtml();
        wxMilliSleep(10);
    }
    EXPECT_EQ(view->CurrentUrl(), uri);
    EXPECT_FALSE(view->FindEditorSelection("")) << "an empty selection finds nothing";
}

// RenderHtmlToPdf from a worker (as a print job calls it) while this thread runs the events.
bool RenderFromWorker(const fs::path& html, const fs::path& pdf, bool a4, bool landscape,
                      const std::function<bool()>& cancelled = {}) {
    // ok is a plain bool: the worker writes it before it sets done, and it is read only after the
    // join, so the two threads never touch it at once.
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = RenderHtmlToPdf(html, pdf, a4, landscape, cancelled, std::chrono::seconds(60));
        done = true;
    });
    // The engine's work arrives through the toolkit's main loop.
    while (!done) {
        // This thread has to keep running events until the worker is finished; joining straight
        // away would leave the engine's work undelivered while the worker waits for it.
        wxTheApp->Yield(true);
        PumpHtml();
        wxMilliSleep(5);
    }
    worker.join();
    PumpHtml();
    return ok;
}

TEST(HtmlView, HtmlPrintsAsItsRenderedPageIntoAPdf) {
    if (!orv::test::HaveTool("/usr/bin/pdftotext") || !orv::test::HaveTool("/usr/bin/pdfinfo"))
        ORV_SKIP_MISSING() << "poppler-utils";
    orv::test::ScratchDir scratch;
    const fs::path html = scratch / "report #2.html";
    orv::test::WriteFile(html,
                         "<html><head><style>.gone{display:none}</style></head><body>"
                         "<h1>Harvest &amp; Report</h1><p class=\"gone\">hidden words</p>"
                         "<p>caf&eacute; <b>totals</b></p></body></html>\n");
    // Page sizes are in points, 72 to the inch: Letter is 8.5 x 11 inches, so 612 x 792, and A4 on
    // its side is 297 x 210 mm, so 842 x 595.
    struct Row {
        const char* name;
        bool a4, landscape;
        const char* size;  // pdfinfo's page size
    } rows[] = {
        {"Letter, portrait", false, false, "612 x 792"},
        {"A4, landscape", true, true, "842 x 595"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path pdf = scratch / "page.pdf";
        ASSERT_TRUE(RenderFromWorker(html, pdf, r.a4, r.landscape));
        const std::string text = orv::RunProcessCapture({"/usr/bin/pdftotext", pdf.string(), "-"}).value_or("");
        EXPECT_NE(text.find("Harvest & Report"), std::string::npos) << text;
        // The two bytes are the UTF-8 form of the e with an acute accent, so this checks that the
        // entity was resolved and that the bold tag left the words on one line.
        EXPECT_NE(text.find("caf\xC3\xA9 totals"), std::string::npos) << text;
        EXPECT_EQ(text.find("<h1>"), std::string::npos) << "the page, not its source";
        EXPECT_EQ(text.find("hidden words"), std::string::npos) << "styles apply";
        const std::string info = orv::RunProcessCapture({"/usr/bin/pdfinfo", pdf.string()}).value_or("");
        // pdfinfo pads its labels to a column, so the run of spaces is part of the match.
        EXPECT_NE(info.find(std::string("Page size:       ") + r.size), std::string::npos) << info;
        // Both rows write to the same name; removing the file keeps the second row from passing on
        // the first row's output.
        fs::remove(pdf);
    }
    // A page that does not load, a file the engine cannot show (never saved as a download), and
    // a job cancelled at once, give no document.
    EXPECT_FALSE(RenderFromWorker(scratch / "absent.html", scratch / "absent.pdf", false, false));
    orv::test::WriteFile(scratch / "letter.doc",
                         std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
    EXPECT_FALSE(RenderFromWorker(scratch / "letter.doc", scratch / "letter.pdf", false, false));
    EXPECT_FALSE(fs::exists(scratch / "letter.pdf"));
    EXPECT_FALSE(RenderFromWorker(html, scratch / "cancelled.pdf", false, false, [] { return true; }));
    // Gives late work of the cancelled job a chance to run; without it the check below could pass
    // just before a file appears.
    for (int i = 0; i < 100; ++i) {
        wxTheApp->Yield(true);
        PumpHtml();
    }
    EXPECT_FALSE(fs::exists(scratch / "cancelled.pdf"));
}

// Print Preview of a page that cannot be printed (a file the engine does not show) says so and
// opens no preview.
TEST(HtmlView, PrintPreviewThatCannotBeMadeSaysSo) {
    // Collects notices instead of showing them, and answers a question at once with its fallback
    // so that nothing waits for a person.
    struct Notes : orv::Notifier {
        void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
        void AskAsync(orv::Question q, orv::AnswerCallback reply) override { reply({q.fallback, {}}); }
        std::vector<std::string> shown;
    } notes;
    orv::SetNotifier(&notes);
    orv::test::ScratchDir scratch;
    PageDocument doc;
    doc.Open(scratch / "letter.doc");
    orv::test::WriteFile(doc.path, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
    {
        Window w;
        auto* view = new CMyView(doc, w.frame);
        ASSERT_TRUE(view->HasPage()) << view->PageError();
        for (int i = 0; i < 500 && view->IsBusy(); ++i) {
            PumpHtml();
            wxMilliSleep(10);
        }
        // True means only that the preview was started. The failure arrives later through the
        // notifier, which is why the loop below runs events for up to 6000 rounds of 10 ms, at
        // least a minute.
        ASSERT_TRUE(view->PrintPreview());
        for (int i = 0; i < 6000 && notes.shown.empty(); ++i) {
            wxTheApp->Yield(true);
            PumpHtml();
            wxMilliSleep(10);
        }
    }
    // The notifier lives on this test's stack, so it is taken out before the assertions below can
    // end the test.
    orv::SetNotifier(nullptr);
    ASSERT_EQ(notes.shown.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with these words.
    EXPECT_EQ(notes.shown[0].rfind("Print Preview failed: ", 0), 0u) << notes.shown[0];
    for (wxWindow* top : wxTopLevelWindows) EXPECT_EQ(dynamic_cast<wxPreviewFrame*>(top), nullptr);
}

TEST(HtmlView, ModuleLoaderReportsWhyAModuleCannotBeUsed) {
    orv::test::ScratchDir scratch;
    orv::test::WriteFile(scratch / "not-a-library.so", "plain text, not an ELF file\n");
    struct Row {
        const char* name;
        fs::path file;
        const char* inError;
    } rows[] = {
        {"missing file", scratch / "absent.so", "absent.so"},
        {"not a library", scratch / "not-a-library.so", "not-a-library.so"},
        // A real shared library without the entry point.
        {"no entry point", "/lib/x86_64-linux-gnu/libz.so.1", kHtmlPageEntryName},
    };
    // In each row a failed load has to leave create empty and put the telling name into the error:
    // the file's name, or the entry point that was looked for.
    for (const Row& r : rows) {
        HtmlPageModule m = LoadHtmlPageModule(r.file);
        EXPECT_FALSE(m.create) << r.name;
        EXPECT_NE(m.error.find(r.inError), std::string::npos) << r.name << ": " << m.error;
    }
    HtmlPageModule real = LoadHtmlPageModule(DefaultHtmlPageModule());
    EXPECT_TRUE(real.create) << real.error;
    // A caller of another interface version gets no page, and the reason.
    if (real.create) {
        Window w;
        int failure = 0;
        // The caller states the interface version it was built for; one too high must be refused
        // through the failure code before a page exists, since the two sides would disagree about
        // the interface.
        EXPECT_EQ(real.create(kHtmlPageInterfaceVersion + 1, w.frame, &failure), nullptr);
        EXPECT_EQ(failure, static_cast<int>(HtmlPageFailure::WrongVersion));
    }
}

TEST(HtmlView, WithoutItsModuleTheViewSaysSoAndItsCommandsDoNothing) {
    orv::test::ScratchDir scratch;
    PageDocument doc;
    doc.Open(scratch / "p.html");
    orv::test::WriteFile(doc.path, "<p>x</p>");
    Window w;
    // The third argument names the module to load in place of the default one, so the failure can
    // be had without touching the installed module.
    auto* view = new CMyView(doc, w.frame, scratch / "absent.so");
    EXPECT_FALSE(view->HasPage());
    EXPECT_NE(view->PageError().find("could not be loaded"), std::string::npos) << view->PageError();
    EXPECT_NE(view->PageError().find("absent.so"), std::string::npos) << "the loader's reason is shown";
    // The message is what the pane shows.
    bool shown = false;
    for (wxWindow* child : view->GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(child))
            shown |= t->GetLabel().utf8_string().find("absent.so") != std::string::npos;
    EXPECT_TRUE(shown);
    // From here on the commands run with no page behind the view. They must return false, an empty
    // address or nothing at all, and must not reach for the page that is not there.
    EXPECT_FALSE(view->FindText("x", true, false, false));
    EXPECT_FALSE(view->Print());
    view->Reload();
    view->OnUpdate();
    view->ShowEditorText("<p>y</p>");
    EXPECT_EQ(view->CurrentUrl(), "");
    EXPECT_FALSE(view->IsBusy());
}
