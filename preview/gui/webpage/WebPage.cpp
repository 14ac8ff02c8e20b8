// The loadable module of the HTML view: an IHtmlPage over the toolkit's web view. It is the only
// code of the program linked with the web view, so loading it is what brings in the browser
// engine.
#include <wx/webview.h>

#include "preview/gui/HtmlPage.h"

namespace orv::preview {
namespace {

class WebPage final : public IHtmlPage {
public:
    explicit WebPage(wxWebView* web) : web_(web) {}

    wxWindow* Window() override { return web_; }
    void LoadUrl(const std::string& url) override { web_->LoadURL(wxString::FromUTF8(url)); }
    void SetPage(const std::string& html, const std::string& baseUrl) override {
        web_->SetPage(wxString::FromUTF8(html), wxString::FromUTF8(baseUrl));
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
        return web_->Find(wxString::FromUTF8(text), wxFlags) != wxNOT_FOUND;
    }
    void Print() override { web_->Print(); }
    std::string CurrentUrl() const override { return web_->GetCurrentURL().utf8_string(); }
    bool IsBusy() const override { return web_->IsBusy(); }

private:
    wxWebView* web_;  // owned by its parent window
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
