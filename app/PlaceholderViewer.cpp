#include "app/PlaceholderViewer.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace orv::app {

PlaceholderView::PlaceholderView(ViewerDocument& doc, wxWindow* parent) {
    std::string text;
    if (auto* p = dynamic_cast<PlaceholderDocument*>(&doc))
        text = p->Describe();
    else
        text = doc.path.string();
    window_ = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY);
}

ViewerChildFrame::ViewerChildFrame(wxMDIParentFrame* parent, const ViewerKindEntry& entry,
                                   std::unique_ptr<ViewerDocument> doc)
    : wxMDIChildFrame(parent, wxID_ANY, wxString::FromUTF8(doc->displayPath.filename().string())),
      doc_(std::move(doc)) {
    if (entry.makeView) view_ = entry.makeView(*doc_, this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (view_ && view_->Window()) sizer->Add(static_cast<wxWindow*>(view_->Window()), 1, wxEXPAND);
    SetSizer(sizer);
}

void InstallPlaceholderViews(ViewerRegistry& registry) {
    for (int i = 0; i < kViewerKindCount; ++i) {
        auto& entry = registry[static_cast<ViewerKind>(i)];
        if (!entry.makeView)
            entry.makeView = [](ViewerDocument& doc, void* parent) -> std::unique_ptr<ViewerView> {
                return std::make_unique<PlaceholderView>(doc, static_cast<wxWindow*>(parent));
            };
    }
}

}  // namespace orv::app
