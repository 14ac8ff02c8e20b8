/*
 * Shows a photo's information text in one small borderless window over the main window. Toggle
 * makes the window, then shows or hides it; the idle handler passes the active document's path to
 * follow_, which decides whether the text is reloaded, cleared or left. The window and the active
 * document are file-wide pointers, and the document is not owned, so ForgetDocument has to run
 * before one is deleted.
 */
#include "photo/gui/PhotoInfoWindow.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "imaging/formats/ExifReader.h"
#include "photo/ImageDocumentModel.h"
#include "common/gui/ShownText.h"

namespace photo {

namespace {
PhotoInfoWindow* g_window = nullptr;  // UI thread only
ImageDocumentModel* g_activeDocument = nullptr;
constexpr unsigned char kAlpha = 150;
}  // namespace

PhotoInfoWindow::PhotoInfoWindow()
    : wxFrame(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
              wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT) {
    SetBackgroundColour(*wxBLACK);
    auto* title = new wxStaticText(this, wxID_ANY, "Photo Information");
    text_ = new wxStaticText(this, wxID_ANY, wxString());
    for (wxStaticText* s : {title, text_}) {
        s->SetBackgroundColour(*wxBLACK);
        s->SetForegroundColour(*wxWHITE);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(title, 0, wxALL, 6);
    sizer->Add(text_, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 6);
    SetSizer(sizer);
    if (CanSetTransparent()) SetTransparent(kAlpha);
    Bind(wxEVT_IDLE, &PhotoInfoWindow::OnIdle, this);
}

PhotoInfoWindow::~PhotoInfoWindow() {
    // The main window, as parent, can delete this one; clearing the pointer makes the next Toggle
    // build a new window.
    if (g_window == this) g_window = nullptr;
}

PhotoInfoWindow* PhotoInfoWindow::Instance() { return g_window; }

wxString PhotoInfoWindow::Shown() const { return text_->GetLabel(); }

void PhotoInfoWindow::SetActiveDocument(ImageDocumentModel* document) { g_activeDocument = document; }

void PhotoInfoWindow::ForgetDocument(ImageDocumentModel* document) {
    if (g_activeDocument == document) g_activeDocument = nullptr;
}

void PhotoInfoWindow::ShowInfoOf(const std::filesystem::path& path) {
    text_->SetLabel(orv::gui::ShownText(img::GetPhotoInfoText(path)));
    // The text decides the window's size, so Toggle calls this before it works out the position
    // from the width.
    GetSizer()->Fit(this);
    Refresh();
}

void PhotoInfoWindow::Toggle(ImageDocumentModel* document) {
    if (!g_window) g_window = new PhotoInfoWindow();
    if (g_window->IsShown()) {
        g_window->Hide();
        return;
    }
    if (document) {
        g_activeDocument = document;
        g_window->follow_.ShowFor(document->Path());
        g_window->ShowInfoOf(document->Path());
    }
    // The top right corner of the main window's area.
    if (wxWindow* top = g_window->GetParent()) {
        // With a right edge at 1919 and a width of 300, x becomes 1919 - 300 - 24 = 1595.
        const wxRect r = top->GetScreenRect();
        g_window->Move(r.GetRight() - g_window->GetSize().x - 24, r.GetTop() + 80);
    }
    g_window->Show();
}

void PhotoInfoWindow::OnIdle(wxIdleEvent& e) {
    e.Skip();
    // Stays empty without an active document, which tells follow_ that there is no path.
    std::optional<std::filesystem::path> active;
    if (g_activeDocument) active = g_activeDocument->Path();
    switch (follow_.OnIdle(IsShown(), active)) {
    case PhotoInfoFollow::Action::Clear: text_->SetLabel(wxString()); break;
    case PhotoInfoFollow::Action::Show: ShowInfoOf(follow_.ShownPath()); break;
    case PhotoInfoFollow::Action::None: break;
    }
}

}  // namespace photo
