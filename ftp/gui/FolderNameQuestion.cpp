#include "ftp/gui/FolderNameQuestion.h"

#include "ui/SmallDialogs.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::ftp::gui {

bool AskFolderNameText(wxWindow* parent, const std::string& caption, const std::string& prompt, std::string& value,
                       FolderQuestionAnswer answer) {
    const bool name = answer == FolderQuestionAnswer::Name;
    ui::CFolderNameDlg dlg(parent);
    dlg.m_strCaption = orv::gui::ShownText(caption);
    dlg.m_strPrompt = orv::gui::ShownText(prompt);
    // A name starts as the toolkit's file-name text of its bytes (a name that is not UTF-8 is not
    // an empty box) and is read back as bytes, so a name typed around keeps those it had.
    dlg.m_strValue = name ? orv::gui::ToolkitFileName(value) : orv::gui::ToolkitText(value);
    if (dlg.ShowModal() != wxID_OK) return false;
    value = name ? orv::gui::PathFromToolkit(dlg.m_strValue).native() : orv::gui::TextFromToolkit(dlg.m_strValue);
    return true;
}

}  // namespace orv::ftp::gui
