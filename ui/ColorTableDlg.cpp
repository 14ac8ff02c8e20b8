/*
 * Edits a palette shown as a grid of 16 by 16 cells, with buttons and a menu for commands on it.
 * The grid turns mouse positions into cell indices and hands them to the dialog, which changes the
 * PaletteTable and then repaints. Buttons and menu items share one set of command numbers and all
 * end in RunCommand. AfterTableChange follows each change of entries, but the Web and Delete
 * buttons are set separately by the handlers. Colour choice, file choice and messages go through
 * function members set in the constructor.
 */
#include "ui/ColorTableDlg.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "common/gui/SaveName.h"
#include "imaging/Palette.h"
#include "ui/ColorSheet.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::ui {

namespace {

wxString TableText(unsigned id) { return orv::gui::ToolkitText(::LoadResourceText(id)); }

constexpr int kCell = 16;
// The extra pixel makes the step from one cell to the next 17, so the grid measures 16 * 17 = 272
// pixels each way.
constexpr int kPitch = kCell + 1;

}  // namespace

class ColorTableGrid : public wxWindow {
public:
    ColorTableGrid(CColorTableDlg* dlg)
        : wxWindow(dlg, wxID_ANY, wxDefaultPosition, wxSize(kPitch * 16, kPitch * 16)), dlg_(dlg) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetMinSize(wxSize(kPitch * 16, kPitch * 16));
        Bind(wxEVT_PAINT, &ColorTableGrid::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            e.Skip();
            const int i = PaletteTable::CellAt(e.GetX(), e.GetY(), kPitch, kCell);
            if (i >= 0) dlg_->ClickCell(i, e.ShiftDown(), e.ControlDown());
        });
        // A double click arrives after an ordinary press, so ClickCell has already made the cell
        // current and decided whether it may be opened. Here the position only has to lie on some
        // cell.
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
            e.Skip();
            if (PaletteTable::CellAt(e.GetX(), e.GetY(), kPitch, kCell) >= 0) dlg_->DoubleClickCell();
        });
    }
    // Index 18 is column 2 of row 1, so its centre is (2 * 17 + 8, 17 + 8) = (42, 25).
    wxPoint CellCentre(int index) const {
        return {(index % 16) * kPitch + kCell / 2, (index / 16) * kPitch + kCell / 2};
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        dc.SetBackground(wxBrush(face));
        dc.Clear();
        const PaletteTable& t = dlg_->Table();
        // Marked cells last: their white outline lies over the neighbours' shared edges.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < PaletteTable::kMaxEntries; ++i) {
                // Pass 0 draws the unmarked cells and pass 1 the marked ones. Cells beyond Count()
                // are drawn too, in the face colour, so unused places look empty.
                if (t.Marked(i) != (pass == 1)) continue;
                dc.SetPen(wxPen(t.Marked(i) ? *wxWHITE : face));
                if (i < t.Count()) {
                    const PalEntry& e = t.Entry(i);
                    dc.SetBrush(wxBrush(wxColour(e.red, e.green, e.blue)));
                } else {
                    dc.SetBrush(wxBrush(face));
                }
                dc.DrawRectangle((i % 16) * kPitch, (i / 16) * kPitch, kCell + 1, kCell + 1);
            }
    }

    CColorTableDlg* dlg_;
};

CColorTableDlg::CColorTableDlg(wxWindow* parent, const std::vector<PalEntry>& palette, uint32_t foreground)
    : wxDialog(parent, wxID_ANY, TableText(30236)), table_(palette), foreground_(foreground) {
    // An empty chooseColor or choosePaletteFile acts like a cancelled dialog. showMessage is
    // called without a test, so it must stay set.
    chooseColor = RunSelectColorSheet;
    choosePaletteFile = [](wxWindow* owner, bool save) {
        orv::gui::FileChoice choice{wxString(), GetColorTablesFolder(), "*.PAL", TableText(62021),
                                    save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST};
        // A cancelled choice becomes an empty path, which the load and save commands take as a
        // signal to stop.
        return orv::gui::ChooseFile(owner, choice).value_or(std::filesystem::path());
    };
    showMessage = [this](const wxString& text) { wxMessageBox(text, GetTitle(), wxOK | wxICON_EXCLAMATION, this); };

    grid_ = new ColorTableGrid(this);
    auto* side = new wxBoxSizer(wxVERTICAL);
    add_ = new wxButton(this, kAdd, TableText(62016));
    delete_ = new wxButton(this, kDelete, TableText(62017));
    more_ = new wxButton(this, kMore, TableText(62018));
    web_ = new wxButton(this, kWeb, TableText(62019));
    add_->SetToolTip(TableText(10752));
    delete_->SetToolTip(TableText(10754));
    more_->SetToolTip(TableText(10756));
    web_->SetToolTip(TableText(10757));
    for (wxButton* b : {add_, delete_, more_, web_}) side->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
    auto* values = new wxFlexGridSizer(3, 4, 4);
    const unsigned labels[3] = {62004, 62005, 62006};
    for (int i = 0; i < 3; ++i) {
        values->Add(new wxStaticText(this, wxID_ANY, TableText(labels[i])), 0, wxALIGN_CENTER_VERTICAL);
        values_[i] = new wxTextCtrl(this, 1049 + i, wxString(), wxDefaultPosition, wxSize(48, -1), wxTE_READONLY);
        values->Add(values_[i]);
        hex_[i] = new wxStaticText(this, 1377 + i, wxString(), wxDefaultPosition, wxSize(24, -1));
        values->Add(hex_[i], 0, wxALIGN_CENTER_VERTICAL);
    }
    side->Add(values, 0, wxTOP, 8);
    auto* indexRow = new wxBoxSizer(wxHORIZONTAL);
    indexRow->Add(new wxStaticText(this, wxID_ANY, TableText(62020)), 0, wxALIGN_CENTER_VERTICAL);
    index_ = new wxTextCtrl(this, 1054, wxString(), wxDefaultPosition, wxSize(72, -1), wxTE_READONLY);
    indexRow->Add(index_, 0, wxLEFT, 4);
    side->Add(indexRow, 0, wxTOP, 8);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(grid_, 0, wxALL, 10);
    body->Add(side, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    // The id is captured by value, because the loop variable is gone by the time a button is
    // pressed.
    for (int id : {int(kAdd), int(kDelete), int(kWeb)})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { RunCommand(id); }, id);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { RunCommand(kMore); }, kMore);
    // A right click on the button opens the same menu as a left click.
    more_->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { RunCommand(kMore); });

    ShowCurrent();
    add_->Enable(table_.CanAdd());
    web_->Disable();
    delete_->Disable();
}

wxButton* CColorTableDlg::Button(int command) const {
    switch (command) {
    case kAdd: return add_;
    case kDelete: return delete_;
    case kMore: return more_;
    case kWeb: return web_;
    default: return nullptr;
    }
}

wxWindow* CColorTableDlg::Grid() const { return grid_; }
wxString CColorTableDlg::IndexText() const { return index_->GetValue(); }
wxString CColorTableDlg::RedText() const { return values_[0]->GetValue(); }

void CColorTableDlg::ShowCurrent() {
    index_->ChangeValue(orv::gui::ToolkitText(table_.IndexText()));
    const int i = table_.Current();
    // With no current entry, or a current cell past the last entry, the boxes are cleared rather
    // than showing zeros. Otherwise a red of 10 shows as 10 beside 0A.
    const bool has = i >= 0 && i < table_.Count();
    const PalEntry e = has ? table_.Entry(i) : PalEntry{};
    const int parts[3] = {e.red, e.green, e.blue};
    for (int k = 0; k < 3; ++k) {
        values_[k]->ChangeValue(has ? wxString::Format("%d", parts[k]) : wxString());
        hex_[k]->SetLabel(has ? wxString::Format("%02X", parts[k]) : wxString());
    }
}

// Leaves web_ and delete_ as they are; callers that drop the selection disable them themselves.
void CColorTableDlg::AfterTableChange() {
    add_->Enable(table_.CanAdd());
    grid_->Refresh();
    ShowCurrent();
}

void CColorTableDlg::ClickCell(int index, bool shift, bool ctrl) {
    // The table decides from the click and its modifier keys whether a following double click may
    // open the colour sheet.
    armed_ = table_.Click(index, shift, ctrl).armDoubleClick;
    grid_->Refresh();
    ShowCurrent();
    const bool has = table_.Current() >= 0;
    web_->Enable(has);
    delete_->Enable(has);
}

void CColorTableDlg::DoubleClickCell() {
    const int i = table_.Current();
    if (!armed_ || i < 0 || i >= table_.Count()) return;
    // Cleared before the sheet opens, so even a cancelled choice needs a new arming click before
    // the sheet can open again.
    armed_ = false;
    const PalEntry& e = table_.Entry(i);
    // Packs red into the low byte, as the colour sheet expects: red 255, green 128, blue 0 becomes
    // 0x0080FF. The casts after the choice unpack it the same way.
    uint32_t color = uint32_t(e.red) | (uint32_t(e.green) << 8) | (uint32_t(e.blue) << 16);
    if (!chooseColor || !chooseColor(this, color)) return;
    table_.SetEntryColor(i, uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16));
    // The marks and the current cell are dropped after a change, so both buttons that act on
    // marked cells are disabled to match.
    table_.ClearMarks();
    table_.SetCurrent(-1);
    AfterTableChange();
    web_->Disable();
    delete_->Disable();
}

// Copies the entries into the imaging palette type, sorts there and copies them back, flags
// included. If the sort returns nothing the table stays as it was.
void CColorTableDlg::Sort(bool byLightness) {
    std::vector<img::PaletteEntry> entries;
    for (const PalEntry& e : table_.Entries()) entries.push_back({e.red, e.green, e.blue, e.flags});
    const img::Palette palette(entries);
    std::unique_ptr<img::LogPalette> sorted = img::SortPaletteEntries(byLightness, &palette);
    if (!sorted) return;
    std::vector<PalEntry> back;
    for (int i = 0; i < sorted->palNumEntries && i < PaletteTable::kMaxEntries; ++i) {
        const img::PaletteEntry& e = sorted->palPalEntry[size_t(i)];
        back.push_back({e.peRed, e.peGreen, e.peBlue, e.peFlags});
    }
    table_.SetEntries(back);
    AfterTableChange();
}

void CColorTableDlg::RunCommand(int command) {
    switch (command) {
    case kAdd:
        // The foreground has red in its low byte; each cast keeps just the lowest 8 bits after the
        // shift.
        table_.Add(uint8_t(foreground_), uint8_t(foreground_ >> 8), uint8_t(foreground_ >> 16));
        AfterTableChange();
        return;
    case kDelete:
    case kWeb:
        if (command == kDelete)
            table_.DeleteMarked();
        else
            table_.SnapMarkedToWebSafe();
        AfterTableChange();
        web_->Disable();
        delete_->Disable();
        return;
    case kSelectAll:
    case kSelectWebSafe:
    case kSelectNonWebSafe:
    case kDeselectAll:
        // The cast needs the command numbers for these four items to equal the PaletteSelect
        // values.
        table_.Select(PaletteSelect(command));
        grid_->Refresh();
        ShowCurrent();
        return;
    case kLoadWebSafe:
        table_.LoadWebSafe();
        AfterTableChange();
        return;
    case kSortHue:
    case kSortLuminance: Sort(command == kSortLuminance); return;
    case kLoadFile: {
        const std::filesystem::path path = choosePaletteFile ? choosePaletteFile(this, false) : std::filesystem::path();
        if (path.empty()) return;
        const PalReadResult r = table_.ReadPalFile(path.native());
        // A file that cannot be opened ends the command with the display untouched. After a read
        // error the display is still refreshed, since the table may have changed before the error.
        if (r == PalReadResult::OpenFailed) {
            showMessage(TableText(62022));
            return;
        }
        if (r == PalReadResult::ReadError) showMessage(TableText(62023));
        AfterTableChange();
        web_->Disable();
        delete_->Disable();
        return;
    }
    case kSaveFile: {
        const std::filesystem::path chosen =
            choosePaletteFile ? choosePaletteFile(this, true) : std::filesystem::path();
        if (chosen.empty()) return;
        const std::optional<std::filesystem::path> path =
            SaveNameWithExtension(this, chosen, ".PAL", ExtensionRule::kUnlessEndsWithIt);
        // No name back means the save is dropped without a message.
        if (!path) return;
        std::string error;
        if (!table_.WritePalFile(path->string(), error))
            showMessage(wxString::Format(TableText(62025), orv::gui::ShownText(error)));
        return;
    }
    case kMore: {
        wxMenu menu;
        menu.Append(kSelectAll, TableText(47904));
        menu.Append(kSelectWebSafe, TableText(47905));
        menu.Append(kSelectNonWebSafe, TableText(47906));
        menu.Append(kDeselectAll, TableText(47907));
        menu.AppendSeparator();
        menu.Append(kLoadWebSafe, TableText(47910));
        menu.Append(kLoadFile, TableText(47908));
        menu.Append(kSaveFile, TableText(47909));
        menu.AppendSeparator();
        menu.Append(kSortHue, TableText(50234));
        menu.Append(kSortLuminance, TableText(50235));
        // The position is in the dialog's client coordinates, as is the button's own, and puts the
        // menu at the button's top right corner.
        const wxPoint at = more_->GetPosition() + wxPoint(more_->GetSize().x, 0);
        const int chosen = GetPopupMenuSelectionFromUser(menu, at);
        // The menu item ids are the command numbers themselves, so the choice goes straight back
        // into RunCommand. The menu does not contain kMore, so this cannot nest further.
        if (chosen != wxID_NONE) RunCommand(chosen);
        return;
    }
    default: return;
    }
}

}  // namespace orv::ui
