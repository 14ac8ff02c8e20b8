/*
 * Collects print settings on a tabbed sheet and then feeds its files to the printer or the
 * spooler, one per timer tick, so the window stays responsive. The record fills the pages through
 * ShowValues; StartRun sends them back through StoreValues, and a refused value keeps the run from
 * starting. Step then drives the run and Finish closes the sheet with a code naming the kind of
 * run. The printer chosen in Print Setup lives apart from the sheet in one process-wide
 * wxPrintData, which the free functions at the end read and replace.
 */
#include "output/gui/PrintSheetDialog.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/cmndata.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/propdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <mutex>

#include "common/AppSharedState.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/gui/HelpPages.h"
#include "output/PrintSheet.h"
#include "output/gui/PrintingWindow.h"
#include "platform/profile/Profile.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitPrintXmlResource();  // made by wxrc from resources/Orvix/print.xrc

namespace orv::output::gui {

namespace {

wxString SheetU(const std::string& s) { return orv::gui::ShownText(s); }
wxString SheetT(unsigned id) { return SheetU(LoadResourceText(id)); }

constexpr unsigned kTxtGeneral = 39936, kTxtImage = 39937, kTxtText = 39938;
constexpr unsigned kTxtLayouts[] = {3691, 3692, 3693};
constexpr unsigned kTxtLetter = 65142, kTxtA4 = 65145;
constexpr unsigned kTxtGone = 3686;
// The help pages of the General, Image and Text pages.
constexpr int kGeneralHelpTopic = 30302, kImageHelpTopic = 30303, kTextHelpTopic = 30304;
constexpr unsigned kTxtSpoolerRefused = 39842;  // "... %s ... %s" (the file, what the spooler said)

// Reserved from the toolkit so it cannot clash with a stock id. It names the button and is also
// the return code of a finished Print Job run.
const int kIdPrintJob = wxWindow::NewControlId();

// Built on the first call and kept until the program ends, so a later sheet starts with the
// printer confirmed in an earlier one.
wxPrintData& Choice() {
    static wxPrintData data;
    return data;
}

// The fixed-pitch fonts, read the first time the Text page opens and kept for the run.
const std::vector<std::string>& FontNames() {
    // PrintSheet's constructor asks for the number of fonts whichever pages it shows, so the list
    // is read by then at the latest.
    static std::vector<std::string> names = PrinterFontNames();
    return names;
}

// Gives null when the page was left out, the name is unknown or the control is of another class,
// so callers can test one pointer for the three cases.
template <class W>
W* FindIn(wxWindow* page, const char* name) {
    return page ? dynamic_cast<W*>(page->FindWindow(XRCID(name))) : nullptr;
}

std::string SheetStr(const wxString& s) { return orv::gui::TextFromToolkit(s); }

// The timer drives a run and two flags tell its stage. running_ with the timer on is a run in
// progress; running_ cleared with the timer still on is a run winding down, which Step ends on a
// later tick. waiting_ marks a file whose print job has not ended yet.
class PrintSheet : public wxPropertySheetDialog {
public:
    PrintSheet(wxWindow* parent, std::vector<std::filesystem::path> files, int pageSet, AppSharedState& state,
               plat::Profile& profile)
        : wxPropertySheetDialog(parent, wxID_ANY, SheetT(kIdsPrintCaption)),
          files_(std::move(files)),
          state_(state),
          profile_(profile),
          timer_(this) {
        // Must come before the first LoadPanel, which finds the panels in the resources registered
        // here.
        LoadPrintXrc();
        wxBookCtrlBase* book = GetBookCtrl();
        general_ = wxXmlResource::Get()->LoadPanel(book, "IDD_PRINT_GENERAL");
        book->AddPage(general_, SheetT(kTxtGeneral));
        if (pageSet == 0 || pageSet == 2) {
            image_ = wxXmlResource::Get()->LoadPanel(book, "IDD_PRINT_IMAGE");
            book->AddPage(image_, SheetT(kTxtImage));
        }
        if (pageSet == 0 || pageSet == 1) {
            text_ = wxXmlResource::Get()->LoadPanel(book, "IDD_PRINT_TEXT");
            book->AddPage(text_, SheetT(kTxtText));
        }
        // The range of 1 is a placeholder until StartRun sets the number of files.
        gauge_ = new wxGauge(this, wxID_ANY, 1, wxDefaultPosition, wxSize(-1, FromDIP(24)));
        GetInnerSizer()->Add(gauge_, 0, wxEXPAND | wxTOP, FromDIP(2));
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        print_ = new wxButton(this, wxID_OK, SheetT(kIdsPrintCaption));
        printJob_ = new wxButton(this, kIdPrintJob, SheetT(kIdsPrintJobButton));
        close_ = new wxButton(this, wxID_CLOSE, SheetT(kIdsClose));
        auto* help = new wxButton(this, wxID_HELP);  // the toolkit's own "Help"
        buttons->AddStretchSpacer();
        for (wxButton* b : {print_, printJob_, close_, help}) buttons->Add(b, 0, wxALL, FromDIP(4));
        GetSizer()->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(4));
        print_->SetDefault();
        // Escape and the close box close the sheet (or stop a run); they never print.
        SetEscapeId(wxID_CLOSE);
        SetAffirmativeId(wxID_OK);
        // The start values go in before the image handlers are bound, and EnableImageFields runs
        // by hand below because setting a radio button from code sends no event.
        ShowValues(PrintSheetStartValues(state_, FontNames().size()));
        LayoutDialog();

        // The button handlers do not skip their events, so the dialog's own handling of wxID_OK,
        // which would close the sheet at once, does not run.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { StartRun(Mode::Print); }, wxID_OK);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { StartRun(Mode::Spool); }, kIdPrintJob);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { CloseOrStop(); }, wxID_CLOSE);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(this, ShownPageHelpTopic()); }, wxID_HELP);
        // During a run a close request only asks for a stop: the window must outlive the current
        // file, and Finish hides it afterwards.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            if (running_ && e.CanVeto()) {
                CloseOrStop();
                e.Veto();
                return;
            }
            CloseOrStop();
        });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
        if (image_) {
            for (const char* name : {"IDC_PRINT_BESTFIT", "IDC_PRINT_STRETCH", "IDC_PRINT_MARGINS", "IDC_PRINT_SCALE"})
                if (auto* r = FindIn<wxRadioButton>(image_, name))
                    r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableImageFields(); });
            EnableImageFields();
        }
        if (auto* b = FindIn<wxButton>(general_, "IDC_PRINT_SETUP"))
            b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunPrinterSetup(this, state_); });
    }
    ~PrintSheet() override { timer_.Stop(); }

private:
    enum class Mode { Print, Spool };

    wxTextCtrl* Edit(wxWindow* page, const char* name) { return FindIn<wxTextCtrl>(page, name); }

    // The test of shown matters because image_ and text_ may be null: without it, a missing
    // current page would equal a missing Image page and give the wrong topic.
    int ShownPageHelpTopic() {
        wxWindow* shown = GetBookCtrl()->GetCurrentPage();
        if (shown && shown == image_) return kImageHelpTopic;
        if (shown && shown == text_) return kTextHelpTopic;
        return kGeneralHelpTopic;
    }

    // The Image page's edits and the values they hold.
    template <class Values>
    static auto ImageEdits(Values& v) {
        using Text = decltype(&v.marginTop);
        // Text becomes a pointer to const when Values is const, so ShowValues and ReadValues share
        // one table, one reading and the other writing through it. The pointers lead into v and
        // are good only while v lives.
        return std::array<std::pair<const char*, Text>, 6>{{{"IDC_PRINT_TOP", &v.marginTop},
                                                            {"IDC_PRINT_BOTTOM", &v.marginBottom},
                                                            {"IDC_PRINT_LEFT", &v.marginLeft},
                                                            {"IDC_PRINT_RIGHT", &v.marginRight},
                                                            {"IDC_PRINT_XSCALE", &v.scaleX},
                                                            {"IDC_PRINT_YSCALE", &v.scaleY}}};
    }

    void ShowValues(const PrintSheetValues& v) {
        // ChangeValue, unlike SetValue, sends no text event, so filling the page does not look
        // like typing.
        if (auto* e = Edit(general_, "IDC_PRINT_COPIES")) e->ChangeValue(SheetU(v.copies));
        if (auto* c = FindIn<wxCheckBox>(general_, "IDC_PRINT_HEADER")) c->SetValue(v.header);
        if (auto* c = FindIn<wxCheckBox>(general_, "IDC_PRINT_HTML")) c->SetValue(v.htmlPrinter);
        if (image_) {
            const char* options[] = {"IDC_PRINT_BESTFIT", "IDC_PRINT_STRETCH", "IDC_PRINT_MARGINS", "IDC_PRINT_SCALE"};
            // An option outside the four buttons is pulled to the nearest one: -1 picks Best Fit,
            // 7 picks Scale.
            if (auto* r = FindIn<wxRadioButton>(image_, options[std::clamp(v.pictureOption, 0, 3)])) r->SetValue(true);
            for (auto [name, text] : ImageEdits(v))
                if (auto* e = Edit(image_, name)) e->ChangeValue(SheetU(*text));
        }
        if (text_) {
            auto* font = FindIn<wxChoice>(text_, "IDC_PRINT_FONT");
            // This changes the shared record as soon as the sheet is built, not when a run starts,
            // and only if the set has a Text page.
            if (FontNames().empty()) state_.printOutput = 1;  // text goes to the simple printer
            for (const std::string& n : FontNames())
                if (font) font->Append(SheetU(n));
            if (font && !FontNames().empty()) font->SetSelection(v.fontIndex);
            if (auto* tab = FindIn<wxComboBox>(text_, "IDC_PRINT_TAB")) {
                tab->Append("4");
                tab->Append("8");
                // The two listed lengths are selected as entries; another one, such as "6", is put
                // in the edit part. ReadValues takes the text, so both forms read back alike.
                if (v.tab == "4")
                    tab->SetSelection(0);
                else if (v.tab == "8")
                    tab->SetSelection(1);
                else
                    tab->SetValue(SheetU(v.tab));
            }
            if (auto* layout = FindIn<wxChoice>(text_, "IDC_PRINT_LAYOUT")) {
                for (unsigned id : kTxtLayouts) layout->Append(SheetT(id));
                layout->SetSelection(v.layout);
            }
            if (auto* paper = FindIn<wxChoice>(text_, "IDC_PRINT_PAPER")) {
                paper->Append(SheetT(kTxtLetter));
                paper->Append(SheetT(kTxtA4));
                paper->SetSelection(v.paper);
            }
        }
    }

    PrintSheetValues ReadValues() {
        // Pages the set leaves out keep the record's values.
        PrintSheetValues v = PrintSheetStartValues(state_, FontNames().size());
        if (auto* e = Edit(general_, "IDC_PRINT_COPIES")) v.copies = SheetStr(e->GetValue());
        if (auto* c = FindIn<wxCheckBox>(general_, "IDC_PRINT_HEADER")) v.header = c->GetValue();
        if (auto* c = FindIn<wxCheckBox>(general_, "IDC_PRINT_HTML")) v.htmlPrinter = c->GetValue();
        if (image_) {
            const char* options[] = {"IDC_PRINT_BESTFIT", "IDC_PRINT_STRETCH", "IDC_PRINT_MARGINS", "IDC_PRINT_SCALE"};
            // If no button is found checked, the option from the record stays.
            for (int i = 0; i < 4; ++i)
                if (auto* r = FindIn<wxRadioButton>(image_, options[i]); r && r->GetValue()) v.pictureOption = i;
            for (auto [name, text] : ImageEdits(v))
                if (auto* e = Edit(image_, name)) *text = SheetStr(e->GetValue());
        }
        if (text_) {
            // A choice with nothing selected answers -1; the test keeps the record's value then,
            // here and for the layout and paper.
            if (auto* font = FindIn<wxChoice>(text_, "IDC_PRINT_FONT"); font && font->GetSelection() >= 0)
                v.fontIndex = font->GetSelection();
            if (auto* tab = FindIn<wxComboBox>(text_, "IDC_PRINT_TAB")) v.tab = SheetStr(tab->GetValue());
            if (auto* layout = FindIn<wxChoice>(text_, "IDC_PRINT_LAYOUT"); layout && layout->GetSelection() >= 0)
                v.layout = layout->GetSelection();
            if (auto* paper = FindIn<wxChoice>(text_, "IDC_PRINT_PAPER"); paper && paper->GetSelection() >= 0)
                v.paper = paper->GetSelection();
        }
        return v;
    }

    // Margin fields only for Margins, axis fields only for Scale.
    void EnableImageFields() {
        const bool margins = FindIn<wxRadioButton>(image_, "IDC_PRINT_MARGINS")->GetValue();
        const bool scale = FindIn<wxRadioButton>(image_, "IDC_PRINT_SCALE")->GetValue();
        for (const char* name :
             {"IDC_PRINT_TOP", "IDC_PRINT_BOTTOM", "IDC_PRINT_LEFT", "IDC_PRINT_RIGHT", "IDC_PRINT_TOP_LABEL",
              "IDC_PRINT_BOTTOM_LABEL", "IDC_PRINT_LEFT_LABEL", "IDC_PRINT_RIGHT_LABEL"})
            if (wxWindow* w = image_->FindWindow(XRCID(name))) w->Enable(margins);
        for (const char* name :
             {"IDC_PRINT_XSCALE", "IDC_PRINT_YSCALE", "IDC_PRINT_XSCALE_LABEL", "IDC_PRINT_YSCALE_LABEL"})
            if (wxWindow* w = image_->FindWindow(XRCID(name))) w->Enable(scale);
    }

    // Checks and stores every page; false (the page with the field shown) when one is refused.
    bool StoreValues() {
        const PrintSheetValues v = ReadValues();
        if (auto refusal = CheckPrintSheet(v)) {
            // Indexed by the number of the refused field, so the order here must match the order
            // of that enumeration.
            const char* names[] = {"IDC_PRINT_COPIES", "IDC_PRINT_TOP",    "IDC_PRINT_BOTTOM", "IDC_PRINT_LEFT",
                                   "IDC_PRINT_RIGHT",  "IDC_PRINT_XSCALE", "IDC_PRINT_YSCALE"};
            wxWindow* page = PageOfField(refusal->field) == 0 ? general_ : image_;
            // Without an Image page there is no field to jump to, and the message alone is shown.
            if (page) {
                GetBookCtrl()->SetSelection(GetBookCtrl()->FindPage(page));
                if (wxWindow* field = page->FindWindow(XRCID(names[int(refusal->field)]))) {
                    // The field may be greyed by EnableImageFields, and a disabled control cannot
                    // take the focus.
                    field->Enable();
                    field->SetFocus();
                }
            }
            wxMessageBox(SheetT(refusal->messageId), SheetT(kIdsPrintCaption), wxOK | wxICON_WARNING, this);
            return false;
        }
        // The copy count comes back as a number and serves both kinds of run.
        copies_ = StorePrintSheet(v, state_, profile_);
        return true;
    }

    // A refused value returns before any run state changes, so the sheet stays as it was and the
    // user can try again.
    void StartRun(Mode mode) {
        if (running_ || !StoreValues()) return;
        mode_ = mode;
        next_ = 0;
        running_ = true;
        spoolerSaid_.clear();
        // Keeps the range at 1 or more when there are no files; the first tick then goes straight
        // to Finish.
        gauge_->SetRange(std::max<int>(1, int(files_.size())));
        gauge_->SetValue(0);
        close_->SetLabel(SheetT(kIdsCancel));
        print_->Disable();
        printJob_->Disable();
        timer_.Start(50);
    }

    // One file a tick: the next starts once the one before has gone to the printer.
    void Step() {
        // The job runs on its own thread, but its end is handled by an event on this one, so Step
        // must return and look again next tick rather than loop here. Starting the next file early
        // would add it to the running job's queue, with that job's options. With two files the
        // gauge moves to 1 when the first job ends and to 2 when the second does.
        if (mode_ == Mode::Print && waiting_) {
            if (IsPrintJobRunning()) return;
            waiting_ = false;
            gauge_->SetValue(int(next_));
        }
        // Reached after the last file and after a stop alike. A stop in Print mode does not cancel
        // the current job; the wait above lets it end first.
        if (!running_ || next_ >= files_.size()) {
            timer_.Stop();
            Finish();
            return;
        }
        // next_ moves on before the file is handled, so from here it equals the number of files
        // started and serves as the gauge value.
        const std::filesystem::path file = files_[next_++];
        if (mode_ == Mode::Print) {
            // Built anew for each file from the record and the Print Setup choice. The setup may
            // bring its own copy count, so the sheet's count is set after it.
            PrintOptions options = PrintOptionsFrom(state_, &Choice());
            options.copies = copies_;
            // An index outside the list falls back to the first font. The cast turns a negative
            // index into a huge number, so one comparison covers both ends: with five fonts, -1
            // and 5 both give entry 0.
            if (!FontNames().empty())
                options.fontFace =
                    FontNames()[size_t(state_.printFontIndex) < FontNames().size() ? size_t(state_.printFontIndex) : 0];
            // PrintFiles answers false only for an empty list, so with one file waiting_ becomes
            // true. If a job from elsewhere is still running, the file joins its queue and the
            // wait lasts until that job ends.
            waiting_ = PrintFiles(this, {file}, options);
            if (!waiting_) gauge_->SetValue(int(next_));
            return;
        }
        // SpoolOne may show modal windows, whose event loops would let the timer call Step again
        // and start the next file underneath them.
        timer_.Stop();
        SpoolOne(file);
        gauge_->SetValue(int(next_));
        // If the sheet was hidden meanwhile, the run is not resumed.
        if (IsShown()) timer_.Start(50);
    }

    // Print Job of one file: the spooler takes it as it is; when it does not, a program the user
    // chooses is started with the file.
    void SpoolOne(const std::filesystem::path& file) {
        std::error_code ec;
        // The error_code form does not throw; a path that cannot be examined counts as gone and is
        // skipped after the message.
        if (!std::filesystem::is_regular_file(file, ec)) {
            std::string text = LoadResourceText(kTxtGone);
            if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, file.string());
            wxMessageBox(SheetU(text), SheetT(kIdsPrintCaption), wxOK | wxICON_ERROR, this);
            return;
        }
        std::string refusal;
        if (SubmitFileToSpooler(file, ChosenDestination(), copies_, &refusal) == 0) return;
        // Why the spooler did not take it comes first (once a run for the same reason); then
        // the user may name a program that prints it.
        if (refusal != spoolerSaid_) {
            spoolerSaid_ = refusal;
            std::string text = LoadResourceText(kTxtSpoolerRefused);
            if (auto at = text.find("%s"); at != std::string::npos) {
                text.replace(at, 2, file.string());
                // The search resumes behind the inserted file name, so a "%s" within that name is
                // not mistaken for the second placeholder.
                if (at = text.find("%s", at + file.string().size()); at != std::string::npos)
                    text.replace(at, 2, refusal);
            }
            wxMessageBox(SheetU(text), SheetT(kIdsPrintCaption), wxOK | wxICON_WARNING, this);
        }
        orv::gui::FileChoice choice{SheetT(kIdsGetFileName),
                                    profile_.GetString("APP", "Open Directory", ""),
                                    {},
                                    orv::gui::ToolkitText("*"),
                                    wxFD_OPEN | wxFD_FILE_MUST_EXIST};
        const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(this, choice);
        if (!chosen) return;  // no program: the file is skipped
        const std::filesystem::path program = *chosen;
        // Remembered at once, so the chooser for the next refused file opens in the same folder.
        profile_.WriteString("APP", "Open Directory", program.parent_path().string());
        SpawnOptions options;
        options.searchPath = false;
        options.newSession = true;
        options.nullStdio = true;
        // The program starts in the file's own folder, so the file is passed as an absolute path:
        // a relative "docs/a.txt" would be looked for under docs again.
        options.workingFolder = std::filesystem::absolute(file, ec).parent_path();
        if (!SpawnProcess({program.string(), std::filesystem::absolute(file, ec).string()}, options)) {
            std::string text = LoadResourceText(kIdsPrintLaunchError);
            if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, file.string());
            wxMessageBox(SheetU(text), SheetT(kIdsPrintCaption), wxOK | wxICON_ERROR, this);
        }
    }

    // Step stops the timer before calling this. The code names the kind of run, not its success: a
    // stopped run returns the same one.
    void Finish() {
        const int code = mode_ == Mode::Print ? wxID_OK : kIdPrintJob;
        running_ = false;
        if (IsModal())
            EndModal(code);
        else
            SetReturnCode(code), Hide();
    }

    // The first call in a run only clears running_; Step does the closing. The print buttons stay
    // disabled, since the sheet goes away once the current file is done.
    void CloseOrStop() {
        if (running_) {
            // The run stops after its current file.
            running_ = false;
            close_->SetLabel(SheetT(kIdsClose));
            return;
        }
        // Hiding now would let the caller destroy the sheet while Step still waits for the job;
        // Finish closes it instead.
        if (timer_.IsRunning()) return;  // the last file is still going to the printer
        if (IsModal())
            EndModal(wxID_CLOSE);
        else
            SetReturnCode(wxID_CLOSE), Hide();
    }

    std::vector<std::filesystem::path> files_;
    // Held by reference, like the profile, so both must outlive the sheet.
    AppSharedState& state_;
    plat::Profile& profile_;
    wxWindow* general_ = nullptr;
    // This and text_ stay null when the page set leaves the page out, and the methods use that as
    // the test for the page.
    wxWindow* image_ = nullptr;
    wxWindow* text_ = nullptr;
    wxGauge* gauge_ = nullptr;
    wxButton* print_ = nullptr;
    wxButton* printJob_ = nullptr;
    wxButton* close_ = nullptr;
    wxTimer timer_;
    Mode mode_ = Mode::Print;
    // Index of the file the next tick takes.
    size_t next_ = 0;
    bool running_ = false;
    bool waiting_ = false;
    int copies_ = 1;
    std::string spoolerSaid_;  // the spooler's last refusal shown in this run
};

}  // namespace

void LoadPrintXrc() {
    // Each sheet calls this, but the handlers and the resource are registered once per program
    // run, handlers first.
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitPrintXmlResource();
    });
}

// The sheet only ends its modal loop or hides, so the returned pointer owns it and its release
// destroys the window.
std::unique_ptr<wxDialog> MakePrintSheet(wxWindow* parent, std::vector<std::filesystem::path> files, int pageSet,
                                         AppSharedState& state, plat::Profile& profile) {
    // An unknown set shows all pages. 3 is let through because it matches neither page test in the
    // constructor, which leaves General alone.
    if (pageSet < 0 || pageSet > 3) pageSet = 0;
    return std::make_unique<PrintSheet>(parent, std::move(files), pageSet, state, profile);
}

bool RunPrinterSetup(wxWindow* owner, AppSharedState& state) {
    // The system's print dialog chooses the destination, paper and orientation; its Print
    // button only confirms the choice.
    wxPrintDialogData data(Choice());
    wxPrintDialog dialog(owner, &data);
    if (dialog.ShowModal() != wxID_OK) return false;
    Choice() = dialog.GetPrintDialogData().GetPrintData();
    // PrintOptionsFrom reads 2 as landscape, so the two must keep the same coding.
    state.printOrientation = Choice().GetOrientation() == wxLANDSCAPE ? 2 : 1;
    return true;
}

// Refers to the one stored object, so a reference kept by a caller shows later setups too.
const wxPrintData& PrinterChoice() { return Choice(); }

std::string ChosenDestination() {
    return Choice().IsOk() ? orv::gui::TextFromToolkit(Choice().GetPrinterName()) : std::string();
}

}  // namespace orv::output::gui
