/*
 * Runs two radio-button dialogs laid out by XRC resources. Each constructor loads its layout and
 * looks up the controls; wxWidgets calls TransferDataToWindow as the dialog opens and
 * TransferDataFromWindow on OK, which copies the choice into the public member and the profile.
 */
#include "photo/gui/ImageOptionsDlgs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "common/gui/HelpPages.h"
#include "photo/gui/FixDlgWindow.h"
#include "platform/profile/Profile.h"

namespace photo {

// Index 2 gives 800; an index outside the table, such as -1 or 5, gives 0, the same as keeping the
// original size.
int ResizeOptionsBox(int size) {
    static constexpr int kBoxes[] = {0, 1024, 800, 640, 300};
    return size >= 0 && size < int(std::size(kBoxes)) ? kBoxes[size] : 0;
}

CResizeOptionsDlg::CResizeOptionsDlg(wxWindow* parent) {
    InitFixDialogResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_RESIZE_OPTIONS");
    // The digit ending each control name is both the array index and the value of m_nSize, so the
    // resource must keep the order of the box table.
    for (int i = 0; i < 5; ++i)
        sizes_[i] = XRCCTRL(*this, ("IDC_RESIZE_SIZE" + std::to_string(i)).c_str(), wxRadioButton);
    m_nSize = plat::AppProfile().GetInt("Export", "size", 0);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { orv::ShowHelpTopic(this, kResizeOptionsHelpTopic); }, wxID_HELP);
    GetSizer()->SetSizeHints(this);
}

bool CResizeOptionsDlg::TransferDataToWindow() {
    if (m_nSize >= 0 && m_nSize < 5) sizes_[m_nSize]->SetValue(true);
    return true;
}

bool CResizeOptionsDlg::TransferDataFromWindow() {
    for (int i = 0; i < 5; ++i)
        if (sizes_[i]->GetValue()) m_nSize = i;
    // The Image Manager keeps the choice as its own setting.
    plat::AppProfile().WriteInt("image manager", "size", m_nSize);
    return true;
}

CRotateOptionsDlg::CRotateOptionsDlg(wxWindow* parent) {
    InitFixDialogResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_ROTATE_OPTIONS");
    for (int i = 0; i < 5; ++i)
        kinds_[i] = XRCCTRL(*this, ("IDC_ROTATE_KIND" + std::to_string(i)).c_str(), wxRadioButton);
    trim_ = XRCCTRL(*this, "IDC_ROTATE_TRIM", wxCheckBox);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { orv::ShowHelpTopic(this, kRotateOptionsHelpTopic); }, wxID_HELP);
    GetSizer()->SetSizeHints(this);
}

bool CRotateOptionsDlg::TransferDataToWindow() {
    // The initial -1 sets no button here; if none is set at OK either, -1 stays and is written to
    // the profile.
    if (m_nRotate >= 0 && m_nRotate < 5) kinds_[m_nRotate]->SetValue(true);
    trim_->SetValue(m_bTrimEdges);
    return true;
}

bool CRotateOptionsDlg::TransferDataFromWindow() {
    for (int i = 0; i < 5; ++i)
        if (kinds_[i]->GetValue()) m_nRotate = i;
    m_bTrimEdges = trim_->GetValue();
    plat::AppProfile().WriteInt("image manager", "rotate", m_nRotate);
    return true;
}

std::optional<int> AskPhotoMailSize(wxWindow* parent) {
    CResizeOptionsDlg dialog(parent);
    // Leaving without OK gives nullopt rather than 0, because 0 is a real answer.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return ResizeOptionsBox(dialog.m_nSize);
}

}  // namespace photo
