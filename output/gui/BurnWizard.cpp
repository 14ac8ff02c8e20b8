/*
 * Shows a three-page wizard that collects a disc name and burn options, then runs the burn and
 * shows its progress. The pages share one BurnSettings by reference: the Welcome and Options
 * constructors fill it from the profile, and leaving those pages forwards stores their choices
 * before the run needs them. RunBurnWizard turns the wizard's events into the pages' Leaving,
 * Activated and MayCancel calls. The Status page starts a BurnRun, which drives the page through
 * IBurnPage, while posted messages pass through PageSink to the user-interface thread.
 */
#include "output/gui/BurnWizard.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>
#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <mutex>

#include "common/ResourceText.h"
#include "common/gui/HelpPages.h"
#include "output/BurnRun.h"
#include "output/BurnSettings.h"
#include "output/BurnTexts.h"
#include "output/DiscKit.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitBurnXmlResource();  // made by wxrc from resources/Orvix/burn.xrc

namespace orv::output::gui {

namespace {

constexpr unsigned kTxtBurn = 48350;
constexpr unsigned kTxtNext = 48351;
// The place in this list is the stored speed: 0 is High, 1 Medium, 2 Slow. OptionsPage uses the
// selection as that number directly, so the order matters.
constexpr unsigned kTxtSpeeds[] = {48244, 48243, 48242};  // High, Medium, Slow
constexpr int kWelcomeHelpTopic = 30318, kOptionsHelpTopic = 30319, kStatusHelpTopic = 30320;

// Milliseconds; a value above 0 replaces the wait the run asks for in StartMediumWait.
int g_mediumWaitForTest = 0;

wxString U(const std::string& s) { return orv::gui::ShownText(s); }
wxString T(unsigned id) { return U(LoadResourceText(id)); }

void LoadXrc() {
    static std::once_flag once;
    // The wizard can be opened again in the same process, while the handlers and the resource are
    // to be registered once.
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitBurnXmlResource();
    });
}

// The wizard's picture: a disc on a light ground.
wxBitmap DiscPicture() {
    wxBitmap bmp(120, 260);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(232, 238, 248)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(90, 100, 130), 2));
    dc.SetBrush(wxBrush(wxColour(200, 210, 228)));
    dc.DrawCircle(60, 90, 48);
    dc.SetBrush(wxBrush(wxColour(170, 185, 215)));
    dc.DrawCircle(60, 90, 20);
    dc.SetBrush(wxBrush(wxColour(232, 238, 248)));
    dc.DrawCircle(60, 90, 7);
    // The bitmap has to leave the device context before it is handed out, as a bitmap still
    // selected into one may not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

// A page whose controls come from one panel of the resource file.
class XrcPage : public wxWizardPageSimple {
public:
    XrcPage(wxWizard* parent, const char* panel) : wxWizardPageSimple(parent) {
        // The panel is made as a child of the page, so that FindWindow in Get finds its controls
        // and the page deletes it.
        panel_ = wxXmlResource::Get()->LoadPanel(this, panel);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel_, 1, wxEXPAND);
        SetSizer(sizer);
    }
    template <typename W>
    W* Get(const char* name) {
        // The cast is not checked: W must be the class the resource gives the control, and a name
        // that is not found gives null.
        return static_cast<W*>(FindWindow(XRCID(name)));
    }
    virtual wxString Caption() const = 0;
    // Runs when the page has become the current one.
    virtual void Activated() {}
    // False keeps the wizard on this page.
    virtual bool Leaving(bool forward) { return true; }
    virtual bool MayCancel() { return true; }

protected:
    wxWindow* panel_ = nullptr;
};

class WelcomePage : public XrcPage {
public:
    WelcomePage(wxWizard* parent, plat::Profile& profile, BurnSettings& settings)
        : XrcPage(parent, "IDD_BURN_WELCOME"), profile_(profile), settings_(settings) {
        ReadBurnName(profile_, settings_);
        wxStaticText* title = Get<wxStaticText>("IDC_BURN_TITLE");
        title->SetFont(title->GetFont().Bold());
        Get<wxTextCtrl>("IDC_BURN_NAME")->ChangeValue(U(settings_.name));
    }
    wxString Caption() const override { return "Burn to CD - Welcome"; }
    bool Leaving(bool forward) override {
        // The name is taken over and saved on Next alone; cancelling on this page writes no name.
        if (forward) {
            settings_.name = orv::gui::TextFromToolkit(Get<wxTextCtrl>("IDC_BURN_NAME")->GetValue());
            WriteBurnName(profile_, settings_);
        }
        return true;
    }

private:
    plat::Profile& profile_;
    BurnSettings& settings_;
};

class OptionsPage : public XrcPage {
public:
    OptionsPage(wxWizard* parent, plat::Profile& profile, BurnSettings& settings, IDiscKit& kit)
        : XrcPage(parent, "IDD_BURN_OPTIONS"), profile_(profile), settings_(settings) {
        ReadBurnOptions(profile_, settings_);
        wxChoice* speed = Get<wxChoice>("IDC_BURN_SPEED");
        for (unsigned id : kTxtSpeeds) speed->Append(T(id));
        if (settings_.speed >= 0 && settings_.speed < 3) speed->SetSelection(settings_.speed);
        wxChoice* drives = Get<wxChoice>("IDC_BURN_DRIVE");
        // settings_.drive is a place in this list of writers, not the kit's own number d: with
        // writers 0 and 2, the second entry is stored as 1.
        for (int d : WriterDrives(kit)) drives->Append(U(kit.DriveDescription(d)));
        // A stored place can lie past the end when fewer writers are attached now. Nothing is
        // selected then, and Leaving turns that into 0.
        if (settings_.drive >= 0 && static_cast<unsigned>(settings_.drive) < drives->GetCount())
            drives->SetSelection(settings_.drive);
        Get<wxCheckBox>("IDC_BURN_UDF")->SetValue(settings_.udf != 0);
        Get<wxCheckBox>("IDC_BURN_VERIFY")->SetValue(settings_.verify != 0);
    }
    wxString Caption() const override { return "Burn to CD - Options"; }
    bool Leaving(bool forward) override {
        if (!forward) return true;
        const int drive = Get<wxChoice>("IDC_BURN_DRIVE")->GetSelection();
        const int speed = Get<wxChoice>("IDC_BURN_SPEED")->GetSelection();
        // wxNOT_FOUND is -1 and must not reach the settings as an index, so the first drive and
        // medium speed stand in for it.
        settings_.drive = drive == wxNOT_FOUND ? 0 : drive;
        settings_.speed = speed == wxNOT_FOUND ? kSpeedMedium : speed;
        settings_.udf = Get<wxCheckBox>("IDC_BURN_UDF")->GetValue() ? 1 : 0;
        settings_.verify = Get<wxCheckBox>("IDC_BURN_VERIFY")->GetValue() ? 1 : 0;
        WriteBurnOptions(profile_, settings_);
        return true;
    }

private:
    plat::Profile& profile_;
    BurnSettings& settings_;
};

// Messages of the run reach the Status page on the user-interface thread; once the page is
// gone they are dropped.
class PageSink : public MessageSink {
public:
    using MessageSink::Post;
    // Both fields change under the lock, so a Post from another thread sees the old pair or the
    // new one, not a mix.
    void SetTarget(wxEvtHandler* target, std::function<void(const PostedMessage&)> deliver) {
        std::lock_guard<std::mutex> lock(mutex_);
        target_ = target;
        deliver_ = std::move(deliver);
    }
    void Post(PostedMessage message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!target_) return;
        auto shared = std::make_shared<PostedMessage>(std::move(message));
        // CallAfter queues the functor for the target's event handling. The lock is held across
        // the call, so the page's destructor, which first clears the target, has to wait until the
        // queueing is done. The functor carries its own copy of deliver, and the message is shared
        // so that copying the functor does not copy it.
        target_->CallAfter([deliver = deliver_, shared] {
            if (deliver) deliver(*shared);
        });
    }

private:
    std::mutex mutex_;
    wxEvtHandler* target_ = nullptr;
    std::function<void(const PostedMessage&)> deliver_;
};

class StatusPage : public XrcPage, public IBurnPage {
public:
    // run_ is given *this while the control pointers are still null. That holds because the run is
    // started from Activated, after the constructor has looked the controls up.
    StatusPage(wxWizard* parent, BurnSettings& settings, IDiscKit& kit, PageSink& sink,
               std::vector<std::filesystem::path> paths)
        : XrcPage(parent, "IDD_BURN_STATUS"),
          wizard_(parent),
          kit_(kit),
          paths_(std::move(paths)),
          sink_(sink),
          run_(kit, settings, *this, sink),
          progressTimer_(this, kProgressTimerId),
          waitTimer_(this, kWaitTimerId) {
        sink_.SetTarget(this, [this](const PostedMessage& m) { run_.OnMessage(m); });
        tree_ = Get<wxTreeCtrl>("IDC_BURN_TREE");
        status_ = Get<wxListCtrl>("IDC_BURN_STATUS");
        gauge_ = Get<wxGauge>("IDC_BURN_PROGRESS");
        progressText_ = Get<wxStaticText>("IDC_BURN_PROGRESS_TEXT");
        status_->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, 1000);
        wxListCtrl* files = Get<wxListCtrl>("IDC_BURN_FILES");
        files->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, 107);
        files->InsertColumn(1, wxString(), wxLIST_FORMAT_LEFT, 150);
        tree_->AddRoot("root");
        // A timer's events go to its owner, the page, under the timer's id.
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { run_.OnProgressTick(); }, kProgressTimerId);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { run_.OnMediumWaitTick(); }, kWaitTimerId);
        settings_ = &settings;
    }
    ~StatusPage() override {
        // The sink is cut off first, since the run may still post from another thread while the
        // page's members go. The timers are stopped before run_ is destroyed, as their ticks call
        // it.
        sink_.SetTarget(nullptr, {});
        progressTimer_.Stop();
        waitTimer_.Stop();
    }
    wxString Caption() const override { return "Burn to CD - Status"; }
    bool Busy() const { return run_.Busy(); }

    void Activated() override {
        // Chosen here and not in the constructor, because the Options page settles
        // settings_->drive only when it is left.
        ChooseKitDrive(kit_, settings_->drive);
        gauge_->SetValue(0);
        // Deferred, so that the run does not start from inside the page-change handler. Entering
        // the page again with Next calls Start again.
        CallAfter([this] { run_.Start(paths_); });
    }
    bool Leaving(bool forward) override { return !forward && !run_.Busy(); }
    bool MayCancel() override { return run_.QueryCancel(); }

    // IBurnPage
    void AppendStatus(const std::string& line) override {
        status_->InsertItem(status_->GetItemCount(), U(line));
        // One scroll to the last line once a burst of lines (one per file added) has come.
        if (scrollPending_) return;
        scrollPending_ = true;
        CallAfter([this] {
            scrollPending_ = false;
            if (status_->GetItemCount() > 0) status_->EnsureVisible(status_->GetItemCount() - 1);
        });
    }
    void SetProgressText(const std::string& text) override { progressText_->SetLabel(U(text)); }
    void SetProgress(int permille) override {
        // A negative value means that the share done is not known and makes the gauge pulse; a
        // value such as 1003 is held at 1000.
        if (permille < 0)
            gauge_->Pulse();
        else
            gauge_->SetValue(std::min(permille, 1000));
    }
    bool AskRetryMedium() override {
        return wxMessageBox(T(kTxtRetryBox), wizard_->GetTitle(), wxYES_NO | wxICON_QUESTION, wizard_) == wxYES;
    }
    bool AskWriteAnyway() override {
        return wxMessageBox(T(kTxtSpaceWarning), wizard_->GetTitle(), wxOK | wxCANCEL | wxICON_QUESTION, wizard_) ==
               wxOK;
    }
    void EnableCancel(bool enable) override {
        if (wxWindow* b = wizard_->FindWindow(wxID_CANCEL)) b->Enable(enable);
    }
    void EnableBack(bool enable) override {
        if (wxWindow* b = wizard_->FindWindow(wxID_BACKWARD)) b->Enable(enable);
    }
    void CancelReadsClose() override {
        if (wxWindow* b = wizard_->FindWindow(wxID_CANCEL)) b->SetLabel(T(kTxtClose));
    }
    void StartProgressTimer() override { progressTimer_.Start(100); }
    void StopProgressTimer() override { progressTimer_.Stop(); }
    // This timer fires once, so a further look for the disc needs another StartMediumWait; the
    // progress timer repeats until it is stopped.
    void StartMediumWait(int ms) override { waitTimer_.StartOnce(g_mediumWaitForTest > 0 ? g_mediumWaitForTest : ms); }
    void StopMediumWait() override { waitTimer_.Stop(); }
    void ShowDiscTree(const DiscFolder&) override { FillTree(); }

private:
    static constexpr int kProgressTimerId = 1, kWaitTimerId = 2;

    void FillTree() {
        const wxTreeItemId root = tree_->GetRootItem();
        // The root item stays and its children go, so that filling the tree again does not list
        // the folders twice.
        tree_->DeleteChildren(root);
        AddFolders(root, run_.Root());
        tree_->Expand(root);
    }
    void AddFolders(const wxTreeItemId& item, const DiscFolder& folder) {
        // Adds one item for a folder, then descends into it; files get no item.
        for (const auto& sub : folder.Subfolders()) AddFolders(tree_->AppendItem(item, U(sub->Name())), *sub);
    }

    wxWizard* wizard_;
    IDiscKit& kit_;
    std::vector<std::filesystem::path> paths_;
    PageSink& sink_;
    BurnRun run_;
    wxTimer progressTimer_, waitTimer_;
    BurnSettings* settings_ = nullptr;
    wxTreeCtrl* tree_ = nullptr;
    wxListCtrl* status_ = nullptr;
    wxGauge* gauge_ = nullptr;
    wxStaticText* progressText_ = nullptr;
    bool scrollPending_ = false;
};

}  // namespace

void SetBurnMediumWaitForTest(int ms) { g_mediumWaitForTest = ms; }

bool RunBurnWizard(wxWindow* parent, plat::Profile& profile, const std::vector<std::filesystem::path>& paths) {
    // Nothing is loaded or shown for an empty selection. Otherwise the result is true however the
    // wizard ends, so it does not tell whether a disc was written.
    if (paths.empty()) return false;
    LoadXrc();
    BurnSettings settings;
    // The sink and the kit live longer than the wizard: ending the kit stops and waits for a run
    // still going, whose last report the sink then drops.
    PageSink sink;
    DiscKit kit(ReadExtraDriveAddresses(profile));
    wxWizard wizard;
    wizard.SetExtraStyle(wizard.GetExtraStyle() | wxWIZARD_EX_HELPBUTTON);
    wizard.Create(parent, wxID_ANY, T(kTxtBurn), DiscPicture());
    wizard.SetName("BurnWizard");
    // The pages are child windows of the wizard, which deletes them; no delete belongs here.
    auto* welcome = new WelcomePage(&wizard, profile, settings);
    auto* options = new OptionsPage(&wizard, profile, settings, kit);
    auto* status = new StatusPage(&wizard, settings, kit, sink, paths);
    // Chain links two pages both ways and returns the second, so Next and Back follow welcome,
    // options, status.
    welcome->Chain(options).Chain(status);
    wizard.GetPageAreaSizer()->Add(welcome);
    wizard.GetPageAreaSizer()->Add(options);
    wizard.GetPageAreaSizer()->Add(status);

    auto setButtons = [&](XrcPage* page) {
        wizard.SetTitle(page->Caption());
        if (wxWindow* next = wizard.FindWindow(wxID_FORWARD)) {
            next->SetLabel(page == options ? T(kTxtBurn) : T(kTxtNext));
            next->Enable(page != status);
        }
        if (wxWindow* back = wizard.FindWindow(wxID_BACKWARD)) back->Enable(page != welcome);
    };
    wizard.Bind(wxEVT_WIZARD_HELP, [&](wxWizardEvent& e) {
        if (e.GetPage() == welcome) ShowHelpTopic(&wizard, kWelcomeHelpTopic);
        if (e.GetPage() == options) ShowHelpTopic(&wizard, kOptionsHelpTopic);
        if (e.GetPage() == status) ShowHelpTopic(&wizard, kStatusHelpTopic);
    });
    wizard.Bind(wxEVT_WIZARD_PAGE_CHANGING, [&](wxWizardEvent& e) {
        // The event carries the page being left here, but the page arrived at in the PAGE_CHANGED
        // handler below.
        auto* page = dynamic_cast<XrcPage*>(e.GetPage());
        if (page && !page->Leaving(e.GetDirection())) e.Veto();
    });
    wizard.Bind(wxEVT_WIZARD_PAGE_CHANGED, [&](wxWizardEvent& e) {
        auto* page = dynamic_cast<XrcPage*>(e.GetPage());
        if (!page) return;
        // The buttons are set before Activated, so that the run, which may disable Back or Cancel
        // for its own needs, has the last word.
        setButtons(page);
        page->Activated();
    });
    wizard.Bind(wxEVT_WIZARD_CANCEL, [&](wxWizardEvent& e) {
        auto* page = dynamic_cast<XrcPage*>(e.GetPage());
        if (page && !page->MayCancel()) e.Veto();
    });
    // The Status page is never finished: it closes through Cancel or "Close".
    wizard.Bind(wxEVT_WIZARD_BEFORE_PAGE_CHANGED, [&](wxWizardEvent& e) {
        if (e.GetPage() == status && e.GetDirection()) e.Veto();
    });
    wizard.FitToPage(status);
    wizard.RunWizard(welcome);
    return true;
}

}  // namespace orv::output::gui
