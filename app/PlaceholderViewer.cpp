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

ArchivePlaceholderView::ArchivePlaceholderView(ViewerDocument& doc, wxWindow* parent,
                                               const std::vector<std::string>& names, const std::string& kindText) {
    std::string text = "Archive: " + doc.displayPath.string() + "\nKind: " + kindText + "\nType code: " +
                       std::to_string(doc.typeCode) + "\nEntries: " + std::to_string(names.size()) + "\n\n";
    for (const std::string& n : names) text += n + "\n";
    window_ = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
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
