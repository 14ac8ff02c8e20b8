// The Change Format and Optimize dialog. One object lives as long as its owner (the Image
// Manager) and runs modally as often as the owner asks: each run shows the settings, takes a
// snapshot that Cancel brings back, and OK stores them in the profile ("image optimize").
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "batch/OptimizeSettings.h"
#include "batch/SavePalette.h"

class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxSlider;
class wxSpinCtrl;
class wxStaticText;

namespace img {
class CDibImage;
}
namespace plat {
class Profile;
}

namespace batch::gui {

enum class FileKind;

class COptimizeDlg : public wxDialog {
public:
    // The custom palette and the profile are lent by the application and outlive the dialog.
    COptimizeDlg(wxWindow* parent, CustomPalette& custom, plat::Profile& profile);

    // The picture the next run describes (not owned; null for none), its file size and type code.
    void SetPicture(img::CDibImage* picture, uint64_t fileSize, uint16_t fileTypeCode);
    // One modal run; wxID_OK or wxID_CANCEL.
    int RunModal();

    OptimizeSettings& Settings() { return settings_; }
    const OptimizeSnapshotList& Snapshots() const { return snapshots_; }

    // The matte choices of the ">" menu: none, or the picture's upper left pixel.
    enum MatteMenuChoice { kMatteNone = 1, kMatteUpperLeft = 2 };
    void ApplyMatteMenuChoice(int choice);
    // The matte button's picture as it is drawn: the colour, or a hatched "none".
    wxBitmap MatteBitmap() const;

    // The outside dialogs, the real ones unless a test gives its own.
    std::function<bool(wxWindow*, uint32_t&)> chooseColor;
    std::function<std::filesystem::path(wxWindow*, FileKind)> chooseFile;
    // Runs the Color Table on the palette; true (the palette edited) for OK.
    std::function<bool(wxWindow*, img::LogPalette&)> editPalette;
    int BeepCount() const { return beeps_; }

private:
    void Opening();
    void SettingsToControls();
    void ControlsToSettings();
    void LayoutForFormat();
    void EnablePaletteControls();
    void FillPaletteChoice();
    void ShowPictureFacts();
    void OnFormat();
    void OnPaletteChoice();
    void OnEdit();
    void OnMatteColor();
    void OnMatteMenu();
    void OnSaveScript();
    void OnLoadScript();
    void Beep();

    CustomPalette& custom_;
    plat::Profile& profile_;
    OptimizeSettings settings_;
    OptimizeSnapshotList snapshots_;
    img::CDibImage* picture_ = nullptr;
    uint64_t fileSize_ = 0;
    uint16_t fileType_ = 0;
    int beeps_ = 0;
    bool showing_ = false;

    wxChoice *format_ = nullptr, *palette_ = nullptr, *count_ = nullptr, *add_ = nullptr;
    wxSpinCtrl* quality_ = nullptr;
    wxSlider* slider_ = nullptr;
    wxCheckBox *progressive_ = nullptr, *optimized_ = nullptr, *transparency_ = nullptr, *interlace_ = nullptr,
               *indexMode_ = nullptr, *dithering_ = nullptr;
    wxButton* edit_ = nullptr;
    wxBitmapButton* matte_ = nullptr;
};

}  // namespace batch::gui
