// The floating, half-transparent photo-information window: one per process, hidden when made,
// toggled by the picture view's Photo Information command, and on every idle pass following the
// active picture window.
#pragma once

#include <wx/frame.h>

#include "photo/PhotoInfoFollow.h"

class wxStaticText;

namespace photo {

class ImageDocumentModel;

class PhotoInfoWindow : public wxFrame {
public:
    // Shows the window for the document (made on first use), or hides it when visible.
    static void Toggle(ImageDocumentModel* document);
    // The picture window that is active now (null: none); views call it when they get focus.
    static void SetActiveDocument(ImageDocumentModel* document);
    // A document going away: the window stops following it.
    static void ForgetDocument(ImageDocumentModel* document);
    static PhotoInfoWindow* Instance();
    wxString Shown() const;

private:
    PhotoInfoWindow();
    ~PhotoInfoWindow() override;
    void OnIdle(wxIdleEvent& e);
    void ShowInfoOf(const std::filesystem::path& path);

    wxStaticText* text_ = nullptr;
    PhotoInfoFollow follow_;
};

}  // namespace photo
