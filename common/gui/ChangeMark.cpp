#include "common/gui/ChangeMark.h"

#include <string>
#include <utility>

#include <wx/mdi.h>

#include "common/CaptionMarker.h"
#include "common/gui/ShownText.h"

namespace orv::gui {

void FollowChangeMark(wxWindow* view, std::function<bool()> isModified) {
    view->Bind(wxEVT_IDLE, [view, isModified = std::move(isModified)](wxIdleEvent& e) {
        e.Skip();
        wxMDIChildFrame* frame = nullptr;
        for (wxWindow* w = view->GetParent(); w && !frame; w = w->GetParent()) frame = wxDynamicCast(w, wxMDIChildFrame);
        if (!frame) return;
        const bool modified = isModified();
        // The titles are shown text already: the mark is added to or taken from that text.
        const std::string title = frame->GetTitle().utf8_string();
        const std::string marked = ChildCaptionWithMarker(title, modified);
        if (marked != title) frame->SetTitle(ShownText(marked));
        auto* parent = frame->GetMDIParent();
        if (!parent || parent->GetActiveChild() != frame) return;
        const std::string main = parent->GetTitle().utf8_string();
        const std::string mainMarked = MainCaptionWithMarker(main, modified);
        if (mainMarked != main) parent->SetTitle(ShownText(mainMarked));
    });
}

}  // namespace orv::gui
