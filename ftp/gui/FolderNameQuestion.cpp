#include "ftp/gui/FolderNameQuestion.h"

#include "ui/SmallDialogs.h"

namespace orv::ftp::gui {

bool AskFolderNameText(wxWindow* parent, const std::string& caption, const std::string& prompt, std::string& value) {
    ui::CFolderNameDlg dlg(parent);
    dlg.m_strCaption = wxString::FromUTF8(caption);
    dlg.m_strPrompt = wxString::FromUTF8(prompt);
    dlg.m_strValue = wxString::FromUTF8(value);
    if (dlg.ShowModal() != wxID_OK) return false;
    value = dlg.m_strValue.utf8_string();
    return true;
}

}  // namespace orv::ftp::gui
