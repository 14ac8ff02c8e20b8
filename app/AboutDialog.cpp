/*
 * Builds the About box from an XRC layout, then fills it with string-table texts and facts
 * gathered at run time. The constructor does the whole job in order: load the layout, find the
 * controls by name, set their texts, add one list row per fact, and fit columns and window to the
 * result. Collecting the facts is part of construction, so the caller waits for them.
 */
#include "app/AboutDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/core/SystemFacts.h"
#include "common/ResourceText.h"
#include "common/gui/ShownText.h"

void InitAboutXmlResource();  // made by wxrc from resources/Orvix/about.xrc

namespace orv::app {

namespace {

constexpr unsigned kVersionLine = 47923;  // "Version %s (Build %s)"
constexpr unsigned kVersion = 47924;
constexpr unsigned kBuild = 47925;
constexpr unsigned kCloseTip = 61451;
constexpr unsigned kListTip = 61452;

wxString W(const std::string& s) { return orv::gui::ShownText(s); }

}  // namespace

// Each pass fills the first %s still left, so the order of the ids matters: with 2.0 and 7 the
// text becomes "Version 2.0 (Build %s)", then "Version 2.0 (Build 7)".
std::string AboutVersionLine() {
    std::string text = LoadResourceText(kVersionLine);
    for (unsigned id : {kVersion, kBuild})
        if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, LoadResourceText(id));
    return text;
}

CAboutDialog::CAboutDialog(wxWindow* parent) {
    // The handlers and the layout are registered once per process, and later boxes reuse them.
    static bool loaded = false;
    if (!loaded) {
        wxXmlResource::Get()->InitAllHandlers();
        InitAboutXmlResource();
        loaded = true;
    }
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_ABOUTBOX");
    SetIcon(wxArtProvider::GetIcon(wxART_INFORMATION, wxART_FRAME_ICON));
    XRCCTRL(*this, "IDC_VERSION", wxStaticText)->SetLabel(W(AboutVersionLine()));
    XRCCTRL(*this, "wxID_OK", wxButton)->SetToolTip(W(LoadResourceText(kCloseTip)));
    list_ = XRCCTRL(*this, "IDC_SYSINFO", wxListCtrl);
    list_->SetToolTip(W(LoadResourceText(kListTip)));

    // The order of the three Add calls fixes the indexes 0, 1 and 2 that the rows below use as
    // icons.
    auto* images = new wxImageList(16, 16, true, 3);
    const wxSize small(16, 16);
    images->Add(wxArtProvider::GetBitmap("computer", wxART_LIST, small));
    images->Add(wxArtProvider::GetBitmap(wxART_EXECUTABLE_FILE, wxART_LIST, small));
    images->Add(wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_LIST, small));
    // The list owns the images from here on, so they are not deleted here.
    list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
    list_->InsertColumn(0, wxString());
    list_->InsertColumn(1, wxString());

    wxBusyCursor busy;  // the free-space queries wait two seconds at most
    long row = 0;
    for (const FactRow& f : CollectSystemFacts()) {
        const int icon = f.kind == FactRow::Kind::System ? 0 : f.kind == FactRow::Kind::Memory ? 1 : 2;
        list_->InsertItem(row, W(f.name), icon);
        list_->SetItem(row, 1, W(f.value));
        ++row;
    }
    list_->SetColumnWidth(0, wxLIST_AUTOSIZE);
    list_->SetColumnWidth(1, wxLIST_AUTOSIZE);
    const int width = list_->GetClientSize().GetWidth();
    // Spare width goes to the first column: in a list 400 pixels wide with columns of 120 and 200,
    // it grows to 200.
    if (list_->GetColumnWidth(0) + list_->GetColumnWidth(1) < width)
        list_->SetColumnWidth(0, width - list_->GetColumnWidth(1));
    Fit();
    CentreOnParent();
}

}  // namespace orv::app
