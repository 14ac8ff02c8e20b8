/*
 * Runs the modal dialogs of the preview and turns their outcome into plain values. Each function
 * builds its dialog on the stack, waits in ShowModal and reads the answer before the dialog goes,
 * so handlers may refer to the function's locals. The two icon choosers share one list dialog and
 * give it a function that decodes the picture of a row; the row number doubles as the index into
 * their own list. Labels come from the program's text resources by number.
 */
#include "preview/gui/PreviewDialogs.h"

#include <sys/stat.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/rawbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>
#include <wx/valtext.h>

#include "common/ResourceText.h"
#include "preview/PreviewCore.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::preview {

namespace {

wxString DialogText(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

// The resource text is the printf format, so its placeholders must match the arguments, and
// strings go in as C strings. A result longer than 511 characters is cut.
std::string Format(unsigned id, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, LoadResourceText(id).c_str(), args...);
    return buf;
}

// A list on the left, OK and Cancel on the right, and under the buttons the picture of the
// selected entry, drawn by `draw` into that area.
class PictureListDialog : public wxDialog {
public:
    PictureListDialog(wxWindow* owner, const wxString& title, const wxString& okText, const wxArrayString& entries)
        : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        list_ = new wxListBox(this, 1120, wxDefaultPosition, FromDIP(wxSize(220, 260)), entries, wxLB_SINGLE);
        auto* ok = new wxButton(this, wxID_OK, okText);
        auto* cancel = new wxButton(this, wxID_CANCEL, DialogText(46121));
        picture_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(260, 260)));
        // The buffered paint context used below requires this style; the handler then has to paint
        // the whole background itself.
        picture_->SetBackgroundStyle(wxBG_STYLE_PAINT);
        auto* right = new wxBoxSizer(wxVERTICAL);
        right->Add(ok, 0, wxEXPAND | wxBOTTOM, 4);
        right->Add(cancel, 0, wxEXPAND | wxBOTTOM, 4);
        right->Add(picture_, 1, wxEXPAND);
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(list_, 1, wxEXPAND | wxALL, 8);
        top->Add(right, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
        SetSizerAndFit(top);
        // The first entry is selected at once, so a picture shows as soon as the dialog opens.
        if (!entries.empty()) list_->SetSelection(0);
        // Only asks for a repaint; the paint handler reads the selection and fetches the picture.
        list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { picture_->Refresh(); });
        list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
        picture_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(picture_);
            dc.SetBackground(GetBackgroundColour());
            dc.Clear();
            const int sel = list_->GetSelection();
            // `draw` is assigned after construction, so until then, or with nothing selected, the
            // area stays blank.
            if (sel == wxNOT_FOUND || !draw) return;
            // Called at each repaint, as no bitmap is kept. A picture that cannot be decoded comes
            // back invalid and leaves the area blank without closing the dialog.
            wxBitmap bmp = draw(sel);
            if (!bmp.IsOk()) return;
            const wxSize area = picture_->GetClientSize();
            // Centred when it fits, else from the area's top-left corner.
            const int x = bmp.GetWidth() < area.x ? (area.x - bmp.GetWidth()) / 2 : 0;
            // Each axis is placed on its own: a 32-pixel height in an area of 260 starts at (260 -
            // 32) / 2 = 114, while a height of 300 starts at 0 and is cut at the bottom.
            const int y = bmp.GetHeight() < area.y ? (area.y - bmp.GetHeight()) / 2 : 0;
            dc.DrawBitmap(bmp, x, y, true);
        });
        // Handled here in place of the dialog's default, which would close it without a selection.
        Bind(wxEVT_BUTTON, &PictureListDialog::OnOk, this, wxID_OK);
    }
    int Selection() const { return list_->GetSelection(); }
    // Gets the zero-based row and must be set before ShowModal. What it captures has to live until
    // the dialog closes.
    std::function<wxBitmap(int)> draw;

private:
    // Without a selection the user is told so and the dialog stays open, so OK ends it only with a
    // valid row.
    void OnOk(wxCommandEvent&) {
        if (list_->GetSelection() == wxNOT_FOUND) {
            wxMessageBox(DialogText(461), GetTitle(), wxOK | wxICON_INFORMATION, this);
            return;
        }
        EndModal(wxID_OK);
    }
    wxListBox* list_;
    wxPanel* picture_;
};

// Gives the size followed by the modification time, in local time and in the locale's own form. A
// file that cannot be examined gives an empty text, so the dialog still opens.
std::string DescribeFile(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    char when[64] = "";
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    std::strftime(when, sizeof when, "%x %X", &tm);
    // The size goes in as decimal text, so the resource's placeholder must be one for a string.
    return Format(46130, std::to_string(uint64_t(st.st_size)).c_str()) + when;
}

}  // namespace

// Splits interleaved RGBA bytes into the toolkit's separate colour and alpha arrays. Pixel 2 is
// read from bytes 8 to 11; its colours go to 6 to 8 and its alpha to 2. `pixels` must hold four
// bytes for each pixel; an empty size gives an invalid bitmap.
wxBitmap BitmapOf(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0) return {};
    // False skips clearing the pixels, as the loop writes each one.
    wxImage img(image.width, image.height, false);
    img.InitAlpha();
    unsigned char* rgb = img.GetData();
    unsigned char* alpha = img.GetAlpha();
    // The cast makes the product a size_t, so a large picture does not overflow int.
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        rgb[3 * i] = image.pixels[4 * i];
        rgb[3 * i + 1] = image.pixels[4 * i + 1];
        rgb[3 * i + 2] = image.pixels[4 * i + 2];
        alpha[i] = image.pixels[4 * i + 3];
    }
    return wxBitmap(img);
}

// The entries are added in the order of `groups`, which is what lets the selected row index it at
// the end. Nothing is decoded until a row is painted.
std::optional<plat::pe::ResId> ChooseIconGroup(wxWindow* owner, const plat::pe::PeResources& pe) {
    const std::vector<plat::pe::ResId> groups = pe.Names(plat::pe::ResId::Number(plat::pe::kRtGroupIcon));
    if (groups.empty()) return std::nullopt;
    wxArrayString entries;
    for (const plat::pe::ResId& g : groups)
        entries.push_back(orv::gui::ToolkitText(g.isName ? Format(613, g.name.c_str()) : Format(612, int(g.id))));
    PictureListDialog dlg(owner, DialogText(46119), DialogText(46120), entries);
    dlg.draw = [&](int sel) -> wxBitmap {
        // Two lookups lead to the picture: the group's directory names the icon that suits 32
        // pixels, and that number then finds the image data. A failure at either step leaves the
        // picture blank, yet the group can still be chosen.
        std::optional<std::span<const uint8_t>> dir =
            pe.Find(plat::pe::ResId::Number(plat::pe::kRtGroupIcon), groups[size_t(sel)]);
        if (!dir) return {};
        const uint16_t id = plat::pe::LookupIconIdFromDirectory(*dir, 32);
        std::optional<std::span<const uint8_t>> data =
            pe.Find(plat::pe::ResId::Number(plat::pe::kRtIcon), plat::pe::ResId::Number(id));
        if (!data) return {};
        IconImage im;
        im.bytes.assign(data->begin(), data->end());
        std::optional<RgbaImage> rgba = DecodeIconImage(im);
        return rgba ? BitmapOf(*rgba) : wxBitmap();
    };
    if (dlg.ShowModal() != wxID_OK || dlg.Selection() == wxNOT_FOUND) return std::nullopt;
    return groups[size_t(dlg.Selection())];
}

int ChooseIconImage(wxWindow* owner, const IconResource& icon) {
    // An icon without images answers -1, just as Cancel does, so callers cannot tell the two
    // apart.
    if (icon.images.empty()) return -1;
    if (icon.images.size() == 1) return 0;
    wxArrayString entries;
    for (const IconImage& im : icon.images)
        entries.push_back(orv::gui::ToolkitText(Format(614, im.width, im.height, im.colorBits)));
    PictureListDialog dlg(owner, DialogText(46122), _("OK"), entries);
    dlg.draw = [&](int sel) -> wxBitmap {
        std::optional<RgbaImage> rgba = DecodeIconImage(icon.images[size_t(sel)]);
        return rgba ? BitmapOf(*rgba) : wxBitmap();
    };
    if (dlg.ShowModal() != wxID_OK) return -1;
    // The row is the index into icon.images, and OnOk has made sure that there is one.
    return dlg.Selection();
}

// Only asks: no file is touched here. The existing file stands in the upper row and the new one
// below it, although the parameters come the other way round.
ReplaceAnswer ConfirmFileReplace(wxWindow* owner, const std::filesystem::path& newFile,
                                 const std::filesystem::path& existing) {
    wxDialog dlg(owner, 3150, DialogText(46123));
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    grid->Add(new wxStaticText(&dlg, 3147, DialogText(46124)));
    auto* col1 = new wxBoxSizer(wxVERTICAL);
    col1->Add(new wxStaticText(&dlg, 3151, orv::gui::ShownPath(existing)));
    col1->Add(new wxStaticText(&dlg, 3153, orv::gui::ShownText(DescribeFile(existing))));
    grid->Add(col1);
    grid->Add(new wxStaticText(&dlg, 3204, DialogText(46125)));
    auto* col2 = new wxBoxSizer(wxVERTICAL);
    col2->Add(new wxStaticText(&dlg, 3152, orv::gui::ShownPath(newFile)));
    col2->Add(new wxStaticText(&dlg, 3154, orv::gui::ShownText(DescribeFile(newFile))));
    grid->Add(col2);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The toolkit has no standard number for "yes to all" among these, so that button uses 3143,
    // which the switch below must match.
    const std::pair<int, unsigned> ids[] = {{wxID_YES, 46126}, {3143, 46127}, {wxID_NO, 46128}, {wxID_CANCEL, 46129}};
    for (auto [id, text] : ids) {
        buttons->Add(new wxButton(&dlg, id, DialogText(text)), 0, wxALL, 4);
        // The number is captured by value, because the loop variable is gone by the time a button
        // is pressed. Each button ends the dialog with its own number.
        dlg.Bind(
            wxEVT_BUTTON, [&dlg, id = id](wxCommandEvent&) { dlg.EndModal(id); }, id);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 12);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    dlg.SetSizerAndFit(top);
    switch (dlg.ShowModal()) {
    case wxID_YES: return ReplaceAnswer::Yes;
    case 3143: return ReplaceAnswer::YesToAll;
    case wxID_NO: return ReplaceAnswer::No;
    // Closing the window or pressing Escape also ends here, so neither counts as consent to
    // replace.
    default: return ReplaceAnswer::Cancel;
    }
}

std::optional<int> EnterFrameNumber(wxWindow* owner, int initial) {
    wxDialog dlg(owner, wxID_ANY, DialogText(46140));
    // The filter lets only digits be typed, so a minus sign cannot be entered.
    auto* edit = new wxTextCtrl(&dlg, 1431, wxString::Format("%d", initial), wxDefaultPosition, wxDefaultSize, 0,
                                wxTextValidator(wxFILTER_DIGITS));
    // Nine digits reach 999999999 at most, which fits an int, so the cast at the end loses
    // nothing.
    edit->SetMaxLength(9);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(&dlg, wxID_ANY, DialogText(46141)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(edit, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    top->Add(dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dlg.SetSizerAndFit(top);
    edit->SelectAll();
    edit->SetFocus();
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    long n = 0;
    // An emptied field gives 0, not nullopt, which is kept for Cancel. Whether the frame exists is
    // for the caller to check.
    if (!edit->GetValue().ToLong(&n) || n < 0) n = 0;
    return int(n);
}

std::optional<wxSize> DefineAreaSize(wxWindow* owner, wxSize initial) {
    wxDialog dlg(owner, 3465, DialogText(46142));
    // The starting values are brought into range first, so a negative side opens as 0. These
    // variables also receive what the user enters.
    int width = std::clamp(initial.x, 0, kMaxAreaSide), height = std::clamp(initial.y, 0, kMaxAreaSide);
    auto edit = [&](int id, int* value) {
        // The control keeps its own copy of the validator, but that copy still points at `value`,
        // so width and height must outlive the dialog.
        wxIntegerValidator<int> check(value);
        check.SetRange(0, kMaxAreaSide);
        auto* ctrl = new wxTextCtrl(&dlg, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, check);
        ctrl->SetMaxLength(5);
        return ctrl;
    };
    wxTextCtrl* widthEdit = edit(3422, &width);
    wxTextCtrl* heightEdit = edit(3423, &height);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(&dlg, wxID_ANY, DialogText(46143)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(widthEdit, 1, wxEXPAND);
    grid->Add(new wxStaticText(&dlg, wxID_ANY, DialogText(46144)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(heightEdit, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dlg.SetSizerAndFit(top);
    // The edits' integer check runs first; an area past the picture limits keeps the dialog open.
    dlg.Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent&) {
            // Range check first, then the transfer that writes width and height; the area test
            // below needs the new values.
            if (!dlg.Validate() || !dlg.TransferDataFromWindow()) return;
            // Two sides that are each in range can still make too large an area, which the
            // validators cannot see, as each knows only its own field.
            if (CheckAreaSize(width, height) == AreaSizeCheck::TooLarge) {
                wxMessageBox(DialogText(46145), DialogText(46142), wxOK | wxICON_EXCLAMATION, &dlg);
                return;
            }
            dlg.EndModal(wxID_OK);
        },
        wxID_OK);
    // Fills the edits from the variables now, so that SelectAll has text to select.
    dlg.TransferDataToWindow();
    widthEdit->SelectAll();
    widthEdit->SetFocus();
    // On Cancel the variables are dropped, even if a refused OK has already written to them.
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return wxSize(width, height);
}

}  // namespace orv::preview
