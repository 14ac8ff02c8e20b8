#include "app/PlaceholderViewer.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/AppTexts.h"
#include "platform/shell/DefaultApp.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {
namespace {

// The panel with the sentence and the Open With button; `extra` (may be null) goes below them.
wxPanel* MakePlaceholderPanel(ViewerDocument& doc, wxWindow* parent, unsigned sentenceId,
                              const std::function<wxWindow*(wxWindow*)>& extra = {}) {
    auto* panel =
        new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, kPlaceholderWindowName);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, Text(sentenceId)), 0, wxALL, 12);
    auto* open = new wxButton(panel, wxID_ANY, Text(ids::kOpenWithDefault));
    sizer->Add(open, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    // Only this window has proportion 1, so it takes the height left by the sentence and button; a
    // null result adds nothing.
    if (extra)
        if (wxWindow* w = extra(panel)) sizer->Add(w, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    panel->SetSizer(sizer);
    const std::filesystem::path file = doc.path;
    // The path is captured by value, so a click does not depend on `doc` still existing.
    open->Bind(wxEVT_BUTTON, [panel, file](wxCommandEvent&) {
        std::string error;
        if (plat::shell::LaunchDefaultApp(file, &error)) return;
        wxString text = Text(ids::kOpenWithFailed);
        text.Replace("%s", orv::gui::ShownText(error));
        wxMessageBox(text, Text(ids::kProduct), wxOK | wxICON_WARNING, panel);
    });
    return panel;
}

}  // namespace

PlaceholderView::PlaceholderView(ViewerDocument& doc, wxWindow* parent)
    : window_(MakePlaceholderPanel(doc, parent, ids::kCannotShowYet)) {}

ArchivePlaceholderView::ArchivePlaceholderView(ViewerDocument& doc, wxWindow* parent,
                                               const std::vector<std::string>& names, const std::string&) {
    // Capturing `names` by reference works because the helper runs the callback before it returns
    // and does not store it.
    window_ = MakePlaceholderPanel(doc, parent, ids::kArchiveCannotShowYet, [&names](wxWindow* panel) {
        auto* list = new wxListBox(panel, wxID_ANY);
        wxArrayString items;
        for (const std::string& n : names) items.Add(orv::gui::ShownText(n));
        list->Append(items);
        return list;
    });
}

void InstallPlaceholderViews(ViewerRegistry& registry) {
    for (int i = 0; i < kViewerKindCount; ++i) {
        auto& entry = registry[static_cast<ViewerKind>(i)];
        // A factory already set is kept, so running this again changes nothing.
        if (!entry.makeView)
            entry.makeView = [](ViewerDocument& doc, void* parent) -> std::unique_ptr<ViewerView> {
                // The cast requires callers to pass a `wxWindow*` as the untyped parent.
                return std::make_unique<PlaceholderView>(doc, static_cast<wxWindow*>(parent));
            };
    }
}

}  // namespace orv::app
