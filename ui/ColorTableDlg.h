// "Color Table": the palette pictures are reduced to, as 16 x 16 cells. A click marks a cell
// (Shift a run from the current one, Ctrl one more); a double click changes a colour through the
// Select Color sheet; "&Add" puts the foreground colour first, "&Delete" removes the marked ones,
// "&Web" moves them to web-safe colours, "More >" selects by web-safety, loads the web-safe
// colours, loads and saves palette files and sorts. OK hands the table back; Cancel drops it.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "ui/core/PaletteTable.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace orv::ui {

class ColorTableGrid;

class CColorTableDlg : public wxDialog {
public:
    // The table to edit and the editor's foreground colour (COLORREF) that "&Add" adds.
    CColorTableDlg(wxWindow* parent, const std::vector<PalEntry>& palette, uint32_t foreground);

    // The edited table, to be taken after wxID_OK.
    std::vector<PalEntry> Palette() const { return table_.Entries(); }
    PaletteTable& Table() { return table_; }

    // The colour sheet a double click opens (tests give their own): true and the colour changed
    // for OK.
    std::function<bool(wxWindow*, uint32_t&)> chooseColor;
    // The file choosers of "Load Color Table..." and "Save Color Table..."; empty for Cancel.
    std::function<std::filesystem::path(wxWindow*, bool save)> choosePaletteFile;  // empty: Cancel
    // Messages to the user (tests record them).
    std::function<void(const wxString&)> showMessage;

    // The commands of the buttons and the "More >" menu.
    enum Command {
        kSelectAll = 1,
        kSelectWebSafe = 2,
        kSelectNonWebSafe = 3,
        kDeselectAll = 4,
        kLoadWebSafe = 5,
        kAdd = 1059,
        kDelete = 1030,
        kMore = 1375,
        kWeb = 1060,
        kLoadFile = 1064,
        kSaveFile = 1066,
        kSortHue = 10809,
        kSortLuminance = 10810,
    };
    void RunCommand(int command);
    // A cell clicked with the keys given; a double click on it.
    void ClickCell(int index, bool shift, bool ctrl);
    void DoubleClickCell();

    wxButton* Button(int command) const;
    wxString IndexText() const;
    wxString RedText() const;
    wxWindow* Grid() const;

private:
    void ShowCurrent();
    void AfterTableChange();
    void Sort(bool byLightness);

    PaletteTable table_;
    uint32_t foreground_;
    bool armed_ = false;
    ColorTableGrid* grid_ = nullptr;
    wxButton *add_ = nullptr, *delete_ = nullptr, *more_ = nullptr, *web_ = nullptr;
    wxTextCtrl* values_[3] = {};
    wxStaticText* hex_[3] = {};
    wxTextCtrl* index_ = nullptr;
};

}  // namespace orv::ui
