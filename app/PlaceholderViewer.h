// The viewer child frame and view that stand in for every viewer kind until its subsystem and
// the viewer child frames land: a tab that shows what was opened (path, display path, mode and
// type code).
#pragma once

#include <memory>

#include <wx/mdi.h>

#include "app/core/Viewers.h"

namespace orv::app {

class PlaceholderView : public ViewerView {
public:
    PlaceholderView(ViewerDocument& doc, wxWindow* parent);
    void* Window() override { return window_; }

private:
    wxWindow* window_;
};

// The minimal child frame: owns the document, hosts the view made by the kind's factory.
class ViewerChildFrame : public wxMDIChildFrame {
public:
    ViewerChildFrame(wxMDIParentFrame* parent, const ViewerKindEntry& entry, std::unique_ptr<ViewerDocument> doc);
    ViewerDocument& Document() { return *doc_; }

private:
    std::unique_ptr<ViewerDocument> doc_;
    std::unique_ptr<ViewerView> view_;
};

// Fills the view factory of every kind that has none with the placeholder view.
void InstallPlaceholderViews(ViewerRegistry& registry);

}  // namespace orv::app
