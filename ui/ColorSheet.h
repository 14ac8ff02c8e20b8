// The "Select Color" sheet: one colour chosen on three pages that share it (a COLORREF, red in
// the low byte) and a text (six hex digits, or a colour's name from the named page):
// - Custom Color: red, green, blue and hue, saturation, brightness typed or spun, handles dragged
//   on the RGB box, picks on the hue wheel and the brightness bar;
// - Web Safe Colors: the 216 web-safe colours;
// - Named Web Colors: the 140 named colours, with "&Use name" choosing a name as the text.
// Each page takes the shared colour when it becomes active; only the user's actions write it.
#pragma once

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/core/ColorGrids.h"
#include "ui/core/CustomColor.h"

class wxCheckBox;
class wxSpinButton;
class wxTextCtrl;

namespace orv::ui {

class ColorPickCanvas;
class ColorGridCanvas;
class ColorSwatch;

class CCustomColorPage : public wxPanel {
public:
    CCustomColorPage(wxWindow* parent, uint32_t* colorOut, std::string* textOut);
    // Takes the shared colour (another page may have changed it).
    void OnSetActive();

    CustomColorModel& Model() { return *model_; }
    wxWindow* Canvas() const;
    wxTextCtrl* Edit(ColorField field) const { return edits_[size_t(field)]; }
    // The end of a drag or an edit: the shared colour and text take the page's colour.
    void WriteResult();
    // Shows the model's values in the boxes and redraws the pictures.
    void RefreshAll(wxTextCtrl* typing = nullptr);

private:
    void OnEdit(wxCommandEvent& e);
    void OnSpin(wxSpinEvent& e);

    uint32_t* colorOut_;
    std::string* textOut_;
    std::unique_ptr<CustomColorModel> model_;
    ColorPickCanvas* canvas_ = nullptr;
    ColorSwatch* oldSwatch_ = nullptr;
    ColorSwatch* newSwatch_ = nullptr;
    wxTextCtrl* edits_[6] = {};
    wxSpinButton* spins_[6] = {};
    bool refreshing_ = false;
};

// The web-safe and named pages share one shape: a grid of coloured cells and two read-only boxes.
class CColorGridPage : public wxPanel {
public:
    void OnSetActive();
    // A click on cell `index` (as a click on the grid does).
    void PickCell(int index);
    int Selected() const { return selected_; }
    wxString ColorText() const;
    wxString RgbText() const;
    wxWindow* Grid() const;
    ColorGridShape Shape() const { return shape_; }
    uint32_t CellColor(int index) const;
    wxString CellTip(int index) const;

protected:
    CColorGridPage(wxWindow* parent, uint32_t* colorOut, std::string* textOut, bool named);
    void ShowTexts();

    uint32_t* colorOut_;
    std::string* textOut_;
    bool named_;
    ColorGridShape shape_;
    int selected_ = -1;
    ColorGridCanvas* grid_ = nullptr;
    wxTextCtrl* colorText_ = nullptr;
    wxTextCtrl* rgbText_ = nullptr;
    wxCheckBox* useName_ = nullptr;
};

class CWebSafeColorPage : public CColorGridPage {
public:
    CWebSafeColorPage(wxWindow* parent, uint32_t* colorOut, std::string* textOut)
        : CColorGridPage(parent, colorOut, textOut, false) {}
};

class CNamedColorPage : public CColorGridPage {
public:
    CNamedColorPage(wxWindow* parent, uint32_t* colorOut, std::string* textOut)
        : CColorGridPage(parent, colorOut, textOut, true) {}
    wxCheckBox* UseNameBox() const { return useName_; }
};

// The sheet over a colour and text of its own; the caller takes Color() after wxID_OK.
class CSelectColorSheet : public wxPropertySheetDialog {
public:
    CSelectColorSheet(wxWindow* parent, uint32_t color);
    uint32_t Color() const { return color_; }
    const std::string& ColorText() const { return text_; }
    CCustomColorPage* CustomPage() const { return custom_; }
    CWebSafeColorPage* WebSafePage() const { return web_; }
    CNamedColorPage* NamedPage() const { return named_; }

private:
    uint32_t color_;
    std::string text_;
    CCustomColorPage* custom_ = nullptr;
    CWebSafeColorPage* web_ = nullptr;
    CNamedColorPage* named_ = nullptr;
};

// Runs the sheet on `color`; true (and the colour changed) for OK, false (unchanged) otherwise.
bool RunSelectColorSheet(wxWindow* parent, uint32_t& color);

}  // namespace orv::ui
