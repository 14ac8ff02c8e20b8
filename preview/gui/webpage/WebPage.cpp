// The loadable module of the HTML view: an IHtmlPage over the toolkit's web view. It is the only
// code of the program linked with the web view, so loading it is what brings in the browser
// engine.
#include <dlfcn.h>

#include <cstring>

#include <gtk/gtk.h>
#include <wx/webview.h>

#include "preview/gui/HtmlPage.h"
#include "common/gui/ToolkitText.h"

namespace orv::preview {
namespace {

// The engine's printing calls, taken from the engine library the web view already loaded (the
// module is built without the engine's development files).
struct EnginePrinting {
    using NewOperation = GObject* (*)(GtkWidget* view);
    using SetSettings = void (*)(GObject* operation, GtkPrintSettings* settings);
    using SetPageSetup = void (*)(GObject* operation, GtkPageSetup* setup);
    using Print = void (*)(GObject* operation);
    using MimeSupported = gboolean (*)(GObject* responseDecision);
    using Ignore = void (*)(GObject* decision);
    NewOperation newOperation = nullptr;
    SetSettings setSettings = nullptr;
    SetPageSetup setPageSetup = nullptr;
    Print print = nullptr;
    MimeSupported mimeSupported = nullptr;
    Ignore ignore = nullptr;

    static const EnginePrinting& Get() {
        static const EnginePrinting calls = [] {
            EnginePrinting c;
            void* lib = ::dlopen("libwebkit2gtk-4.0.so.37", RTLD_NOW | RTLD_NOLOAD);
            if (!lib) lib = ::dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_NOLOAD);
            if (!lib) return c;
            c.newOperation = reinterpret_cast<NewOperation>(::dlsym(lib, "webkit_print_operation_new"));
            c.setSettings = reinterpret_cast<SetSettings>(::dlsym(lib, "webkit_print_operation_set_print_settings"));
            c.setPageSetup = reinterpret_cast<SetPageSetup>(::dlsym(lib, "webkit_print_operation_set_page_setup"));
            c.print = reinterpret_cast<Print>(::dlsym(lib, "webkit_print_operation_print"));
            c.mimeSupported =
                reinterpret_cast<MimeSupported>(::dlsym(lib, "webkit_response_policy_decision_is_mime_type_supported"));
            c.ignore = reinterpret_cast<Ignore>(::dlsym(lib, "webkit_policy_decision_ignore"));
            return c;
        }();
        return calls;
    }
    bool Ok() const { return newOperation && setSettings && setPageSetup && print && mimeSupported && ignore; }
};

// The engine's load events (WebKitLoadEvent) and the policy decision about a response.
constexpr int kLoadFinished = 3;
constexpr int kDecisionResponse = 2;

bool IsBlank(const char* uri) { return !uri || !*uri || std::strcmp(uri, "about:blank") == 0; }

class WebPage final : public IHtmlPage {
public:
    explicit WebPage(wxWebView* web) : web_(web) {}

    wxWindow* Window() override { return web_; }
    void LoadUrl(const std::string& url) override { web_->LoadURL(orv::gui::ToolkitText(url)); }
    void SetPage(const std::string& html, const std::string& baseUrl) override {
        web_->SetPage(orv::gui::ToolkitText(html), orv::gui::ToolkitText(baseUrl));
    }
    void Reload() override { web_->Reload(); }
    void Stop() override { web_->Stop(); }
    void SetZoomFactor(double factor) override {
        // The whole layout grows, pictures included, not the text alone.
        if (web_->CanSetZoomType(wxWEBVIEW_ZOOM_TYPE_LAYOUT)) web_->SetZoomType(wxWEBVIEW_ZOOM_TYPE_LAYOUT);
        web_->SetZoomFactor(float(factor));
    }
    bool Find(const std::string& text, unsigned flags) override {
        int wxFlags = wxWEBVIEW_FIND_HIGHLIGHT_RESULT;
        if (flags & kFindBackwards) wxFlags |= wxWEBVIEW_FIND_BACKWARDS;
        if (flags & kFindMatchCase) wxFlags |= wxWEBVIEW_FIND_MATCH_CASE;
        if (flags & kFindWholeWord) wxFlags |= wxWEBVIEW_FIND_ENTIRE_WORD;
        return web_->Find(orv::gui::ToolkitText(text), wxFlags) != wxNOT_FOUND;
    }
    void Print() override { web_->Print(); }
    void Copy() override { web_->Copy(); }
    void PrintToPdf(const std::string& url, const std::string& pdfPath, bool a4, bool landscape,
                    std::function<void(bool ok)> done) override {
        auto* view = static_cast<GtkWidget*>(web_->GetNativeBackend());
        if (!EnginePrinting::Get().Ok() || !view || pdfDone_) {
            done(false);
            return;
        }
        pdfDone_ = std::move(done);
        pdfUrl_ = url;
        pdfPath_ = pdfPath;
        a4_ = a4;
        landscape_ = landscape;
        if (!connected_) {
            connected_ = view;
            // The view's own blank page comes and goes with events of its own: only ours count.
            g_signal_connect(view, "load-failed", G_CALLBACK(+[](GtkWidget*, int, char* uri, GError*, gpointer self) {
                                 auto* page = static_cast<WebPage*>(self);
                                 if (page->loading_ && !IsBlank(uri)) {
                                     page->loading_ = false;
                                     page->FinishPdf(false);
                                 }
                                 return gboolean(FALSE);
                             }),
                             this);
            g_signal_connect(view, "load-changed", G_CALLBACK(+[](GtkWidget* v, int event, gpointer self) {
                                 auto* page = static_cast<WebPage*>(self);
                                 if (event == kLoadFinished && page->loading_ &&
                                     !IsBlank(orv::gui::TextFromToolkit(page->web_->GetCurrentURL()).c_str()))
                                     page->PrintLoadedPage(v);
                             }),
                             this);
            // A file the engine cannot show (a word-processor document) is never saved as a
            // download while a page is printed: its load fails and the job prints its text.
            g_signal_connect(view, "decide-policy",
                             G_CALLBACK(+[](GtkWidget*, GObject* decision, int type, gpointer self) {
                                 auto* page = static_cast<WebPage*>(self);
                                 const EnginePrinting& engine = EnginePrinting::Get();
                                 if (!page->loading_ || type != kDecisionResponse || engine.mimeSupported(decision))
                                     return gboolean(FALSE);
                                 engine.ignore(decision);
                                 return gboolean(TRUE);
                             }),
                             this);
        }
        // The blank page the view starts with loads first: a load asked for meanwhile would
        // cancel it, and its end would look like the end of ours.
        if (pendingLoad_) g_source_remove(pendingLoad_);
        pendingLoad_ = g_timeout_add(
            20,
            +[](gpointer self) -> gboolean {
                auto* page = static_cast<WebPage*>(self);
                if (page->web_->IsBusy()) return G_SOURCE_CONTINUE;
                page->pendingLoad_ = 0;
                page->loading_ = true;
                page->web_->LoadURL(orv::gui::ToolkitText(page->pdfUrl_));
                return G_SOURCE_REMOVE;
            },
            this);
    }
    ~WebPage() override {
        // Nothing of the engine's may call back into a page that went.
        if (pendingLoad_) g_source_remove(pendingLoad_);
        if (operation_) g_signal_handlers_disconnect_by_data(operation_, this);
        if (connected_) g_signal_handlers_disconnect_by_data(connected_, this);
    }
    std::string CurrentUrl() const override { return orv::gui::TextFromToolkit(web_->GetCurrentURL()); }
    bool IsBusy() const override { return web_->IsBusy(); }

private:
    void PrintLoadedPage(GtkWidget* view) {
        loading_ = false;
        if (!pdfDone_ || printing_) return;
        printing_ = true;
        const EnginePrinting& engine = EnginePrinting::Get();
        GObject* operation = engine.newOperation(view);
        GtkPrintSettings* settings = gtk_print_settings_new();
        // The toolkit's file printer writes the pages as PDF; nothing goes to a printer here.
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gchar* uri = g_filename_to_uri(pdfPath_.c_str(), nullptr, nullptr);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        GtkPageSetup* setup = gtk_page_setup_new();
        GtkPaperSize* paper = gtk_paper_size_new(a4_ ? GTK_PAPER_NAME_A4 : GTK_PAPER_NAME_LETTER);
        gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
        gtk_page_setup_set_orientation(setup,
                                       landscape_ ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
        gtk_print_settings_set_orientation(settings,
                                           landscape_ ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
        engine.setSettings(operation, settings);
        engine.setPageSetup(operation, setup);
        gtk_paper_size_free(paper);
        g_object_unref(setup);
        g_object_unref(settings);
        g_signal_connect(operation, "failed", G_CALLBACK(+[](GObject*, GError*, gpointer self) {
                             static_cast<WebPage*>(self)->operationFailed_ = true;
                         }),
                         this);
        g_signal_connect(operation, "finished", G_CALLBACK(+[](GObject* op, gpointer self) {
                             auto* page = static_cast<WebPage*>(self);
                             g_signal_handlers_disconnect_by_data(op, self);
                             page->operation_ = nullptr;
                             page->FinishPdf(!page->operationFailed_);
                             g_object_unref(op);
                         }),
                         this);
        operationFailed_ = false;
        operation_ = operation;
        engine.print(operation);
    }
    void FinishPdf(bool ok) {
        std::function<void(bool)> done = std::move(pdfDone_);
        pdfDone_ = nullptr;
        printing_ = false;
        // Told from the event loop, not from inside the engine's signal.
        if (done) web_->CallAfter([done, ok] { done(ok); });
    }

    wxWebView* web_;  // owned by its parent window
    std::function<void(bool)> pdfDone_;
    std::string pdfUrl_, pdfPath_;
    GtkWidget* connected_ = nullptr;  // the view whose load signals reach this page
    GObject* operation_ = nullptr;    // the print under way, until it finished
    guint pendingLoad_ = 0;           // the wait for the view's blank page, until the load starts
    bool a4_ = false, landscape_ = false, loading_ = false, printing_ = false, operationFailed_ = false;
};

}  // namespace
}  // namespace orv::preview

extern "C" __attribute__((visibility("default"))) orv::preview::IHtmlPage* OrvCreateHtmlPage(int version,
                                                                                             wxWindow* parent,
                                                                                             int* failure) {
    using namespace orv::preview;
    auto fail = [failure](HtmlPageFailure f) -> IHtmlPage* {
        if (failure) *failure = static_cast<int>(f);
        return nullptr;
    };
    if (version != kHtmlPageInterfaceVersion) return fail(HtmlPageFailure::WrongVersion);
    if (!parent || !wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return fail(HtmlPageFailure::NoWebEngine);
    wxWebView* web = wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                                    wxWebViewBackendDefault, wxBORDER_NONE);
    if (!web) return fail(HtmlPageFailure::NoWebEngine);
    // A local page: no context menu of the browser's own, no developer tools; the page runs with
    // the engine's default rules for file: pages (no universal file access).
    web->EnableContextMenu(false);
    web->EnableAccessToDevTools(false);
    if (failure) *failure = static_cast<int>(HtmlPageFailure::None);
    return new WebPage(web);
}
