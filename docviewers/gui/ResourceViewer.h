// The resource viewer kind of the main program: CResviewerDoc in a resource frame, with the tree
// of the file's icons, bitmaps, cursors and dialog templates (CResourceTree) as its first view and
// CResviewerView, which draws the chosen picture at its top-left corner or shows a dialog template
// as an inert look-alike window, as its second.
#pragma once

#include <functional>
#include <optional>

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/treectrl.h>

#include "app/core/Viewers.h"
#include "docviewers/resources/DialogTemplate.h"
#include "docviewers/resources/ResourcePicture.h"
#include "docviewers/resources/ResourceTreeModel.h"
#include "docviewers/resources/ResviewerDoc.h"

namespace orv::docviewers {

struct ResourceViewerOptions {
    // A view got the focus: the frame shows the viewer's context toolbar.
    std::function<void(wxWindow* view)> focused;
    // The parent of a dialog look-alike (the main frame); the view's top window when empty.
    std::function<wxWindow*()> mainWindow;
};

class CResourceTree : public wxTreeCtrl, public ResviewerDocView {
public:
    CResourceTree(wxWindow* parent, CResviewerDoc& doc, ResourceViewerOptions options = {});
    ~CResourceTree() override;

    void OnUpdate(ResviewerDocView* sender, const ResourceSelection* hint) override;
    void OnDocumentGone() override;
    // The selection of an item (a name under a type) goes to the document and the other views.
    bool Choose(const wxTreeItemId& item);
    const ResourceTreeModel& Model() const { return model_; }

private:
    void Fill();
    void OnExpanding(wxTreeEvent& e);
    void OnCollapsing(wxTreeEvent& e);
    size_t TypeIndex(const wxTreeItemId& item) const;

    CResviewerDoc* doc_;  // null once the document went
    ResourceViewerOptions options_;
    ResourceTreeModel model_;
    bool changing_ = false;
};

class CResviewerView : public wxScrolledWindow, public ResviewerDocView {
public:
    CResviewerView(wxWindow* parent, CResviewerDoc& doc, ResourceViewerOptions options = {});
    ~CResviewerView() override;

    void OnUpdate(ResviewerDocView* sender, const ResourceSelection* hint) override;
    void OnDocumentGone() override;
    // Draws what is selected at the device context's origin.
    void OnDraw(wxDC& dc) override;
    wxDialog* Dialog() const { return dialog_; }
    PictureResult LastResult() const { return result_; }
    // Prints the view (the print dialog first); false when nothing printed.
    bool PrintView();

private:
    void EndDialog();
    void ShowDialog();
    void LoadPicture();

    CResviewerDoc* doc_;  // null once the document went
    ResourceViewerOptions options_;
    ResourceSelection selected_;
    ResourcePicture picture_;
    PictureResult result_ = PictureResult::Missing;
    wxBitmap bitmap_;
    wxDialog* dialog_ = nullptr;
};

// An inert window that looks like the template: its controls are toolkit controls at the
// template's places, measured in dialog units of the template's font; nothing runs when they are
// used. Null when the template cannot be shown (DialogCanBeShown).
wxDialog* CreateDialogLookalike(wxWindow* parent, const DialogTemplate& t,
                                const std::function<wxBitmap(const DialogItemTemplate&)>& picture = {});

// Fills the document and view factories of ViewerKind::Resource: the frame's first view is the
// tree, its second the picture view.
void RegisterResourceViewer(app::ViewerRegistry& registry, ResourceViewerOptions options = {});

}  // namespace orv::docviewers
