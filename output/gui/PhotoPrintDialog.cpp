/*
 * Shows a modeless dialog that lays pictures out on pages, previews the current page and prints
 * one page or all of them. Layout, page number and crop or scale decide what is shown, and the
 * preview and the print choose a page's pictures with the same helper. PaintPreview decodes
 * pictures as it paints and caches those on show. Each page prints on a worker thread while the
 * user-interface thread keeps handling events, so busy_ (a page is being printed) and printing_
 * (Print All is going) guard against a second start. g_open limits the program to one such dialog.
 */
#include "output/gui/PhotoPrintDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>

#include "common/AppSharedState.h"
#include "common/ResourceText.h"
#include "common/gui/HelpPages.h"
#include "imaging/FitAspectRect.h"
#include "output/PhotoPrintJob.h"
#include "output/PrintSheet.h"
#include "output/gui/PrintSheetDialog.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"

namespace orv::output::gui {

namespace {

constexpr unsigned kTxtPage = 65499, kTxtFailOne = 65084, kTxtFailCount = 65085;
constexpr unsigned kTxtPortrait = 65105, kTxtLandscape = 65102;
constexpr unsigned kDefaultSection = 111;
constexpr int kPhotoPrintHelpTopic = 386;

wxString PhotoU(const std::string& s) { return orv::gui::ShownText(s); }
std::string PhotoFill(unsigned id, const std::string& value) {
    std::string text = LoadResourceText(id);
    // Replaces the first '%' together with the character after it: "Page %1" with "3" becomes
    // "Page 3". A text without a '%', or with its first one at the very end, is left as it is.
    const size_t at = text.find('%');
    if (at != std::string::npos && at + 1 < text.size()) text.replace(at, 2, value);
    return text;
}

// The place in this list is the layout number used by layout_, the profile and the page helpers,
// so the order must not change.
const char* const kLayoutButtons[] = {"IDC_PHOTO_FULL", "IDC_PHOTO_4X6", "IDC_PHOTO_35X5", "IDC_PHOTO_CONTACT"};

// What a page job tells the dialog: its messages, shown once the job is back.
class PhotoObserver : public PrintJobObserver {
public:
    // Reports are dropped; the dialog shows the message and the failures that come back in
    // PhotoPageResult.
    void Report(unsigned, const std::string&) override {}
};

class PhotoPrintDialog;
PhotoPrintDialog* g_open = nullptr;

class PhotoPrintDialog : public wxDialog {
public:
    PhotoPrintDialog(wxWindow* parent, std::vector<std::filesystem::path> pictures, AppSharedState& state,
                     plat::Profile& profile)
        : pictures_(std::move(pictures)), state_(state), profile_(profile) {
        LoadPrintXrc();
        wxXmlResource::Get()->LoadDialog(this, parent, "IDD_PHOTO_PRINT");
        // Sorted by their full paths, byte by byte.
        std::sort(pictures_.begin(), pictures_.end(),
                  [](const auto& a, const auto& b) { return a.native() < b.native(); });
        const std::string def = LoadResourceText(kDefaultSection);
        // The number indexes kLayoutButtons below, so a stored value out of range is pulled in: 7
        // becomes 3, and -1 becomes 0.
        layout_ = std::clamp(profile_.GetInt(def, "photo print layout", 0), 0, 3);
        // Stored the other way round: 0 is crop, and 1, the default, is scale.
        crop_ = profile_.GetInt(def, "photo print scale", 1) == 0;
        preview_ = XRCCTRL(*this, "IDC_PHOTO_PREVIEW", wxPanel);
        // PaintPreview draws the whole panel through a wxAutoBufferedPaintDC, which requires this
        // style.
        preview_->SetBackgroundStyle(wxBG_STYLE_PAINT);
        preview_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintPreview(); });
        XRCCTRL(*this, kLayoutButtons[layout_], wxRadioButton)->SetValue(true);
        XRCCTRL(*this, crop_ ? "IDC_PHOTO_CROP" : "IDC_PHOTO_SCALE", wxRadioButton)->SetValue(true);
        XRCCTRL(*this, "IDC_PHOTO_HEADER", wxCheckBox)->SetValue(state_.printHeader != 0);
        for (int i = 0; i < 4; ++i)
            XRCCTRL(*this, kLayoutButtons[i], wxRadioButton)->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
                layout_ = i;
                // The layouts differ in how many pages they need, so the old page number may not
                // exist in the new one.
                page_ = 0;
                Redraw();
            });
        for (const char* name : {"IDC_PHOTO_CROP", "IDC_PHOTO_SCALE"})
            XRCCTRL(*this, name, wxRadioButton)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
                // Both buttons come here; reading the crop button gives the answer whichever one
                // was clicked.
                crop_ = XRCCTRL(*this, "IDC_PHOTO_CROP", wxRadioButton)->GetValue();
                Redraw();
            });
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Turn(-1); }, XRCID("IDC_PHOTO_PREVIOUS"));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Turn(1); }, XRCID("IDC_PHOTO_NEXT"));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { PrintCurrent(); }, XRCID("IDC_PHOTO_PRINT"));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { PrintAll(); }, XRCID("IDC_PHOTO_PRINT_ALL"));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { CloseOrStop(); }, wxID_CANCEL);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(this, kPhotoPrintHelpTopic); }, wxID_HELP);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            // Closing during Print All asks it to stop and keeps the window. A single page being
            // printed keeps it too, since PrintPage is still waiting further down the stack and
            // uses the dialog afterwards.
            if (printing_ && e.CanVeto()) {
                printing_ = false;
                e.Veto();
                return;
            }
            if (busy_ && e.CanVeto()) return e.Veto();
            Destroy();
        });
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                if (RunPrinterSetup(this, state_)) {
                    UpdatePrinterInfo();
                    Redraw();
                }
            },
            XRCID("IDC_PHOTO_SETUP"));
        UpdatePrinterInfo();
        Fit();
        SetMinSize(GetSize());
        Redraw();
        g_open = this;
    }
    ~PhotoPrintDialog() override {
        if (g_open == this) g_open = nullptr;
    }

private:
    // One decoded picture for one cell size. tried is set at the first attempt, so a file that
    // cannot be read is not decoded again at each paint; used marks the entries of the current
    // paint for the clean-up at its end.
    struct Cached {
        wxBitmap bitmap;
        Rect rect;   // the whole picture on the preview
        Rect local;  // the same from the cell's corner
        bool ok = false;
        bool tried = false;
        bool used = false;
    };

    int Pages() const { return PhotoPageCount(layout_, int(pictures_.size())); }
    int First() const { return PhotoFirstPicture(layout_, page_); }
    bool Landscape() const { return state_.printOrientation == 2; }

    void UpdatePrinterInfo() {
        std::unique_ptr<PrintSpooler> spooler = MakeCupsSpooler(ChosenDestination());
        printer_ = PhotoPageOf(*spooler, Landscape());
        // printer_ has been replaced by now even when no printer was found; the labels then keep
        // their earlier text.
        if (!printer_.found) return;
        XRCCTRL(*this, "IDC_PHOTO_ORIENTATION", wxStaticText)
            ->SetLabel(PhotoU(LoadResourceText(Landscape() ? kTxtLandscape : kTxtPortrait)));
        XRCCTRL(*this, "IDC_PHOTO_PAPER", wxStaticText)->SetLabel(PhotoU(PhotoPaperText(printer_.page)));
        XRCCTRL(*this, "IDC_PHOTO_RESOLUTION", wxStaticText)->SetLabel(PhotoU(PhotoResolutionText(printer_.page)));
    }

    void Turn(int step) {
        const int page = page_ + step;
        if (page < 0 || page >= Pages()) return;
        page_ = page;
        Redraw();
    }

    void Redraw() {
        XRCCTRL(*this, "IDC_PHOTO_PAGE", wxStaticText)
            ->SetLabel(PhotoU(PhotoFill(kTxtPage, std::to_string(page_ + 1))));
        preview_->Refresh();
    }

    // The page as it prints: the paper white in the frame, each picture in its cell.
    void PaintPreview() {
        wxAutoBufferedPaintDC dc(preview_);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)));
        dc.Clear();
        const PageMetrics& page = printer_.page;
        const wxSize size = preview_->GetClientSize();
        const Rect frame{2, 2, size.x - 2, size.y - 2};
        // The paper keeps its proportions inside a frame 2 pixels in from the panel's edges: a
        // panel of 300 by 200 gives a frame from 2,2 to 298,198.
        const Rect paper = img::FitAspectRectInRect(frame, page.paperWidth, page.paperHeight);
        if (paper.IsEmpty()) return;
        dc.SetPen(*wxGREY_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(paper.left, paper.top, paper.Width(), paper.Height());
        // Entries start as unused, Picture marks those it hands out, and the loop at the end
        // erases the rest.
        for (auto& [key, entry] : cache_) entry.used = false;
        int failed = 0;
        std::string lastFailed;
        const int first = First();
        const int count = PhotoPicturesOnPage(layout_, int(pictures_.size()), first);
        int placed = 0;
        for (int j = 0; j < count; ++j) {
            // j counts the places on the page and placed the pictures drawn so far; they part
            // after a failure. If the first of three fails, the third is asked for with j 2 and
            // placed 1.
            const Rect cell = PhotoCell(page, !Landscape(), layout_, j, placed);
            const Rect onScreen = PhotoPreviewRect(paper, page.paperWidth, cell);
            const std::filesystem::path& path = pictures_[size_t(first + j)];
            Cached& c = Picture(path, onScreen);
            if (!c.ok) {
                ++failed;
                lastFailed = path.string();
                continue;
            }
            ++placed;
            // A cropped picture can be larger than its cell; without the clip it would paint over
            // its neighbours.
            dc.SetClippingRegion(onScreen.left, onScreen.top, onScreen.Width(), onScreen.Height());
            dc.DrawBitmap(c.bitmap, c.rect.left, c.rect.top);
            dc.DestroyClippingRegion();
        }
        // Pictures no longer on show leave the cache.
        for (auto it = cache_.begin(); it != cache_.end();) it = it->second.used ? std::next(it) : cache_.erase(it);
        ShowFailures(failed, lastFailed);
    }

    void ShowFailures(int failed, const std::string& lastFailed) {
        std::string text;
        if (failed == 1)
            text = PhotoFill(kTxtFailOne, lastFailed);
        else if (failed > 1)
            text = PhotoFill(kTxtFailCount, std::to_string(failed));
        XRCCTRL(*this, "IDC_PHOTO_STATUS", wxStaticText)->SetLabel(PhotoU(text));
    }

    // A picture at its cell's size on the preview, decoded once while it stays on show.
    Cached& Picture(const std::filesystem::path& path, const Rect& cell) {
        // Size and mode are part of the key, which ends in a form such as "120x80c". Resizing the
        // cell or switching between crop and scale therefore decodes afresh instead of showing a
        // picture made for other bounds.
        const std::string key = path.native() + '\n' + std::to_string(cell.Width()) + 'x' +
                                std::to_string(cell.Height()) + (crop_ ? "c" : "s");
        Cached& c = cache_[key];
        if (!c.tried) {
            c.tried = true;
            // The picture is fitted to a cell at 0,0, which keeps the cached result free of the
            // cell's position on the preview.
            const Rect local{0, 0, cell.Width(), cell.Height()};
            if (auto p = LoadPhotoPicture(path, local, crop_)) {
                // false leaves the new image uncleared, as the loop below fills it; argb has to
                // hold width * height values. The top byte is dropped: 0xFF102030 is written as
                // the bytes 10, 20, 30 in hex.
                wxImage image(p->bitmap.width, p->bitmap.height, false);
                unsigned char* rgb = image.GetData();
                for (uint32_t px : p->bitmap.argb) {
                    *rgb++ = uint8_t(px >> 16);
                    *rgb++ = uint8_t(px >> 8);
                    *rgb++ = uint8_t(px);
                }
                // Scaled once here, so that later paints can draw the bitmap as it is. A side of 0
                // is raised to 1, as Rescale needs positive sizes.
                if (p->bitmap.width != p->rect.Width() || p->bitmap.height != p->rect.Height())
                    image.Rescale(std::max(1, p->rect.Width()), std::max(1, p->rect.Height()),
                                  wxIMAGE_QUALITY_BILINEAR);
                c.bitmap = wxBitmap(image);
                c.local = p->rect;
                c.ok = true;
            }
        }
        c.used = true;
        // Moves the cached rectangle to the cell's present place: a cell at left 40 and a local
        // left of -5 give 35, and the clip in PaintPreview hides the first 5 pixels.
        c.rect = Rect{cell.left + c.local.left, cell.top + c.local.top, cell.left + c.local.right,
                      cell.top + c.local.bottom};
        return c;
    }

    int Copies() { return std::clamp(XRCCTRL(*this, "IDC_PHOTO_COPIES", wxSpinCtrl)->GetValue(), 1, 32767); }

    // Called when a print starts, so choices tried out in the preview alone are not saved.
    void StoreChoices() {
        const std::string def = LoadResourceText(kDefaultSection);
        profile_.WriteInt(def, "photo print layout", layout_);
        profile_.WriteInt(def, "photo print scale", crop_ ? 0 : 1);
    }

    // Prints the page of picture `first`; the message of its result (0 printed).
    unsigned PrintPage(int first) {
        // What the worker needs is read from the dialog here and copied into the lambda, so that
        // it touches neither windows nor members from its own thread.
        PhotoPageRequest request;
        const int count = PhotoPicturesOnPage(layout_, int(pictures_.size()), first);
        for (int j = 0; j < count; ++j) request.pictures.push_back(pictures_[size_t(first + j)]);
        request.layout = layout_;
        request.crop = crop_;
        request.landscape = Landscape();
        request.copies = Copies();
        const std::string destination = ChosenDestination();
        // The wxYield below delivers clicks and paints while this function waits, so the flag and
        // the disabled buttons have to be in place before the job starts.
        busy_ = true;
        EnableButtons(false);
        // The page is drawn off the user-interface thread; the dialog stays live (Close).
        auto job = std::async(std::launch::async, [request, destination] {
            PhotoObserver observer;
            std::unique_ptr<PrintSpooler> spooler = MakeCupsSpooler(destination);
            return PrintPhotoPage(request, *spooler, observer);
        });
        while (job.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready) wxYield();
        const PhotoPageResult result = job.get();
        busy_ = false;
        EnableButtons(true);
        ShowFailures(result.failed, result.lastFailed);
        return result.message;
    }

    void EnableButtons(bool on) {
        // While a page prints, only Close stays: the layout and the page may not change under it.
        for (const char* name : {"IDC_PHOTO_PRINT", "IDC_PHOTO_PRINT_ALL", "IDC_PHOTO_SETUP", "IDC_PHOTO_PREVIOUS",
                                 "IDC_PHOTO_NEXT", "IDC_PHOTO_FULL", "IDC_PHOTO_4X6", "IDC_PHOTO_35X5",
                                 "IDC_PHOTO_CONTACT", "IDC_PHOTO_CROP", "IDC_PHOTO_SCALE", "IDC_PHOTO_COPIES"})
            FindWindow(XRCID(name))->Enable(on);
    }

    void ShowResult(unsigned message) {
        if (message) wxMessageBox(PhotoU(LoadResourceText(message)), GetTitle(), wxOK | wxICON_ERROR, this);
    }

    void PrintCurrent() {
        if (busy_ || Pages() == 0) return;
        StoreChoices();
        ShowResult(PrintPage(First()));
    }

    void PrintAll() {
        if (busy_ || Pages() == 0) return;
        StoreChoices();
        // Lets CloseOrStop, reached through the wxYield in PrintPage, end the loop: it clears the
        // flag, the page under way is finished and no further one is started.
        printing_ = true;
        auto* close = FindWindow(wxID_CANCEL);
        close->SetLabel(PhotoU(LoadResourceText(kIdsCancel)));
        for (int i = 0; i < Pages() && printing_; ++i) {
            if (const unsigned message = PrintPage(PhotoFirstPicture(layout_, i))) {
                ShowResult(message);
                printing_ = false;
                close->SetLabel(PhotoU(LoadResourceText(kIdsClose)));
                return;
            }
        }
        // Still set means that no stop came and the loop ran to its end, so the dialog closes.
        // After a stop it stays open.
        if (printing_) {
            printing_ = false;
            Destroy();
        }
    }

    void CloseOrStop() {
        if (printing_) {
            printing_ = false;  // Print All stops before its next page
            return;
        }
        // A single page cannot be stopped, so the click has no effect until its job is back.
        if (busy_) return;
        Destroy();
    }

    std::vector<std::filesystem::path> pictures_;
    AppSharedState& state_;
    plat::Profile& profile_;
    wxPanel* preview_ = nullptr;
    PhotoPrinterPage printer_;
    std::map<std::string, Cached> cache_;
    int layout_ = 0;
    bool crop_ = false;
    int page_ = 0;
    bool printing_ = false;
    bool busy_ = false;
};

}  // namespace

bool OpenPhotoPrintDialog(wxWindow* parent, std::vector<std::filesystem::path> pictures, AppSharedState& state,
                          plat::Profile& profile) {
    // The open dialog comes to the front with the pictures it already has; the new list is not
    // used.
    if (g_open) {
        g_open->Raise();
        return true;
    }
    if (pictures.empty()) return false;
    // The dialog ends itself through Destroy, so no owner is kept here. It holds state and profile
    // by reference, and both must outlive it.
    auto* dialog = new PhotoPrintDialog(parent, std::move(pictures), state, profile);
    dialog->Show();
    return true;
}

wxDialog* PhotoPrintDialogOpen() { return g_open; }

}  // namespace orv::output::gui
