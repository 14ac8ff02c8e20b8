#include "ftp/gui/FolderNameQuestion.h"

#include "ui/SmallDialogs.h"
#include "common/gui/ShownText.h"

namespace orv::ftp::gui {

bool AskFolderNameText(wxWindow* parent, const std::string& caption, const std::string& prompt, std::string& value) {
    ui::CFolderNameDlg dlg(parent);
    dlg.m_strCaption = orv::gui::ShownText(caption);
    dlg.m_strPrompt = orv::gui::ShownText(prompt);
    dlg.m_strValue = wxString::FromUTF8(value);
    if (dlg.ShowModal() != wxID_OK) return false;
    value = dlg.m_strValue.utf8_string();
    return true;
}

}  // namespace orv::ftp::gui
