// The small dialogs the archive dialogs ask through: Decryption Code (a masked field; OK, Use
// for All, Skip This File, Skip All), Confirm File Replace (Yes, Yes to All, No, No to All,
// Cancel) and Confirm Zip File Replace (Add To, Replace, Cancel). All come from the XRC
// resources of the archive views.
#pragma once

#include <filesystem>
#include <string>

#include <wx/dialog.h>

#include "archives/UnzipRun.h"

class wxTextCtrl;

namespace orv::archives::gui {

// Loads the archive views' XRC resources (once; safe to call again).
void InitArchiveResources();

// Result codes of the Decryption Code dialog.
inline constexpr int kCodeOk = wxID_OK;
inline constexpr int kCodeUseForAll = 7;
inline constexpr int kCodeSkip = wxID_CANCEL;
inline constexpr int kCodeSkipAll = 8;

class CDecryptionCodeDlg : public wxDialog {
public:
    CDecryptionCodeDlg(wxWindow* parent, const std::string& prompt);
    // The typed code; the field is emptied, so the secret stays in one place only.
    std::string TakeCode();

private:
    wxTextCtrl* code_ = nullptr;
};

// Shows the dialog modally and turns its result into the run's answer.
CodeAnswer AskDecryptionCode(wxWindow* parent, const std::string& prompt);

ReplaceAnswer AskConfirmFileReplace(wxWindow* parent, const std::filesystem::path& existing, bool readOnly);

enum class ZipReplaceChoice { AddTo, Replace, Cancel };
ZipReplaceChoice AskConfirmZipReplace(wxWindow* parent, const std::filesystem::path& archive);

}  // namespace orv::archives::gui
