// The picture window's Save As dialog: the desktop's own file chooser with the Orvella user data
// folder (or the caller's folder) added to its places, a "&Preview" box (remembered in the
// profile) and a pane that shows the selected picture reduced to fit. The picture is decoded on
// a worker; the latest selection wins and a file that does not load shows nothing. Choosing
// another file type gives the typed name that type's extension.
#pragma once

#include <wx/filedlg.h>
#include <wx/panel.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class wxCheckBox;

namespace orv::ui {

class PicturePreviewPanel;

// The fifth place: 0 none of ours, 1 the user data folder, 2 the caller's folder.
enum class FifthPlace { None = 0, UserData = 1, CallerFolder = 2 };

class BXFileDialog : public wxFileDialog {
public:
    BXFileDialog(bool open, bool showPreview, FifthPlace fifthPlace, const wxString& initialFolder,
                 const wxString& fileName, long style, const wxString& callerFolder, bool followTypeChanges,
                 const wxString& filter, wxWindow* parent, const wxString& title = wxString());
    ~BXFileDialog() override;

    int ShowModal() override;

    // The folder the fifth place opens; empty in mode 0.
    std::filesystem::path FifthPlaceFolder() const;
    // The places this dialog added to the toolkit's side bar (while it is shown).
    std::vector<std::filesystem::path> ShortcutFolders() const;
    // The file the pane shows (the selection with symlinks followed); empty for none.
    std::filesystem::path PreviewFile() const;
    // Called when the chosen type changes: the name follows it.
    void OnTypeChange(int filterIndex);
    // Called with the selected path: the pane shows it when it is a file with an extension.
    void OnFileNameChange(const wxString& selected);
    PicturePreviewPanel* Preview() const { return preview_; }

private:
    static wxWindow* CreateExtra(wxWindow* parent);
    void ConnectToolkit();

    bool showPreview_;
    FifthPlace fifthPlace_;
    std::filesystem::path callerFolder_;
    bool followTypeChanges_;
    std::vector<std::string> filterTexts_;
    PicturePreviewPanel* preview_ = nullptr;
    unsigned long filterHandler_ = 0;
};

// The "&Preview" box and the pane.
class PicturePreviewPanel : public wxPanel {
public:
    PicturePreviewPanel(wxWindow* parent, BXFileDialog* dialog);
    ~PicturePreviewPanel() override;

    void SetPreviewFile(const std::filesystem::path& file);
    const std::filesystem::path& PreviewFile() const { return file_; }
    bool PreviewOn() const;
    // The size of the picture drawn now (0 x 0 for none) and the loads finished so far.
    wxSize ShownSize() const { return shown_.IsOk() ? shown_.GetSize() : wxSize(); }
    int LoadsDone() const { return loadsDone_; }
    wxCheckBox* PreviewBox() const { return previewBox_; }

private:
    struct Loader;
    void Deliver(uint64_t generation, const std::filesystem::path& file, std::unique_ptr<wxImage> image);
    void OnUpdateUI(wxUpdateUIEvent& e);

    BXFileDialog* dialog_;
    wxCheckBox* previewBox_ = nullptr;
    wxWindow* pane_ = nullptr;
    std::filesystem::path file_;
    wxBitmap shown_;
    std::shared_ptr<Loader> loader_;
    int loadsDone_ = 0;
    wxString lastSelection_;
};

}  // namespace orv::ui
