// The tool windows of the picture windows and the active tool they share: the crop dialog, which
// drives the Crop & Resize tool, and the histogram window, which follows the active picture. Each
// window is made on first use and kept, shown or hidden, until DestroyPictureToolWindows (the
// main frame calls it when it closes and when its picture toolbar leaves).
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>

#include "photo/EditorTools.h"
#include "photo/Histogram.h"

class wxRadioButton;
class wxButton;

namespace photo {

class HistogramView;
class ImageCanvas;
class ImageDocumentModel;

// The holder of the active tool: the one the main frame set, else one of the picture windows'
// own (the crop tool is registered with it on first use).
ActiveToolHolder& PictureToolHolder();
void SetPictureToolHolder(ActiveToolHolder* holder);
// Frees the active tool and destroys the crop dialog, the histogram window, the Darkroom (keeping
// its open tuning) and the Navigator.
void DestroyPictureToolWindows();

class CropDialog : public wxDialog {
public:
    // The dialog, made on first use (no parent: it floats over the main window).
    static CropDialog& Get();
    static CropDialog* Existing();

    // The Crop button is enabled while the dialog holds the tool (from a rectangle's start to
    // the tool's halt).
    void SetHoldsTool(bool holds);
    bool HoldsTool() const { return holdsTool_; }
    bool CropEnabled() const;
    // The crop type chosen ("crop"/"type").
    static int CropType();
    void ChooseType(int type);  // as a click on the radio button
    void PressCrop();           // as a click on Crop
    void PressClose();          // as a click on Close
    void ShowNear();            // shown where it was last, "Crop"/"x", "y"

private:
    CropDialog();
    void Remember();
    void UpdateCropButton();
    wxRadioButton* types_[6] = {};
    wxButton* crop_ = nullptr;
    bool holdsTool_ = false;
};

class HistogramWindow : public wxFrame {
public:
    static HistogramWindow& Get();
    static HistogramWindow* Existing();
    // Shows the histogram of what the view shows: the page, or the reduced copy a live
    // adjustment works on while the view is in its reduced preview.
    void ShowFor(ImageCanvas* canvas);
    // The document changed: the counts are made again once the events settle, and repainted;
    // the window stays where it is.
    static void Changed(ImageDocumentModel* document);
    // The document goes (or its view): the window stops following it.
    static void Forget(ImageDocumentModel* document);
    ImageDocumentModel* Following() const { return document_; }
    const Histogram& Counts() const { return histogram_; }
    int Recounts() const { return recounts_; }

private:
    HistogramWindow();
    void Recount();
    ImageDocumentModel* document_ = nullptr;
    ImageCanvas* canvas_ = nullptr;
    Histogram histogram_;
    HistogramView* view_ = nullptr;
    bool pending_ = false;
    bool placed_ = false;
    int recounts_ = 0;
};

}  // namespace photo
