/*
 * Implements a folder tree and two panes without any browsing: a selected path is stored, written
 * into the tree pane's label and passed on through onSelect.
 */
#include "app/StubPanes.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/AppTexts.h"
#include "common/gui/ShownText.h"

namespace orv::app {

// The tree counts as filled before onSelect runs. Clearing the caller's path uses it up, so a
// repeated call with it selects nothing.
void StubFolderTree::SelectStartFolder(std::string& startPath) {
    filled_ = true;
    if (!startPath.empty()) SelectFolders(startPath, 0);
    startPath.clear();
}

void StubFolderTree::SelectFolders(const std::string& path, int flag) {
    (void)flag;
    // Stored before onSelect, so the callback already sees the new selection.
    selected_ = path;
    if (label_) label_->SetLabel(wxString::Format(Text(ids::kSelectedFolder), orv::gui::ShownText(path)));
    if (onSelect) onSelect(path);
}

// tree_ borrows label_, which is declared first and therefore set first.
StubTreePane::StubTreePane(wxWindow* parent)
    : wxPanel(parent, wxID_ANY), label_(new wxStaticText(this, wxID_ANY, Text(ids::kTreeStub))), tree_(label_) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label_, 0, wxALL | wxEXPAND, 8);
    SetSizer(sizer);
}

void StubTreePane::SetTreeMode(int mode, int flag) {
    (void)flag;
    mode_ = mode;
}

StubListPane::StubListPane(wxWindow* parent, int number) : wxPanel(parent, wxID_ANY) {
    (void)number;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, Text(ids::kListStub)), 0, wxALL | wxEXPAND, 8);
    SetSizer(sizer);
}

}  // namespace orv::app
