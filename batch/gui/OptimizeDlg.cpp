/*
 * Edits one OptimizeSettings through a dialog that its owner keeps and reopens. The owner calls
 * SetPicture and then RunModal, which prepares the controls, takes a snapshot and restores it
 * unless OK was pressed. settings_ holds the truth: most handlers read the controls into it, let
 * it work out dependent values, enable what applies and write it back to the controls. The custom
 * palette belongs to the owner and is shared by reference, so loading a palette or script, or
 * editing colours, changes the owner's object directly.
 */
#include "batch/gui/OptimizeDlg.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "batch/OptimizeScript.h"
#include "batch/ImageManagerSettings.h"
#include "batch/gui/PictureSettingsDialogs.h"
#include "common/ByteSizeText.h"
#include "common/Notifier.h"
#include "common/gui/HelpPages.h"
#include "imaging/DibImage.h"
#include "platform/profile/Profile.h"
#include "ui/ColorSheet.h"
#include "ui/ColorTableDlg.h"
#include "common/gui/ToolkitText.h"

namespace batch::gui {

namespace {

// Copies the palette into the form the colour table dialog takes and back again. The palette isn't
// touched on Cancel.
bool RunColorTable(wxWindow* parent, img::LogPalette& palette) {
    std::vector<orv::ui::PalEntry> entries;
    for (int i = 0; i < palette.palNumEntries; ++i) {
        const img::PaletteEntry& e = palette.palPalEntry[size_t(i)];
        entries.push_back({e.peRed, e.peGreen, e.peBlue, e.peFlags});
    }
    orv::ui::CColorTableDlg dlg(parent, entries, 0);
    if (dlg.ShowModal() != wxID_OK) return false;
    const std::vector<orv::ui::PalEntry> edited = dlg.Palette();
    // The palette has room for 256 entries, so a longer result is cut. A shorter one clears the
    // rest: with 16 edited colours, entries 16 to 255 become zero and no old colours remain behind
    // the count.
    palette.palNumEntries = uint16_t(std::min<size_t>(edited.size(), 256));
    for (size_t i = 0; i < 256; ++i)
        palette.palPalEntry[i] =
            i < edited.size() ? img::PaletteEntry{edited[i].red, edited[i].green, edited[i].blue, edited[i].flags}
                              : img::PaletteEntry{};
    return true;
}

}  // namespace

COptimizeDlg::COptimizeDlg(wxWindow* parent, CustomPalette& custom, plat::Profile& profile)
    : custom_(custom), profile_(profile) {
    // These three are replaceable function members, so the handlers below never call a picker
    // directly. The defaults open the real dialogs.
    chooseColor = orv::ui::RunSelectColorSheet;
    chooseFile = ChooseFile;
    editPalette = RunColorTable;
    EnsureBatchXmlResource();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_OPTIMIZE");
    format_ = XRCCTRL(*this, "IDC_OPT_FORMAT", wxChoice);
    palette_ = XRCCTRL(*this, "IDC_OPT_PALETTE", wxChoice);
    count_ = XRCCTRL(*this, "IDC_OPT_COUNT", wxChoice);
    add_ = XRCCTRL(*this, "IDC_OPT_ADD", wxChoice);
    quality_ = XRCCTRL(*this, "IDC_OPT_QUALITY", wxSpinCtrl);
    slider_ = XRCCTRL(*this, "IDC_OPT_QUALITY_SLIDER", wxSlider);
    progressive_ = XRCCTRL(*this, "IDC_OPT_PROGRESSIVE", wxCheckBox);
    optimized_ = XRCCTRL(*this, "IDC_OPT_OPTIMIZED", wxCheckBox);
    transparency_ = XRCCTRL(*this, "IDC_OPT_TRANSPARENCY", wxCheckBox);
    interlace_ = XRCCTRL(*this, "IDC_OPT_INTERLACE", wxCheckBox);
    indexMode_ = XRCCTRL(*this, "IDC_OPT_INDEX_MODE", wxCheckBox);
    dithering_ = XRCCTRL(*this, "IDC_OPT_DITHERING", wxCheckBox);
    edit_ = XRCCTRL(*this, "IDC_OPT_EDIT", wxButton);
    matte_ = XRCCTRL(*this, "IDC_OPT_MATTE", wxBitmapButton);

    // Fills settings_ only. The controls get their values in Opening, which runs at each RunModal.
    settings_.LoadSettings(profile_);

    format_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormat(); });
    // Turning index mode on or off can alter other settings, so the derived values are worked out
    // before the controls are enabled and refreshed. Reading the controls first keeps the new tick
    // from being overwritten by that refresh.
    indexMode_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        ControlsToSettings();
        settings_.UpdateDerivedSettings();
        EnablePaletteControls();
        SettingsToControls();
    });
    // ChooseColorCount gets the selected position and may adjust other settings, hence the write
    // back to the controls afterwards.
    count_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        ControlsToSettings();
        settings_.ChooseColorCount(count_->GetSelection());
        SettingsToControls();
    });
    palette_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPaletteChoice(); });
    for (wxCheckBox* box : {dithering_, transparency_, progressive_, optimized_, interlace_})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ControlsToSettings(); });
    add_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ControlsToSettings(); });
    quality_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        // Skips events that arise while SettingsToControls is filling the controls; without this a
        // half-filled dialog could write back into settings_. Spin box and slider show the same
        // number, so each handler passes its value on to the other.
        if (showing_) return;
        settings_.quality = quality_->GetValue();
        slider_->SetValue(settings_.quality);
    });
    slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        if (showing_) return;
        settings_.quality = slider_->GetValue();
        quality_->SetValue(settings_.quality);
    });
    edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); });
    matte_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMatteColor(); });
    XRCCTRL(*this, "IDC_OPT_MATTE_MENU", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMatteMenu(); });
    XRCCTRL(*this, "IDC_OPT_SAVE_SCRIPT", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveScript(); });
    XRCCTRL(*this, "IDC_OPT_LOAD_SCRIPT", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadScript(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { orv::ShowHelpTopic(this, kOperationHelpTopics[kOpChangeFormat]); },
        wxID_HELP);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The controls are read once more so that the stored settings match what is on screen.
            // The settings must be saved before the modal loop ends.
            ControlsToSettings();
            settings_.SaveSettings(profile_);
            EndModal(wxID_OK);
        },
        wxID_OK);
    RememberDialogPosition(*this, profile_, kOptimizeWindowSection);
}

// Only borrows the picture: the caller keeps it alive while the dialog runs and passes null
// afterwards. A size of 0 stands for unknown, which ShowPictureFacts displays as such.
void COptimizeDlg::SetPicture(img::CDibImage* picture, uint64_t fileSize, uint16_t fileTypeCode) {
    picture_ = picture;
    fileSize_ = fileSize;
    fileType_ = fileTypeCode;
}

int COptimizeDlg::RunModal() {
    Opening();
    const int result = ShowModal();
    if (result != wxID_OK) {
        // Anything but OK counts as Cancel, including closing the window. The snapshot is the one
        // pushed at the end of Opening, so it already contains the picture's facts and the derived
        // values.
        snapshots_.Undo(settings_);  // Cancel gives the opening's settings back
        SettingsToControls();
    }
    return result;
}

// Prepares each showing in a fixed order. The palette list is settled first because a selection
// needs its entry to exist, then the format rules, then the values derived from them. The snapshot
// is pushed after all of these, so Cancel undoes only what the user did. The saved position is
// restored last, after Fit has set the size.
void COptimizeDlg::Opening() {
    FillPaletteChoice();
    SettingsToControls();
    LayoutForFormat();
    settings_.UpdateDerivedSettings();
    EnablePaletteControls();
    SettingsToControls();
    settings_.SaveSettings(profile_);
    ShowPictureFacts();
    snapshots_.Push(settings_);
    Fit();
    RestoreDialogPosition(*this, profile_, kOptimizeWindowSection);
}

// Keeps the "Loaded Palette" entry in step with custom_. The entry sits at index kPaletteLoaded,
// so a count equal to that number means it is absent, and calling this twice doesn't add it twice.
// If no palette is loaded, a setting that still points at the entry moves to the load-from-file
// choice.
void COptimizeDlg::FillPaletteChoice() {
    const bool loaded = !custom_.loadedPath.empty();
    if (loaded && palette_->GetCount() == kPaletteLoaded) palette_->Append("Loaded Palette");
    if (!loaded && palette_->GetCount() > kPaletteLoaded) palette_->Delete(kPaletteLoaded);
    if (!loaded && settings_.paletteType == kPaletteLoaded) settings_.paletteType = kPaletteLoadFile;
}

void COptimizeDlg::SettingsToControls() {
    // Raised for the whole fill, so the quality handlers ignore changes made here and not by the
    // user.
    showing_ = true;
    const OptimizeSettings& s = settings_;
    format_->SetSelection(s.formatIndex);
    quality_->SetValue(s.quality);
    slider_->SetValue(s.quality);
    progressive_->SetValue(s.progressive != 0);
    optimized_->SetValue(s.optimized != 0);
    transparency_->SetValue(s.transparency != 0);
    interlace_->SetValue(s.interlace != 0);
    indexMode_->SetValue(s.indexMode != 0);
    dithering_->SetValue(s.dithering != 0);
    // Limits the choice to the entries present: a type of 6 in a list of 6 selects the last one,
    // index 5.
    palette_->SetSelection(std::min(s.paletteType, int(palette_->GetCount()) - 1));
    count_->SetSelection(s.colorCountIndex);
    add_->SetSelection(s.addColors);
    matte_->SetBitmapLabel(MatteBitmap());
    showing_ = false;
}

// The matte colour is missing here because its button only displays it; OnMatteColor and the matte
// menu write it to settings_ themselves.
void COptimizeDlg::ControlsToSettings() {
    OptimizeSettings& s = settings_;
    // GetSelection gives -1 when nothing is selected, and max turns that into the first entry, so
    // settings_ never holds a negative index from a list.
    s.formatIndex = std::max(0, format_->GetSelection());
    s.quality = quality_->GetValue();
    s.progressive = progressive_->GetValue();
    s.optimized = optimized_->GetValue();
    s.transparency = transparency_->GetValue();
    s.interlace = interlace_->GetValue();
    s.indexMode = indexMode_->GetValue();
    s.dithering = dithering_->GetValue();
    s.paletteType = std::max(0, palette_->GetSelection());
    s.colorCountIndex = std::max(0, count_->GetSelection());
    s.addColors = std::max(0, add_->GetSelection());
}

void COptimizeDlg::LayoutForFormat() {
    // Applied before the format is read, since the rules may change settings_. The controls are
    // refreshed below for the same reason.
    settings_.ApplyFormatRules();
    const int f = settings_.formatIndex;
    const bool jpeg = f == kFormatJpeg, pngOrGif = f == kFormatPng || f == kFormatGif;
    // The index mode box is hidden for JPEG and GIF. This only affects what is shown:
    // EnablePaletteControls goes by the value of indexMode, not by whether the box is visible.
    indexMode_->Show(f != kFormatJpeg && f != kFormatGif);
    dithering_->Enable(!jpeg);
    ShowBox(*this, "IDC_OPT_JPEG_GROUP", jpeg);
    ShowBox(*this, "IDC_OPT_PNG_GROUP", pngOrGif);
    if (auto* box = dynamic_cast<wxStaticBox*>(FindWindow("IDC_OPT_PNG_GROUP")))
        box->SetLabel(f == kFormatGif ? "GIF" : "PNG");
    // Can be chosen only if the current picture has a mask; with no picture set it is disabled
    // too.
    transparency_->Enable(picture_ && picture_->HasMask());
    SettingsToControls();
    Layout();
    Fit();
}

void COptimizeDlg::EnablePaletteControls() {
    const bool on = settings_.indexMode != 0;
    for (const char* name : {"IDC_OPT_PALETTE_LABEL", "IDC_OPT_COUNT_LABEL"}) FindWindow(name)->Enable(on);
    palette_->Enable(on);
    count_->Enable(on);
    // Editing also needs a palette choice other than adaptive or perceptual: with index mode on
    // and adaptive selected, the list and the count are live but Edit is grey.
    edit_->Enable(on && settings_.paletteType != kPaletteAdaptive && settings_.paletteType != kPalettePerceptual);
}

void COptimizeDlg::ShowPictureFacts() {
    // With a picture, its colours are counted anew and the colour count goes back to the first
    // entry, so a count chosen for an earlier picture doesn't carry over. Without one, the last
    // known number stays in the text.
    if (picture_) {
        settings_.colorsUsed = picture_->CountColors();
        settings_.colorCountIndex = 0;
        XRCCTRL(*this, "IDC_OPT_BITS_TEXT", wxStaticText)
            ->SetLabel(wxString::Format("%d-bits", picture_->saveBitCount));
    }
    XRCCTRL(*this, "IDC_OPT_COLORS_TEXT", wxStaticText)->SetLabel(ColorsUsedText(settings_.colorsUsed));
    XRCCTRL(*this, "IDC_OPT_TYPE_TEXT", wxStaticText)->SetLabel(FileTypeText(fileType_));
    const std::string size = fileSize_ ? orv::FormatSizeInKilobytes(fileSize_) : std::string("Unknown");
    if (auto* box = dynamic_cast<wxStaticBox*>(FindWindow("IDC_OPT_ORIGINAL")))
        box->SetLabel(orv::gui::ToolkitText("Original Size: " + size));
    if (auto* box = dynamic_cast<wxStaticBox*>(FindWindow("IDC_OPT_NEW"))) box->SetLabel("Optimized Size: Unknown");
    SettingsToControls();
}

void COptimizeDlg::OnFormat() {
    ControlsToSettings();
    // The layout applies the new format's rules, so it has to come before the derived settings.
    // The controls are written again at the end because both steps may have changed values.
    LayoutForFormat();
    settings_.UpdateDerivedSettings();
    EnablePaletteControls();
    SettingsToControls();
}

void COptimizeDlg::OnPaletteChoice() {
    ControlsToSettings();
    EnablePaletteControls();
    // The other choices are complete once stored. Only the load-from-file entry goes on to ask for
    // a file, and it asks each time it is chosen.
    if (settings_.paletteType != kPaletteLoadFile) return;
    const std::filesystem::path path = chooseFile(this, FileKind::PaletteFile);
    if (path.empty()) return;
    const FileResult r = LoadPalFileIntoCustom(path, custom_);
    if (r != FileResult::Ok) {
        orv::NotifyError(FileResultText(r));
        return;
    }
    // A loaded palette can add an entry to the list, so the list is brought up to date before the
    // selection is set. A cancelled picker or a failed load returns earlier and leaves the list
    // alone.
    FillPaletteChoice();
    SettingsToControls();
}

void COptimizeDlg::OnEdit() {
    ControlsToSettings();
    img::LogPalette pal;
    // Builds a separate palette for editing, so custom_ changes only if the editor returns true.
    // Both failures return before the editor opens, one with a beep and one with a message.
    switch (BuildEditPalette(settings_, picture_, custom_, pal)) {
    case PaletteFailure::Beep: return Beep();
    case PaletteFailure::CannotCreate: return orv::NotifyError(kFailedToCreatePalette);
    case PaletteFailure::None: break;
    }
    // The edited palette becomes the custom palette, which the custom choice and scripts use.
    if (editPalette(this, pal)) custom_.FromLogPalette(pal);
    palette_->SetSelection(std::min(settings_.paletteType, int(palette_->GetCount()) - 1));
}

void COptimizeDlg::OnMatteColor() {
    uint32_t color = MatteOrWhite(settings_.matteColor);
    if (!chooseColor(this, color)) return;
    // Keeps the low 24 bits, the three colour bytes: 0xFF102030 is stored as 0x102030. The result
    // is therefore never negative in the signed field.
    settings_.matteColor = int32_t(color & 0xFFFFFF);
    SettingsToControls();
    Refresh();
}

void COptimizeDlg::OnMatteMenu() {
    wxMenu menu;
    menu.Append(kMatteNone, "None");
    menu.Append(kMatteUpperLeft, "Upper Left Corner Color");
    menu.Bind(wxEVT_MENU, [this](wxCommandEvent& e) { ApplyMatteMenuChoice(e.GetId()); });
    wxWindow* button = FindWindow("IDC_OPT_MATTE_MENU");
    const wxRect r = button->GetRect();
    // GetRect is relative to the button's parent, so it can be used directly only if that parent
    // is the dialog. Otherwise the button's top right corner is converted through screen
    // coordinates, so the menu opens beside the button in both cases.
    PopupMenu(&menu, button->GetParent() == this ? wxPoint(r.GetRight(), r.GetTop())
                                                 : ScreenToClient(button->ClientToScreen(wxPoint(r.width, 0))));
}

// Upper left takes the colour of pixel (0, 0). With no picture, or if the pixel can't be read, the
// matte stays as it was.
void COptimizeDlg::ApplyMatteMenuChoice(int choice) {
    if (choice == kMatteNone) {
        settings_.matteColor = kNoMatte;
    } else if (choice == kMatteUpperLeft && picture_) {
        uint32_t c = 0;
        if (picture_->GetPixelColor(0, 0, c)) settings_.matteColor = int32_t(c & 0xFFFFFF);
    }
    SettingsToControls();
    Refresh();
}

// Draws the small sample on the matte button: a hatched grey field for no matte, otherwise the
// colour itself. The rectangle starts at (1, 1) in a 40 by 16 bitmap, which leaves a white edge at
// the top and left.
wxBitmap COptimizeDlg::MatteBitmap() const {
    wxBitmap bitmap(40, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (settings_.matteColor == kNoMatte) {
        dc.SetBrush(wxBrush(wxColour(128, 128, 128), wxBRUSHSTYLE_CROSSDIAG_HATCH));
    } else {
        const uint32_t c = uint32_t(settings_.matteColor);
        dc.SetBrush(wxBrush(wxColour(img::RedOf(c), img::GreenOf(c), img::BlueOf(c))));
    }
    dc.DrawRectangle(1, 1, 39, 15);
    // Releases the bitmap from the drawing context before it is returned, since a bitmap shouldn't
    // be used elsewhere while it is still selected.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void COptimizeDlg::OnSaveScript() {
    // The script is written from settings_, so the controls are read into it first.
    ControlsToSettings();
    const std::filesystem::path path = chooseFile(this, FileKind::ScriptToSave);
    if (path.empty()) return;
    const FileResult r = SaveOptimizeScriptFile(path, settings_, custom_);
    if (r != FileResult::Ok) orv::NotifyError(FileResultText(r));
}

void COptimizeDlg::OnLoadScript() {
    const std::filesystem::path path = chooseFile(this, FileKind::ScriptToLoad);
    if (path.empty()) return;
    const FileResult r = LoadOptimizeScriptFile(path, settings_, custom_);
    if (r != FileResult::Ok) orv::NotifyError(FileResultText(r));
    // Runs after a failed load too, so the dialog shows whatever settings_ and custom_ now hold.
    // The palette entry comes first because the script may refer to a loaded palette, and the
    // format rules come before the derived values, as in Opening.
    FillPaletteChoice();
    SettingsToControls();
    LayoutForFormat();
    settings_.UpdateDerivedSettings();
    EnablePaletteControls();
    SettingsToControls();
}

void COptimizeDlg::Beep() {
    // Counts the beeps as well as sounding them, so they leave a trace in the object's state.
    ++beeps_;
    wxBell();
}

}  // namespace batch::gui
