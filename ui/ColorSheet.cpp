/*
 * Lets the user pick one colour on three tabbed pages that all hold pointers to the sheet's own
 * colour and text. A page reads the shared colour when its tab is opened and writes it after an
 * edit, a finished drag or a click on a cell. On the custom page the canvas and the number boxes
 * change one CustomColorModel, and RefreshAll then brings boxes, new swatch and pictures into line
 * with it. The two grid pages are one class with a flag that selects the colour table. The
 * caller's colour changes only if the sheet ends with OK.
 */
#include <cmath>
#include "ui/ColorSheet.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/ResourceText.h"
#include "imaging/DibBitmap.h"
#include "ui/core/HtmlColors.h"
#include "common/gui/ToolkitText.h"

namespace orv::ui {

namespace {

wxString SheetText(unsigned id) { return orv::gui::ToolkitText(::LoadResourceText(id)); }

// Red sits in the low byte: 0x0080FF gives red 255, green 128 and blue 0. Bits above the low 24
// are ignored.
wxColour ToColour(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
wxColour ToColour(const RgbColor& c) { return wxColour(c.red, c.green, c.blue); }
wxPoint ToPoint(IntPoint p) { return {p.x, p.y}; }
// wxRect takes a width and height where IntRect keeps right and bottom edges.
wxRect ToRect(const IntRect& r) { return {r.left, r.top, r.Width(), r.Height()}; }

// Where the pictures sit on the page's drawing area.
constexpr IntPoint kRgbFrame{10, 22};
constexpr IntPoint kHsbFrame{226, 22};
// The 226 and the 22 below repeat kHsbFrame's corner, so moving that frame means changing these
// sums too. The width comes to 486 pixels.
constexpr int kCanvasWidth = 226 + 252 + 8;
constexpr int kCanvasHeight = 22 + kWheelPictureHeight + 8;

// The two pictures, drawn to the model's geometry on the dialog's face colour.
wxBitmap MakeRgbPicture(const wxColour& face) {
    wxImage image(kRgbPictureSize, kRgbPictureSize);
    for (int y = 0; y < kRgbPictureSize; ++y)
        for (int x = 0; x < kRgbPictureSize; ++x) {
            // Where RgbPictureColor returns false the pixel takes the dialog's face colour, so the
            // square bitmap shows no edge against the page.
            RgbColor c;
            if (RgbPictureColor(x, y, c))
                image.SetRGB(x, y, uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue));
            else
                image.SetRGB(x, y, face.Red(), face.Green(), face.Blue());
        }
    wxBitmap bitmap(image);
    wxMemoryDC dc(bitmap);
    // The axes in white, each ending in a small triangle pointing outwards.
    const CustomColorModel geometry({0, 0}, {0, 0}, 0);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    // The temporary model has its frames at (0, 0), so its points can be used directly as bitmap
    // coordinates.
    const IntPoint o = geometry.Origin();
    for (int ch = 0; ch < 3; ++ch) {
        const IntPoint e = geometry.AxisEnd(ch);
        dc.DrawLine(o.x, o.y, e.x, e.y);
        // (ux, uy) is the axis direction with length 1, so the axis must not have zero length. The
        // tip lies 6 pixels beyond the end and the base reaches 4 pixels to each side. For an axis
        // running right and ending at (100, 50), the tip is (106, 50) and the base runs from (100,
        // 54) to (100, 46).
        const double dx = e.x - o.x, dy = e.y - o.y, len = std::sqrt(dx * dx + dy * dy);
        const double ux = dx / len, uy = dy / len;
        const wxPoint tip(int(e.x + ux * 6), int(e.y + uy * 6));
        const wxPoint tri[3] = {tip, wxPoint(int(e.x - uy * 4), int(e.y + ux * 4)),
                                wxPoint(int(e.x + uy * 4), int(e.y - ux * 4))};
        dc.DrawPolygon(3, tri);
    }
    // The bitmap must be released from the memory DC before other code draws with it.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Drawn once for each canvas, since it does not depend on the chosen colour; only the markers laid
// over it move.
wxBitmap MakeWheelPicture(const wxColour& face) {
    wxImage image(kWheelPictureWidth, kWheelPictureHeight);
    for (int y = 0; y < kWheelPictureHeight; ++y)
        for (int x = 0; x < kWheelPictureWidth; ++x) {
            RgbColor c;
            if (WheelPictureColor(x, y, c))
                image.SetRGB(x, y, uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue));
            else
                image.SetRGB(x, y, face.Red(), face.Green(), face.Blue());
        }
    return wxBitmap(image);
}

// A swatch: the colour framed in black, then light grey at the top and left and dark grey at the
// bottom and right.
void DrawSwatch(wxDC& dc, const wxRect& r, const wxColour& colour) {
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(r);
    // The bevel lies one pixel inside the black frame. A wx line leaves out its last point, hence
    // the + 1 on the right ends. In a 48 by 28 swatch the inner rectangle spans x 1 to 46, and the
    // top line drawn to 47 stops at 46.
    const wxRect in = wxRect(r).Deflate(1);
    dc.SetPen(wxPen(wxColour(192, 192, 192)));
    dc.DrawLine(in.GetLeft(), in.GetBottom(), in.GetLeft(), in.GetTop());
    dc.DrawLine(in.GetLeft(), in.GetTop(), in.GetRight() + 1, in.GetTop());
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.DrawLine(in.GetRight(), in.GetTop() + 1, in.GetRight(), in.GetBottom());
    dc.DrawLine(in.GetLeft() + 1, in.GetBottom(), in.GetRight() + 1, in.GetBottom());
}

}  // namespace

// ---- the Custom Color page ----------------------------------------------------------------

class ColorSwatch : public wxWindow {
public:
    ColorSwatch(wxWindow* parent, uint32_t color) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(48, 28)) {
        // wxAutoBufferedPaintDC needs this style; it also stops the background being erased before
        // each paint, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        color_ = color;
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            DrawSwatch(dc, wxRect(GetClientSize()), ToColour(color_));
        });
    }
    void SetColor(uint32_t color) {
        // RefreshAll calls this on each step of a drag, so an unchanged colour skips the repaint.
        if (color == color_) return;
        color_ = color;
        Refresh();
    }
    uint32_t Color() const { return color_; }

private:
    uint32_t color_;
};

// Paints the model and passes mouse input to it. Press and Drag change the model and the page is
// refreshed at once, but the shared colour and text are written only when EndDrag finds a drag to
// finish.
class ColorPickCanvas : public wxWindow {
public:
    ColorPickCanvas(CCustomColorPage* page, CustomColorModel& model)
        : wxWindow(page, wxID_ANY, wxDefaultPosition, wxSize(kCanvasWidth, kCanvasHeight)), page_(page), model_(model) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetMinSize(wxSize(kCanvasWidth, kCanvasHeight));
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        rgbPicture_ = MakeRgbPicture(face);
        wheelPicture_ = MakeWheelPicture(face);
        bar_.Create(model_.BarRect().Width(), model_.BarRect().Height(), 8);
        // Each row is filled with its own number as the palette index, so row k shows palette
        // entry k. The bar can then be recoloured by changing the palette alone. The index is one
        // byte, so the bar must have at most 256 rows for each to keep its own entry.
        for (int k = 0; k < bar_.GetHeight(); ++k) std::fill_n(bar_.GetRow(k), bar_.GetWidth(), uint8_t(k));
        Bind(wxEVT_PAINT, &ColorPickCanvas::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &ColorPickCanvas::OnDown, this);
        Bind(wxEVT_MOTION, &ColorPickCanvas::OnMove, this);
        Bind(wxEVT_LEFT_UP, &ColorPickCanvas::OnUp, this);
        // The capture is already gone here, so the drag is ended without calling ReleaseMouse.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
        dc.DrawText(SheetText(62002), kRgbFrame.x, 2);
        dc.DrawText(SheetText(62003), kHsbFrame.x, 2);
        // Wheel, bar and their markers.
        const IntRect hsb = model_.HsbFrame();
        dc.DrawBitmap(wheelPicture_, hsb.left, hsb.top);
        // The bar's colours depend on the model's current state, so the palette is taken afresh at
        // each paint.
        bar_.SetPaletteFromRGB(model_.BarPalette().data());
        int w = bar_.GetWidth(), h = bar_.GetHeight();
        std::vector<uint8_t> rgb = bar_.ToRgb(0, 0, w, h);
        if (w > 0 && h > 0) {
            // The last argument makes the image borrow the buffer instead of taking ownership.
            // Without it wxImage would free memory that belongs to the vector. rgb must therefore
            // outlive barImage.
            wxImage barImage(w, h, rgb.data(), true);
            dc.DrawBitmap(wxBitmap(barImage), model_.BarRect().left, model_.BarRect().top);
        }
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        const wxRect wheelMark = ToRect(model_.WheelMarker());
        dc.SetPen(*wxBLACK_PEN);
        // A black outline around a white one keeps the marker visible on both light and dark
        // colours. The bar's marker is built the same way with a thicker white line.
        dc.DrawRectangle(wxRect(wheelMark).Inflate(1));
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawRectangle(wheelMark);
        dc.SetPen(wxPen(*wxBLACK, 1));
        dc.DrawRectangle(ToRect(model_.BarMarker()).Inflate(1));
        dc.SetPen(wxPen(*wxWHITE, 2));
        dc.DrawRectangle(ToRect(model_.BarMarker()));
        // The RGB picture and the box its values span.
        const IntRect rgbFrame = model_.RgbFrame();
        dc.DrawBitmap(rgbPicture_, rgbFrame.left, rgbFrame.top);
        dc.SetPen(*wxWHITE_PEN);
        for (int ch = 0; ch < 3; ++ch) dc.DrawRectangle(ToRect(model_.HandleRect(ch)));
        // BoxEdges gives pairs of indices into this array, so the corner order and the edge list
        // must agree.
        const auto corners = model_.BoxCorners();
        for (const auto& [a, b] : CustomColorModel::BoxEdges())
            dc.DrawLine(ToPoint(corners[size_t(a)]), ToPoint(corners[size_t(b)]));
    }
    void OnDown(wxMouseEvent& e) {
        e.Skip();
        // Only a press the model accepts takes the capture. With it, the drag goes on when the
        // pointer leaves the canvas.
        if (model_.Press(e.GetX(), e.GetY())) {
            if (!HasCapture()) CaptureMouse();
            page_->RefreshAll();
        }
    }
    void OnMove(wxMouseEvent& e) {
        if (!HasCapture() || !model_.Dragging()) return;
        if (model_.Drag(e.GetX(), e.GetY())) page_->RefreshAll();
    }
    void OnUp(wxMouseEvent& e) {
        e.Skip();
        if (!HasCapture()) return;
        ReleaseMouse();
        EndDrag();
    }
    // Reached both from the button release and from a lost capture. With no drag under way it
    // writes nothing.
    void EndDrag() {
        if (!model_.Dragging()) return;
        model_.Release();
        page_->WriteResult();
    }

    CCustomColorPage* page_;
    CustomColorModel& model_;
    wxBitmap rgbPicture_, wheelPicture_;
    img::CDibBitmap bar_;
};

CCustomColorPage::CCustomColorPage(wxWindow* parent, uint32_t* colorOut, std::string* textOut)
    : wxPanel(parent, wxID_ANY), colorOut_(colorOut), textOut_(textOut) {
    // The canvas keeps a reference to this model and sizes its bar from it, so the model has to
    // exist first.
    model_ = std::make_unique<CustomColorModel>(kRgbFrame, kHsbFrame, *colorOut_);
    canvas_ = new ColorPickCanvas(this, *model_);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(canvas_, 0, wxALL, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The index i is also the ColorField value: 0 to 2 fill the first group and 3 to 5 the second.
    // Text 62006 labels the third box of both groups.
    const unsigned labels[6] = {62004, 62005, 62006, 62007, 62008, 62006};
    for (int group = 0; group < 2; ++group) {
        auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, SheetText(group == 0 ? 62002 : 62003));
        for (int i = group * 3; i < group * 3 + 3; ++i) {
            box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, SheetText(labels[i])), 0,
                     wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
            edits_[i] = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, wxSize(52, -1));
            spins_[i] = new wxSpinButton(box->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxSP_VERTICAL | wxSP_ARROW_KEYS);
            spins_[i]->SetRange(0, i == int(ColorField::Hue) ? 360 : 255);
            box->Add(edits_[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
            box->Add(spins_[i], 0, wxALIGN_CENTER_VERTICAL);
            edits_[i]->Bind(wxEVT_TEXT, &CCustomColorPage::OnEdit, this);
            spins_[i]->Bind(wxEVT_SPIN, &CCustomColorPage::OnSpin, this);
        }
        row->Add(box, 0, wxRIGHT, 8);
    }
    auto* swatches = new wxFlexGridSizer(2, 4, 4);
    // RefreshAll updates only the new swatch, so this one keeps the colour it is given here for
    // comparison.
    oldSwatch_ = new ColorSwatch(this, model_->OldColorRef());
    newSwatch_ = new ColorSwatch(this, model_->ColorRef());
    swatches->Add(new wxStaticText(this, wxID_ANY, SheetText(62009)), 0, wxALIGN_CENTER_VERTICAL);
    swatches->Add(oldSwatch_);
    swatches->Add(new wxStaticText(this, wxID_ANY, SheetText(62010)), 0, wxALIGN_CENTER_VERTICAL);
    swatches->Add(newSwatch_);
    row->Add(swatches, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxALL, 4);
    SetSizer(top);
    // RefreshAll touches all the boxes, the spins, the new swatch and the canvas, so it can run
    // only once they have been created.
    RefreshAll();
}

wxWindow* CCustomColorPage::Canvas() const { return canvas_; }

// Loads the model without calling WriteResult, so just visiting the page leaves the shared colour
// and text as they were.
void CCustomColorPage::OnSetActive() {
    model_->SetColor(*colorOut_);
    RefreshAll();
}

// The text is replaced along with the colour, so a name chosen on the named page does not outlive
// a change made here.
void CCustomColorPage::WriteResult() {
    *colorOut_ = model_->ColorRef();
    *textOut_ = model_->HexText();
}

// Pass the box the user is typing in as typing, so that its text is not replaced while it is still
// being entered; null updates all six.
void CCustomColorPage::RefreshAll(wxTextCtrl* typing) {
    // The flag stops a nested refresh and also makes OnEdit ignore text events raised while the
    // boxes are being filled.
    if (refreshing_) return;
    refreshing_ = true;
    for (int i = 0; i < 6; ++i) {
        const int value = model_->Value(ColorField(i));
        const wxString shown = wxString::Format("%d", value);
        spins_[i]->SetValue(value);
        // The box being typed in keeps its text while it reads as the stored value (an empty box
        // stays empty until something is typed).
        if (edits_[i] == typing) {
            const wxString now = edits_[i]->GetValue();
            if (now.empty() || now == shown) continue;
        }
        // ChangeValue raises no wxEVT_TEXT, so filling one box does not count as an edit of it. A
        // box being typed in also gets here when its text differs from the stored value: with 7
        // stored, a typed 007 becomes 7.
        if (edits_[i]->GetValue() != shown) edits_[i]->ChangeValue(shown);
    }
    newSwatch_->SetColor(model_->ColorRef());
    canvas_->Refresh();
    refreshing_ = false;
}

void CCustomColorPage::OnEdit(wxCommandEvent& e) {
    if (refreshing_) return;
    for (int i = 0; i < 6; ++i) {
        if (e.GetEventObject() != edits_[i]) continue;
        const wxString text = edits_[i]->GetValue();
        // A cleared box leaves the model alone, so the user can empty it and then type a new
        // number.
        if (text.empty()) return;
        // The result is written only if SetField returns true, but the refresh below runs either
        // way, so a box whose text does not match the stored value is corrected.
        if (model_->SetField(ColorField(i), ParseTypedNumber(orv::gui::TextFromToolkit(text)))) WriteResult();
        RefreshAll(edits_[i]);
    }
}

// Relies on SetValue raising wxEVT_TEXT, which carries the number through OnEdit into the model.
// ChangeValue would alter the box and nothing else.
void CCustomColorPage::OnSpin(wxSpinEvent& e) {
    for (int i = 0; i < 6; ++i) {
        if (e.GetEventObject() != spins_[i]) continue;
        // The spin writes its buddy box, which handles it as typed.
        edits_[i]->SetValue(wxString::Format("%d", e.GetPosition()));
    }
}

// ---- the grid pages ---------------------------------------------------------------------------

class ColorGridCanvas : public wxWindow {
public:
    ColorGridCanvas(CColorGridPage* page, const wxSize& size)
        : wxWindow(page, wxID_ANY, wxDefaultPosition, size), page_(page) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetMinSize(size);
        Bind(wxEVT_PAINT, &ColorGridCanvas::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            e.Skip();
            const int i = CellAt(e.GetPosition());
            if (i >= 0) page_->PickCell(i);
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            e.Skip();
            const int i = CellAt(e.GetPosition());
            // The tip is changed only when the pointer moves to another cell, not on every motion
            // event. A negative index stands for a point outside the cells.
            if (i == tipCell_) return;
            tipCell_ = i;
            if (i < 0)
                UnsetToolTip();
            else
                SetToolTip(page_->CellTip(i));
        });
    }
    // Painting, hit testing and CellCentre all work from this rectangle, which is what keeps a
    // click on the cell that was drawn there. It follows the current client size.
    IntRect GridRect() const {
        const wxSize s = GetClientSize();
        return TrimGridRect({0, 0, s.x, s.y}, page_->Shape());
    }
    int CellAt(const wxPoint& p) const { return GridCellAt(GridRect(), page_->Shape(), p.x, p.y); }
    wxPoint CellCentre(int index) const {
        const IntRect r = GridCellRect(GridRect(), page_->Shape(), index);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        const IntRect grid = GridRect();
        const ColorGridShape shape = page_->Shape();
        // The selected cell last, so its white outline is not covered by a neighbour's.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = shape.Cells() - 1; i >= 0; --i) {
                const bool selected = i == page_->Selected();
                // Pass 0 draws the unselected cells and pass 1 the selected one. With selected_ at
                // -1 the second pass draws nothing.
                if (selected != (pass == 1)) continue;
                dc.SetPen(wxPen(selected ? *wxWHITE : wxColour(132, 132, 132)));
                dc.SetBrush(wxBrush(ToColour(page_->CellColor(i))));
                dc.DrawRectangle(ToRect(GridCellRect(grid, shape, i)));
            }
    }

    CColorGridPage* page_;
    int tipCell_ = -1;
};

CColorGridPage::CColorGridPage(wxWindow* parent, uint32_t* colorOut, std::string* textOut, bool named)
    : wxPanel(parent, wxID_ANY),
      colorOut_(colorOut),
      textOut_(textOut),
      named_(named),
      shape_(named ? kNamedGrid : kWebSafeGrid) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, SheetText(named ? 62011 : 62012)), 0, wxALL, 6);
    // The named grid gets 14 columns of 32 pixels by 10 rows of 20, which is 448 by 200 for 140
    // cells. The web-safe grid gets 18 columns of 24 by 12 rows of 17, which is 432 by 204 for 216
    // cells.
    grid_ = new ColorGridCanvas(this, named ? wxSize(14 * 32, 10 * 20) : wxSize(18 * 24, 12 * 17));
    top->Add(grid_, 0, wxLEFT | wxRIGHT, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, SheetText(62013)), 0, wxALIGN_CENTER_VERTICAL);
    colorText_ = new wxTextCtrl(this, 1403, wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
    row->Add(colorText_, 0, wxLEFT | wxRIGHT, 4);
    row->Add(new wxStaticText(this, wxID_ANY, SheetText(62014)), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    rgbText_ = new wxTextCtrl(this, 1404, wxString(), wxDefaultPosition, wxSize(120, -1), wxTE_READONLY);
    row->Add(rgbText_, 0, wxLEFT, 4);
    if (named) {
        // Only the named page creates this box; on the web-safe page useName_ stays null, which is
        // why ShowTexts tests it before use.
        useName_ = new wxCheckBox(this, 1339, SheetText(62015));
        useName_->SetValue(true);
        useName_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowTexts(); });
        row->Add(useName_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    }
    top->Add(row, 0, wxALL, 6);
    SetSizer(top);
}

uint32_t CColorGridPage::CellColor(int index) const {
    return named_ ? CHtmlColor::FromNamedColor(index).GetColorRef() : WebSafeColor(index);
}

// A named cell's tip asks for the name whatever the check box says.
wxString CColorGridPage::CellTip(int index) const {
    return orv::gui::ToolkitText(named_ ? NamedCellText(index, true) : HashHexText(WebSafeColor(index)));
}

wxWindow* CColorGridPage::Grid() const { return grid_; }
wxString CColorGridPage::ColorText() const { return colorText_->GetValue(); }
wxString CColorGridPage::RgbText() const { return rgbText_->GetValue(); }

void CColorGridPage::ShowTexts() {
    // Only the low 24 bits carry colour, so the rest are dropped before the value is formatted or
    // looked up.
    const uint32_t c = *colorOut_ & 0xFFFFFF;
    const bool useName = useName_ && useName_->GetValue();
    colorText_->ChangeValue(orv::gui::ToolkitText(named_ ? NamedColorText(c, useName) : HashHexText(c)));
    rgbText_->ChangeValue(orv::gui::ToolkitText(RgbTupleText(c)));
}

void CColorGridPage::OnSetActive() {
    const uint32_t c = *colorOut_ & 0xFFFFFF;
    if (named_) {
        // The lookup needs somewhere to put the entry; only the returned index is used.
        CHtmlColor found;
        selected_ = FindNamedColorEntry(c, found);
    } else {
        selected_ = FindWebSafeIndex(c);
    }
    ShowTexts();
    grid_->Refresh();
}

void CColorGridPage::PickCell(int index) {
    // Valid indices run from 0 to Cells() - 1, so with 140 cells 139 is accepted and 140 is
    // ignored.
    if (index < 0 || index >= shape_.Cells()) return;
    selected_ = index;
    const uint32_t c = CellColor(index);
    *colorOut_ = c;
    // The shared text takes this form of the colour, while the box on the page shows what
    // HashHexText or NamedCellText returns.
    const std::string hex = CHtmlColor(c).FormatHex();
    if (named_) {
        const bool useName = useName_->GetValue();
        colorText_->ChangeValue(orv::gui::ToolkitText(NamedCellText(index, useName)));
        *textOut_ = useName ? GetNamedColorName(index) : hex;
    } else {
        colorText_->ChangeValue(orv::gui::ToolkitText(HashHexText(c)));
        *textOut_ = hex;
    }
    rgbText_->ChangeValue(orv::gui::ToolkitText(RgbTupleText(c)));
    grid_->Refresh();
}

// ---- the sheet --------------------------------------------------------------------------------

CSelectColorSheet::CSelectColorSheet(wxWindow* parent, uint32_t color) : color_(color & 0xFFFFFF) {
    // The book control exists only after Create, and the pages need it as their parent.
    Create(parent, wxID_ANY, SheetText(65240));
    wxBookCtrlBase* book = GetBookCtrl();
    // All three pages get the addresses of the same two members, which is how a colour picked on
    // one reaches the others. text_ stays empty until a page writes a result.
    custom_ = new CCustomColorPage(book, &color_, &text_);
    web_ = new CWebSafeColorPage(book, &color_, &text_);
    named_ = new CNamedColorPage(book, &color_, &text_);
    book->AddPage(custom_, SheetText(62001), true);
    book->AddPage(web_, SheetText(30247));
    book->AddPage(named_, SheetText(30246));
    // Bound after the pages are added, so adding them does not trigger OnSetActive. The first page
    // already took the colour in its constructor; the others take it when their tab is opened.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        e.Skip();
        wxWindow* page = GetBookCtrl()->GetPage(size_t(e.GetSelection()));
        if (page == custom_) custom_->OnSetActive();
        if (page == web_) web_->OnSetActive();
        if (page == named_) named_->OnSetActive();
    });
    // The layout fits the dialog around the book, so it comes after the pages and buttons are in
    // place.
    CreateButtons(wxOK | wxCANCEL);
    LayoutDialog();
}

// The sheet works on a copy cut to 24 bits, so OK without any change still clears the top byte:
// 0xFF0000FF comes back as 0x000000FF.
bool RunSelectColorSheet(wxWindow* parent, uint32_t& color) {
    CSelectColorSheet sheet(parent, color);
    if (sheet.ShowModal() != wxID_OK) return false;
    color = sheet.Color();
    return true;
}

}  // namespace orv::ui
