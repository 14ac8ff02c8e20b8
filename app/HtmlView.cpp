/*
 * Shows the document's file as a rendered page in a web view that fills the panel. Construction
 * ends by loading the file through OnUpdate; later calls reload the page, put unsaved text in its
 * place, or search it. When the system has no web view, web_ stays null, a line of text fills the
 * panel, and the page methods do nothing or report failure.
 */
#include "app/HtmlView.h"

#include <sys/stat.h>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/webview.h>

namespace orv::app {

std::string FileUriOf(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

CMyView::CMyView(ViewerDocument& doc, wxWindow* parent) : wxPanel(parent, wxID_ANY), doc_(doc) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
        web_ = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                              wxWebViewBackendDefault, wxBORDER_NONE);
    }
    if (web_) {
        // A local page: no context menu of the browser's own, no developer tools; the page runs
        // with the engine's default rules for file: pages (no universal file access).
        web_->EnableContextMenu(false);
        web_->EnableAccessToDevTools(false);
        sizer->Add(web_, 1, wxEXPAND);
    } else {
        sizer->Add(new wxStaticText(this, wxID_ANY, "No web view on this system."), 1, wxEXPAND | wxALL, 8);
    }
    SetSizer(sizer);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Reload(); }, kCmdHtmlReload);
    OnUpdate();
}

void CMyView::OnUpdate() {
    struct stat st {};
    if (!web_ || doc_.path.empty() || ::stat(doc_.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    web_->LoadURL(wxString::FromUTF8(FileUriOf(doc_.path)));
}

void CMyView::Reload() {
    if (web_) web_->Reload();
}

bool CMyView::FindText(const std::string& text, bool forward, bool matchCase, bool wholeWord) {
    if (!web_ || text.empty()) return false;
    int flags = wxWEBVIEW_FIND_HIGHLIGHT_RESULT;
    if (matchCase) flags |= wxWEBVIEW_FIND_MATCH_CASE;
    if (wholeWord) flags |= wxWEBVIEW_FIND_ENTIRE_WORD;
    const wxString what = wxString::FromUTF8(text);
    // No wrap flag is set, so one search covers one direction only. The second call flips the
    // backward flag and reaches the other side, such as text above the selection in a forward
    // search.
    if (web_->Find(what, flags | (forward ? 0 : wxWEBVIEW_FIND_BACKWARDS)) != wxNOT_FOUND) return true;
    return web_->Find(what, flags | (forward ? wxWEBVIEW_FIND_BACKWARDS : 0)) != wxNOT_FOUND;
}

bool CMyView::FindEditorSelection(const std::string& selected) {
    if (selected.empty()) return false;
    return FindText(selected, true, false, false);
}

void CMyView::ShowEditorText(const std::string& html) {
    // The file's URI is the base address, so relative links and images resolve beside the
    // document.
    if (web_) web_->SetPage(wxString::FromUTF8(html), wxString::FromUTF8(FileUriOf(doc_.path)));
}

bool CMyView::Print() {
    if (!web_) return false;
    web_->Print();
    // True says the page went to the browser's print command, not that anything was printed.
    return true;
}

std::string CMyView::CurrentUrl() const { return web_ ? web_->GetCurrentURL().utf8_string() : std::string(); }
bool CMyView::IsBusy() const { return web_ && web_->IsBusy(); }

}  // namespace orv::app
