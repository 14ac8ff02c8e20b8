// The before-and-after question of an Image Manager run: the original picture and the processed
// one side by side with their paths and sizes. "Save..." writes the file and ends with 99 (98
// when writing failed), "Save All..." also makes the rest of the run automatic, "Skip" ends with
// 3, "Cancel" with 2 (the run stops), and "Settings..." reopens the operation's options and
// shows the new result at once.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>

#include "batch/ImageManagerOps.h"

class wxStaticText;

namespace img {
class CDibImage;
}
namespace photo {
class CImagePreviewWnd;
}

namespace batch::gui {

class CConfirmImageReplaceDlg : public wxDialog {
public:
    // The job's settings are the Image Manager's: Settings changes them for the rest of the run,
    // and "Save All" sets its save-all flag. `original` is the caller's and stays unchanged.
    CConfirmImageReplaceDlg(wxWindow* parent, FileJob& job, img::CDibImage& original);
    ~CConfirmImageReplaceDlg() override;

    // "Settings...": the operation's options dialog; true when the user changed them.
    std::function<bool(FileJob& job)> editSettings;
    // "Save All..." was pressed: the owner's flag.
    std::function<void()> onSaveAll;

    img::CDibImage* NewImage() const { return newImage_.get(); }
    const std::string& SavedPath() const { return savedPath_; }
    wxStaticText* OriginalCaption() const { return originalCaption_; }
    wxStaticText* NewCaption() const { return newCaption_; }

private:
    void Rebuild();
    void ShowPictures();
    void UpdateCaptions();
    void OnSave(bool all);
    void OnSettings();

    FileJob& job_;
    img::CDibImage& original_;
    std::unique_ptr<img::CDibImage> newImage_;
    std::string savedPath_;
    photo::CImagePreviewWnd* originalView_ = nullptr;
    photo::CImagePreviewWnd* newView_ = nullptr;
    wxStaticText* originalCaption_ = nullptr;
    wxStaticText* newCaption_ = nullptr;
};

// Loads the XRC of the Image Manager's dialogs once.
void EnsureImageManagerXmlResource();

}  // namespace batch::gui
