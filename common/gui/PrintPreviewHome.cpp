#include "common/gui/PrintPreviewHome.h"

#include <wx/app.h>
#include <wx/print.h>
#include <wx/weakref.h>

#include <vector>

#include "common/gui/FirstShow.h"

namespace orv::gui {

namespace {

std::vector<wxWeakRef<wxPreviewFrame>>& Open() {
    static std::vector<wxWeakRef<wxPreviewFrame>> frames;
    return frames;
}

// A closed preview frame lives on until the next idle time, scheduled for destruction: it is no
// longer open (a program that ends now must not wait for it).
void Prune() {
    auto& v = Open();
    std::erase_if(v, [](const wxWeakRef<wxPreviewFrame>& f) {
        return !f || f->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(f.get()));
    });
}

}  // namespace

wxPreviewFrame* ShowPrintPreview(wxPrintPreview* preview, wxWindow* over, const wxString& title, bool appModal) {
    auto* frame = new wxPreviewFrame(preview, over ? wxGetTopLevelParent(over) : nullptr, title);
    frame->InitializeWithModality(appModal ? wxPreviewFrame_AppModal : wxPreviewFrame_WindowModal);
    LayOutBeforeFirstShow(*frame);
    frame->Show();
    Prune();
    Open().emplace_back(frame);
    return frame;
}

bool IsPrintPreviewOpen() {
    Prune();
    return !Open().empty();
}

void CloseOpenPrintPreviews() {
    Prune();
    const std::vector<wxWeakRef<wxPreviewFrame>> frames = Open();
    for (const auto& f : frames)
        if (f) f->Close(true);
    Prune();
}

}  // namespace orv::gui
