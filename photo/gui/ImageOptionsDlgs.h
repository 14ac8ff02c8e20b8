// The picture options dialogs: Resize Options (the standard size photos are mailed or exported
// at) and Rotate Options (the flip or turn of the Image Manager's Rotate). A caller may set the
// members before ShowModal and reads them after OK.
#pragma once

#include <optional>

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;

namespace photo {

// The help topics of the dialogs' Help buttons.
constexpr int kResizeOptionsHelpTopic = 6;
constexpr int kRotateOptionsHelpTopic = 3;

// The box a Resize Options choice fits photos into: 0 keeps the size; 1024, 800, 640, 300.
int ResizeOptionsBox(int size);

class CResizeOptionsDlg : public wxDialog {
public:
    // m_nSize starts from the Export setting.
    explicit CResizeOptionsDlg(wxWindow* parent);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nSize = 0;  // 0 original size, 1 1024 pixels, 2 800, 3 640, 4 300

private:
    wxRadioButton* sizes_[5] = {};
};

class CRotateOptionsDlg : public wxDialog {
public:
    explicit CRotateOptionsDlg(wxWindow* parent);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nRotate = -1;  // 0 vertical flip, 1 mirror, 2 right, 3 left, 4 half turn; -1 none
    bool m_bTrimEdges = false;

private:
    wxRadioButton* kinds_[5] = {};
    wxCheckBox* trim_ = nullptr;
};

// Asks for the size photos are mailed at: the box (0 keeps the files as they are), nothing for
// Cancel.
std::optional<int> AskPhotoMailSize(wxWindow* parent);

}  // namespace photo
