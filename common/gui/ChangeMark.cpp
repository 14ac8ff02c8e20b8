#include "common/gui/ChangeMark.h"

#include <memory>
#include <string>
#include <utility>

#include <wx/mdi.h>
#include <wx/weakref.h>

#include "common/CaptionMarker.h"
#include "common/gui/ShownText.h"

namespace orv::gui {

namespace {

// The titles are shown text already: the mark is added to or taken from that text.
void MarkTitle(wxFrame* window, bool modified, bool main) {
    const std::string title = window->GetTitle().utf8_string();
    const std::string marked = main ? MainCaptionWithMarker(title, modified) : ChildCaptionWithMarker(title, modified);
    if (marked != title) window->SetTitle(ShownText(marked));
}

}  // namespace

void FollowChangeMark(wxWindow* view, std::function<bool()> isModified) {
    // The main window whose caption this view marked (while its frame was the active one).
    struct State {
        wxWeakRef<wxMDIParentFrame> markedMain;
    };
    auto state = std::make_shared<State>();
    view->Bind(wxEVT_IDLE, [view, state, isModified = std::move(isModified)](wxIdleEvent& e) {
        e.Skip();
        wxMDIChildFrame* frame = nullptr;
        for (wxWindow* w = view->GetParent(); w && !frame; w = w->GetParent())
            frame = wxDynamicCast(w, wxMDIChildFrame);
        if (!frame) return;
        const bool modified = isModified();
        MarkTitle(frame, modified, false);
        wxMDIParentFrame* parent = frame->GetMDIParent();
        if (!parent) return;
        if (parent->GetActiveChild() == frame) {
            MarkTitle(parent, modified, true);
            state->markedMain = modified ? parent : nullptr;
        } else if (state->markedMain) {
            MarkTitle(state->markedMain, false, true);
            state->markedMain = nullptr;
        }
    });
    // A view closed with its change unsaved takes its mark off the main window's caption.
    view->Bind(wxEVT_DESTROY, [view, state](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() != view || !state->markedMain || state->markedMain->IsBeingDeleted()) return;
        MarkTitle(state->markedMain, false, true);
        state->markedMain = nullptr;
    });
}

}  // namespace orv::gui
