/*
 * Shows an HTML document in a panel through a page object made by a module loaded at run time, or
 * an explanation in its place when no page can be made. Loading yields a creation function; the
 * view calls it with itself as parent, then hands its commands on to the page. Preview and PDF
 * output instead use a separate page in a hidden frame, which answers later through a callback.
 * That callback deletes the page before destroying the frame, since a page must not outlive its
 * window. The preview runs wholly on the user-interface thread, while the blocking PDF call posts
 * its work there and waits elsewhere.
 */
#include "preview/gui/HtmlView.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/print.h>
#include <wx/utils.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "common/UserFolders.h"
#include "common/gui/PrintPreviewHome.h"
#include "preview/ps/PostScriptPages.h"
#include "common/gui/ShownText.h"

namespace orv::preview {
namespace {
constexpr unsigned kIdsModuleNotLoaded = 46100;     // "...could not be loaded (%s)."
constexpr unsigned kIdsPrintPreviewFailed = 46105;  // "Print Preview failed: %s"
constexpr unsigned kIdsModuleWrongVersion = 46101;
constexpr unsigned kIdsNoWebEngine = 46102;

// Formats in two passes: the first only measures, so a long loader message is not cut. For "a %s
// b" and "xyz" it measures 7; the buffer gets 8 for the terminator and is then trimmed to 7. An
// empty or failed format comes back as it is.
std::string ModuleNotLoadedText(const std::string& reason) {
    const std::string format = LoadResourceText(kIdsModuleNotLoaded);
    const int n = std::snprintf(nullptr, 0, format.c_str(), reason.c_str());
    if (n <= 0) return format;
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), reason.c_str());
    out.resize(static_cast<size_t>(n));
    return out;
}
}  // namespace

std::filesystem::path DefaultHtmlPageModule() { return GetModuleFolder() / kHtmlPageModuleName; }

namespace {
// A page of the module in a window that is never shown, for printing into a PDF; the caller
// deletes the page and destroys the frame when done. Null (and no frame) when none can be made.
IHtmlPage* MakeHiddenPrintPage(wxFrame*& frame) {
    // Cleared first, so that a null result goes with a null frame on each path.
    frame = nullptr;
    HtmlPageModule module = LoadHtmlPageModule(DefaultHtmlPageModule());
    if (!module.create) return nullptr;
    frame = new wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(800, 1000),
                        wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW);
    // The reason is not passed on: callers learn only that there is no page.
    int failure = 0;
    IHtmlPage* page = module.create(kHtmlPageInterfaceVersion, frame, &failure);
    if (!page) {
        // Destroy, not delete, is how the toolkit takes down a top-level window.
        frame->Destroy();
        frame = nullptr;
    }
    return page;
}
}  // namespace

HtmlPageModule LoadHtmlPageModule(const std::filesystem::path& file) {
    HtmlPageModule out;
    // A usable module is never closed: dlopen counts the loads of one file and returns the same
    // handle each time.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds the module's undefined functions during the load, so a missing library or
    // function is reported here and not at some later call.
    if (!handle) {
        const char* e = ::dlerror();
        // The fallback to the path keeps the error from being empty, as dlerror may return null.
        out.error = e ? e : file.string();
        return out;
    }
    ::dlerror();
    // The dlerror call just above drops any older message, so the one read below belongs to this
    // lookup.
    void* entry = ::dlsym(handle, kHtmlPageEntryName);
    if (!entry) {
        const char* e = ::dlerror();
        out.error = e ? e : std::string(kHtmlPageEntryName);
        ::dlclose(handle);  // nothing of it is in use
        return out;
    }
    // The module's version is not checked here; it is the creation function that gets
    // kHtmlPageInterfaceVersion and may refuse.
    out.create = reinterpret_cast<CreateHtmlPageFunction>(entry);
    return out;
}

// Ends in one of two states: page_ set and its window filling the panel, or page_ null and
// pageError_ shown as text. The other methods test page_ and do nothing without it.
CMyView::CMyView(app::ViewerDocument& doc, wxWindow* parent, const std::filesystem::path& module)
    : wxPanel(parent, wxID_ANY), doc_(doc) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    HtmlPageModule m = LoadHtmlPageModule(module);
    if (!m.create) {
        pageError_ = ModuleNotLoadedText(m.error);
    } else {
        int failure = 0;
        // The panel is the parent of the page's window. As a member, page_ is destroyed before the
        // base class takes down the child windows, which is the order IHtmlPage demands.
        page_.reset(m.create(kHtmlPageInterfaceVersion, this, &failure));
        // Only WrongVersion has a text of its own; whatever else the module reports is shown as a
        // missing web engine.
        if (!page_)
            pageError_ = LoadResourceText(
                failure == static_cast<int>(HtmlPageFailure::WrongVersion) ? kIdsModuleWrongVersion : kIdsNoWebEngine);
    }
    if (page_) {
        sizer->Add(page_->Window(), 1, wxEXPAND);
    } else {
        auto* text = new wxStaticText(this, wxID_ANY, orv::gui::ShownText(pageError_));
        sizer->Add(text, 1, wxEXPAND | wxALL, 8);
        // The text is wrapped again at each new width, less the 8-pixel border on both sides: 400
        // gives 384, and 30 gives the minimum of 40. Skip lets the sizer's own layout run as well.
        Bind(wxEVT_SIZE, [this, text](wxSizeEvent& e) {
            text->Wrap(std::max(40, e.GetSize().x - 16));
            e.Skip();
        });
    }
    SetSizer(sizer);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Reload(); }, kCmdHtmlReload);
    OnUpdate();
}

// The page object only refers to its window, which the panel's own destruction takes down.
CMyView::~CMyView() { *alive_ = false; }

void CMyView::OnUpdate() {
    struct stat st {};
    // The order matters: st is read only after stat succeeded. A folder or a device is not loaded,
    // but a link to a regular file is, since stat follows links.
    if (!page_ || doc_.path.empty() || ::stat(doc_.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    page_->LoadUrl(FileUriOf(doc_.path));
}

void CMyView::Reload() {
    if (page_) page_->Reload();
}

// With matchCase and forward set, the first try passes 2 and the second 2 | 1 = 3; searching
// backwards tries 3 first, then 2.
bool CMyView::FindText(const std::string& text, bool forward, bool matchCase, bool wholeWord) {
    if (!page_ || text.empty()) return false;
    unsigned flags = 0;
    if (matchCase) flags |= kFindMatchCase;
    if (wholeWord) flags |= kFindWholeWord;
    if (page_->Find(text, flags | (forward ? 0 : kFindBackwards))) return true;
    return page_->Find(text, flags | (forward ? kFindBackwards : 0));
}

bool CMyView::FindEditorSelection(const std::string& selected) {
    if (selected.empty()) return false;
    // Case and word limits are both off, so a selected "cat" may be found inside "Concat".
    return FindText(selected, true, false, false);
}

void CMyView::ShowEditorText(const std::string& html) {
    // The document's own address is the base, so relative links and images in the unsaved text
    // resolve against its folder.
    if (page_) page_->SetPage(html, FileUriOf(doc_.path));
}

bool CMyView::CopySelection() {
    if (!page_) return false;
    page_->Copy();
    // True says that there is a page, not that anything was selected in it.
    return true;
}

bool CMyView::Print() {
    if (!page_) return false;
    page_->Print();
    return true;
}

namespace {

// The pages of the printed PDF, each drawn across the paper.
class RenderedPagesPrintout : public wxPrintout {
public:
    // The preview needs two printouts; sharing the pages spares a second copy of all their pixels.
    RenderedPagesPrintout(std::shared_ptr<const std::vector<RgbPage>> pages, const wxString& title)
        : wxPrintout(title), pages_(std::move(pages)) {}
    bool HasPage(int page) override { return page >= 1 && page <= int(pages_->size()); }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = 1;
        *maxPage = *to = int(pages_->size());
    }
    bool OnPrintPage(int number) override {
        wxDC* dc = GetDC();
        if (!dc || !HasPage(number)) return false;
        // The toolkit counts pages from 1, the vector from 0.
        const RgbPage& page = (*pages_)[size_t(number) - 1];
        // wxImage takes its pixels with malloc's ownership: a copy of its own.
        auto* pixels = static_cast<unsigned char*>(std::malloc(page.rgb.size()));
        if (!pixels) return false;
        std::memcpy(pixels, page.rgb.data(), page.rgb.size());
        const wxImage image(page.width, page.height, pixels);
        // Scales the drawing so that the picture's pixel size spans the paper; it has to come
        // before the bitmap is drawn at 0, 0.
        FitThisSizeToPaper(wxSize(page.width, page.height));
        dc->DrawBitmap(wxBitmap(image), 0, 0);
        return true;
    }

private:
    std::shared_ptr<const std::vector<RgbPage>> pages_;
};

}  // namespace

// Returns true once the job has started; the preview window or an error notice follows from the
// callback.
bool CMyView::PrintPreview() {
    if (!page_) return false;
    std::string url = page_->CurrentUrl();
    // A page without an address of its own falls back to the document's file, and without a path
    // there is nothing to print.
    if (url.empty() || url == "about:blank") url = doc_.path.empty() ? std::string() : FileUriOf(doc_.path);
    if (url.empty()) return false;
    // The engine prints into a PDF from a page of its own that is never shown, as a print job does.
    wxFrame* frame = nullptr;
    IHtmlPage* printer = MakeHiddenPrintPage(frame);
    if (!printer) return false;
    const std::filesystem::path pdf = MakeTempFile("page-preview-", ".pdf");
    const bool a4 = wxPrintData().GetPaperId() == wxPAPER_A4;
    const wxString title = orv::gui::ShownFileName(doc_.path);
    // The callback may come after the view is gone. It holds only a weak reference to the flag and
    // touches the view only after testing it.
    std::weak_ptr<bool> alive = alive_;
    // Ended in the callback before any early return, so the busy cursor does not stay on when the
    // view has closed.
    wxBeginBusyCursor();
    printer->PrintToPdf(url, pdf.string(), a4, false, [this, alive, frame, printer, pdf, title](bool ok) {
        delete printer;
        frame->Destroy();
        std::string message;
        std::vector<RgbPage> pages;
        if (ok) pages = RenderPdfPages(pdf, message);
        std::error_code ec;
        // The pages are in memory by now, so the file goes whatever the outcome; a failed removal
        // is ignored.
        std::filesystem::remove(pdf, ec);
        wxEndBusyCursor();
        auto view = alive.lock();
        if (!view || !*view) return;
        // A preview that cannot be made is said, with the reason where there is one.
        auto failed = [](std::string why) {
            if (why.empty()) why = "the page could not be printed";
            std::string text = LoadResourceText(kIdsPrintPreviewFailed);
            // Plain replacement, not printf, so a percent sign in the reason stays as it is.
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, why);
            orv::GetNotifier().Show(orv::NoticeKind::Error, text);
        };
        if (!ok || pages.empty()) return failed(ok ? message : std::string());
        auto shared = std::make_shared<const std::vector<RgbPage>>(std::move(pages));
        // One printout draws the preview, the other prints from it. The preview owns both, so
        // deleting it below frees them too.
        auto* preview =
            new wxPrintPreview(new RenderedPagesPrintout(shared, title), new RenderedPagesPrintout(shared, title));
        if (!preview->IsOk()) {
            delete preview;
            return failed("no printer is set up");
        }
        orv::gui::ShowPrintPreview(preview, this, title);
    });
    return true;
}

std::string CMyView::CurrentUrl() const { return page_ ? page_->CurrentUrl() : std::string(); }
bool CMyView::IsBusy() const { return page_ && page_->IsBusy(); }

bool RenderHtmlToPdf(const std::filesystem::path& html, const std::filesystem::path& pdf, bool a4, bool landscape,
                     const std::function<bool()>& cancelled, std::chrono::seconds timeout) {
    // The page is made and printed on the user-interface thread; waiting there would stop it.
    if (!wxTheApp || wxIsMainThread()) return false;
    // Shared by the waiting thread and the user-interface thread, with the mutex guarding the
    // three flags. Both hold it through a shared pointer, so a job that ends after the wait was
    // given up still has it.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false, ok = false, abandoned = false;
    };
    auto outcome = std::make_shared<Outcome>();
    wxTheApp->CallAfter([outcome, url = FileUriOf(html), pdf, a4, landscape] {
        auto finish = [outcome, pdf](bool ok) {
            std::lock_guard lock(outcome->mutex);
            outcome->done = true;
            outcome->ok = ok;
            // Nobody waits for a document that came too late.
            std::error_code ec;
            if (outcome->abandoned) std::filesystem::remove(pdf, ec);
            outcome->changed.notify_all();
        };
        {
            std::lock_guard lock(outcome->mutex);
            // Given up before it began: no page is made and no file written.
            if (outcome->abandoned) return;
        }
        wxFrame* frame = nullptr;
        IHtmlPage* page = MakeHiddenPrintPage(frame);
        if (!page) return finish(false);
        page->PrintToPdf(url, pdf.string(), a4, landscape, [frame, page, finish](bool ok) {
            delete page;
            frame->Destroy();
            finish(ok);
        });
    });
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(outcome->mutex);
    // The result is tested before cancellation and time, so a finished job counts even when the
    // deadline has passed.
    while (!outcome->done) {
        if ((cancelled && cancelled()) || std::chrono::steady_clock::now() >= deadline) {
            // Set under the lock that finish takes: either finish came first and its result is
            // returned, or it sees this flag and removes the late file.
            outcome->abandoned = true;
            return false;
        }
        // Wakes at least every 100 ms to ask `cancelled` again. That function runs with the mutex
        // held, so it must be quick and must not wait for the user-interface thread.
        outcome->changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    return outcome->ok;
}

}  // namespace orv::preview
