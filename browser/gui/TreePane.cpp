/*
 * Builds the side pane that shows one of three pages in a single vertical sizer. The folder tree
 * is created with the pane, while the search and server forms are added when their mode is first
 * chosen. SetTreeMode makes a missing form, lets ShowPage switch visibility, and then tells the
 * callbacks. The child windows are held as plain pointers because their wxWidgets parent destroys
 * them.
 */
#include "browser/gui/TreePane.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/ResourceText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {
constexpr unsigned kFoldersTitle = 65497, kSearchTitle = 65, kServerTitle = 47935;
constexpr int kFormMargin = 8;
}  // namespace

COrvoTreeView::COrvoTreeView(wxWindow* parent, plat::Profile& profile, const plat::shell::ShellNamespace& ns,
                             TreePaneHost host, bool watch)
    : wxPanel(parent, wxID_ANY) {
    SetBackgroundColour(Background());
    tree_ = new CFolderTreeView(this, profile, ns, std::move(host), watch);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree_, 1, wxEXPAND);
    SetSizer(sizer);
}

wxWindow* COrvoTreeView::MakeForm(unsigned textId) {
    auto* form = new wxPanel(this, wxID_ANY);
    form->SetBackgroundColour(Background());
    auto* label = new wxStaticText(form, wxID_ANY, orv::gui::ToolkitText(LoadResourceText(textId)));
    label->SetForegroundColour(wxColour(239, 243, 255));
    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(label, 0, wxALL, kFormMargin);
    form->SetSizer(s);
    GetSizer()->Add(form, 1, wxEXPAND | wxALL, kFormMargin);
    return form;
}

void COrvoTreeView::SetTreeMode(int mode, int flag) {
    mode_ = mode;
    if (mode < 0 || mode > 2) return;
    // The callback gets the first chance to supply the form, and the placeholder is made only if
    // there is still none. A form once made is kept, so a callback set later does not replace it.
    if (mode == 1 && !findForm_ && makeFindForm) {
        findForm_ = makeFindForm(this);
        GetSizer()->Add(findForm_, 1, wxEXPAND | wxALL, kFormMargin);
    }
    if (mode == 1 && !findForm_) findForm_ = MakeForm(kSearchTitle);
    if (mode == 2 && !serverForm_ && makeServerForm) {
        serverForm_ = makeServerForm(this);
        GetSizer()->Add(serverForm_, 1, wxEXPAND | wxALL, kFormMargin);
    }
    if (mode == 2 && !serverForm_) serverForm_ = MakeForm(kServerTitle);
    ShowPage();
    if (mode == 1 && onFindFormShown) onFindFormShown(findForm_, flag);
    if (onTitle) onTitle(Title());
}

// A box sizer gives hidden windows no room, so Layout hands the whole pane to the visible page.
void COrvoTreeView::ShowPage() {
    tree_->Show(mode_ == 0);
    if (findForm_) findForm_->Show(mode_ == 1);
    if (serverForm_) serverForm_->Show(mode_ == 2);
    Layout();
}

std::string COrvoTreeView::Title() const {
    switch (mode_) {
    case 1: return LoadResourceText(kSearchTitle);
    case 2: return LoadResourceText(kServerTitle);
    default: return LoadResourceText(kFoldersTitle);
    }
}

}  // namespace orv

namespace orv {
// A null pane, or one of another class, fails the cast and answers 0.
int GetFolderTreeSelectionPath(app::ITreePane* pane, std::string& out) {
    auto* tree = dynamic_cast<COrvoTreeView*>(pane);
    return tree && tree->Tree().Model().GetSelectedPath(out) ? 1 : 0;
}
}  // namespace orv
