// The Organize wizard: an options page (target folder, pattern, person, event, place) and a
// status page whose Test rehearses the moves and whose Organize runs them on a worker, with
// progress and Cancel between files.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unordered_map>

#include "batch/files/Organize.h"
#include "batch/files/gui/BatchFileDialogs.h"
#include "batch/files/gui/GuiSupport.h"
#include "common/gui/BrowseFolderDlg.h"
#include "common/gui/HelpPages.h"
#include "filelist/HistoryComboList.h"
#include "platform/profile/Profile.h"
#include "ui/AutoCompleteCombo.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::batch::gui {
namespace {

// Holds the wizard's options. The history sections are named from it as well, for example
// "Rename\person history".
constexpr char kOrganizeSection[] = "Rename";
// "No file was moved: ... %1 ... %2" (the name, the reason).
constexpr unsigned kOrganizeRefusedText = 39840;

// One history combo box and its list in the profile.
struct HistoryBox {
    // Owned by its parent window, not by this struct.
    wxComboBox* box = nullptr;
    HistoryComboList list;
    // Each list keeps a section of its own: saving one rewrites its whole section.
    HistoryBox(wxComboBox* b, const char* prefix)
        : box(b), list(std::string(kOrganizeSection) + "\\" + prefix + " history", prefix) {}
    // Items are appended in list order so that the stored selection index fits the combo box; a
    // negative index leaves nothing selected.
    void Load() {
        list.Load(plat::AppProfile());
        box->Clear();
        for (const HistoryComboItem& item : list.Items()) box->Append(orv::gui::ShownText(item.text));
        if (list.Selected() >= 0) box->SetSelection(list.Selected());
    }
    void Save() {
        const std::string text = orv::gui::TextFromToolkit(box->GetValue());
        list.Add(text, {});
        // The index saved as selected is -1 for an empty box and 0 for any other text.
        list.Save(plat::AppProfile(), text, text.empty() ? -1 : 0);
    }
};

// Runs the moves on worker_ while all controls stay with the GUI thread. LeaveOptionsPage checks
// the pattern and stores the options, StartRun reads them back and starts the worker, and the
// worker reports through CallAfter to AddStep and finally RunEnded. Shared between the threads are
// the atomic cancel_ and the item list, which the wizard does not alter after construction.
class COrganizeWizard : public wxWizard {
public:
    COrganizeWizard(wxWindow* parent, std::vector<std::string> paths, OrganizeRecordQuery recordOf);
    ~COrganizeWizard() override;
    bool Run() { return RunWizard(options_); }

private:
    void BuildOptionsPage();
    void BuildStatusPage();
    bool LeaveOptionsPage();  // PreparePattern and the options stored
    void StartRun(bool rehearsal);
    void RunEnded(OrganizeEnd end, bool rehearsal);
    void AddStep(size_t index, const OrganizeStep& step);
    void OnPageChanging(wxWizardEvent& e);
    void OnCancel(wxWizardEvent& e);

    std::vector<std::string> paths_;  // the items: paths, or what `recordOf_` knows them by
    OrganizeRecordQuery recordOf_;
    // Set by LeaveOptionsPage and read by StartRun, which is why the options page has to be passed
    // first.
    std::string pattern_;  // prepared
    wxWizardPageSimple* options_ = nullptr;
    wxWizardPageSimple* status_ = nullptr;
    wxTextCtrl* target_ = nullptr;
    orv::gui::PathBox targetBox_;  // target_: the folder the files go to
    wxRadioButton* subDate_ = nullptr;
    wxRadioButton* subName_ = nullptr;
    wxTextCtrl* subFolder_ = nullptr;
    wxCheckBox* lower_ = nullptr;
    wxCheckBox* presentTime_ = nullptr;
    wxCheckBox* underscores_ = nullptr;
    wxTextCtrl* start_ = nullptr;
    std::unique_ptr<HistoryBox> history_[4];
    wxGauge* progress_ = nullptr;
    wxListCtrl* statusList_ = nullptr;
    wxButton* test_ = nullptr;

    // Stays joinable from StartRun until RunEnded joins it, even when its function has already
    // returned.
    std::thread worker_;
    // Read and written on the GUI thread; it covers the time until RunEnded has been handled, not
    // just the life of the worker's function.
    std::atomic<bool> running_{false};
    // Set on the GUI thread and read on the worker through Observer::Cancelled, hence atomic.
    std::atomic<bool> cancel_{false};
    bool closeWhenDone_ = false;
    size_t failures_ = 0;  // moves of this run that failed (their rows are in the report)
    wxString refusal_;     // why the run was refused before any file moved
};

COrganizeWizard::COrganizeWizard(wxWindow* parent, std::vector<std::string> paths, OrganizeRecordQuery recordOf)
    : paths_(std::move(paths)), recordOf_(std::move(recordOf)) {
    InitBatchFilesResources();
    // The help button is made while the wizard window is created, so the extra style has to be set
    // before Create. That is why the window is built in two steps.
    SetExtraStyle(GetExtraStyle() | wxWIZARD_EX_HELPBUTTON);
    Create(parent, wxID_ANY, Text(48410), wxNullBitmap, wxDefaultPosition, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    options_ = new wxWizardPageSimple(this);
    status_ = new wxWizardPageSimple(this);
    // Links the pages both ways. The status page has no successor, so its forward button would
    // normally finish the wizard; OnPageChanging turns that into a run.
    wxWizardPageSimple::Chain(options_, status_);
    BuildOptionsPage();
    BuildStatusPage();
    GetPageAreaSizer()->Add(options_);
    GetPageAreaSizer()->Add(status_);
    Bind(wxEVT_WIZARD_PAGE_CHANGING, &COrganizeWizard::OnPageChanging, this);
    Bind(wxEVT_WIZARD_CANCEL, &COrganizeWizard::OnCancel, this);
    Bind(wxEVT_WIZARD_HELP, [this](wxWizardEvent& e) { ShowHelpTopic(this, e.GetPage() == status_ ? 30317 : 30316); });
    // The label is set on each page change, so going Back from the status page restores the Next
    // text.
    Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
        // On the status page the forward button organizes.
        if (wxWindow* next = FindWindow(wxID_FORWARD))
            if (auto* b = dynamic_cast<wxButton*>(next))
                b->SetLabel(e.GetPage() == status_ ? Text(48410) : _("&Next >"));
        e.Skip();
    });
}

// The worker uses this object, and destroying a joinable std::thread ends the program. The
// destructor therefore asks the run to stop and waits for it before any member goes away.
COrganizeWizard::~COrganizeWizard() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void COrganizeWizard::BuildOptionsPage() {
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(options_, "IDD_ORGANIZE_OPTIONS");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    options_->SetSizer(sizer);
    target_ = XRCCTRL(*panel, "IDC_TARGET_FOLDER", wxTextCtrl);
    targetBox_.Attach(target_);
    subDate_ = XRCCTRL(*panel, "IDC_SUB_DATE", wxRadioButton);
    subName_ = XRCCTRL(*panel, "IDC_SUB_NAME", wxRadioButton);
    subFolder_ = XRCCTRL(*panel, "IDC_SUB_FOLDER", wxTextCtrl);
    lower_ = XRCCTRL(*panel, "IDC_LOWER", wxCheckBox);
    presentTime_ = XRCCTRL(*panel, "IDC_PRESENT_TIME", wxCheckBox);
    underscores_ = XRCCTRL(*panel, "IDC_UNDERSCORES", wxCheckBox);
    start_ = XRCCTRL(*panel, "IDC_ORG_START", wxTextCtrl);
    const char* boxes[4] = {"IDC_PATTERN", "IDC_PERSON", "IDC_EVENT", "IDC_PLACE"};
    const char* prefixes[4] = {"rename", "person", "event", "place"};
    for (int i = 0; i < 4; ++i) {
        wxComboBox* box = nullptr;
        if (i == 0) {
            box = XRCCTRL(*panel, boxes[i], wxComboBox);
        } else {
            // Person, event and place complete what is typed from their history.
            wxWindow* holder = panel->FindWindow(boxes[i]);
            // The auto-complete combo is not created by the resource, so it is made here and
            // attached to the placeholder of the same name. The pattern box is taken from the
            // resource as it is.
            box = new ui::CAutoCompleteCombo(holder ? holder : panel, wxID_ANY, wxString(), wxDefaultPosition,
                                             wxDefaultSize, {}, wxCB_DROPDOWN);
            wxXmlResource::Get()->AttachUnknownControl(boxes[i], box, panel);
        }
        history_[i] = std::make_unique<HistoryBox>(box, prefixes[i]);
        history_[i]->Load();
    }
    wxComboBox* pattern = history_[0]->box;
    // The built-in patterns are offered when there is neither a history nor a text, with the first
    // one selected. Once a history exists they are not added to it.
    if (pattern->GetValue().empty() && pattern->GetCount() == 0) {
        for (const char* p : kDefaultOrganizePatterns) pattern->Append(orv::gui::ToolkitText(p));
        pattern->SetSelection(0);
    }
    const plat::Profile& profile = plat::AppProfile();
    targetBox_.Set(profile.GetString(kOrganizeSection, "target folder"));
    (profile.GetInt(kOrganizeSection, "subfolder", 0) == 1 ? subName_ : subDate_)->SetValue(true);
    // ChangeValue fills the field without sending a text event.
    subFolder_->ChangeValue(orv::gui::ToolkitText(profile.GetString(kOrganizeSection, "folder")));
    lower_->SetValue(profile.GetInt(kOrganizeSection, "lower", 0) != 0);
    presentTime_->SetValue(profile.GetInt(kOrganizeSection, "skip", 0) != 0);
    underscores_->SetValue(profile.GetInt(kOrganizeSection, "space", 0) != 0);
    start_->ChangeValue(
        wxString::Format("%lld", static_cast<long long>(profile.GetInt64(kOrganizeSection, "start", 1))));
    panel->Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Browsing starts at the entered target, or at the current directory when the field is
            // empty. The error code keeps a failing current_path from throwing and leaves the path
            // empty.
            std::filesystem::path from = targetBox_.Get();
            std::error_code ec;
            if (from.empty()) from = std::filesystem::current_path(ec);
            const std::string chosen =
                BrowseForFolder(this, orv::gui::TextFromToolkit(Text(48369)), from.native(), true);
            // An empty result leaves the field unchanged.
            if (!chosen.empty()) targetBox_.Set(chosen);
        },
        XRCID("IDC_BROWSE_TARGET"));
}

void COrganizeWizard::BuildStatusPage() {
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(status_, "IDD_ORGANIZE_STATUS");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    status_->SetSizer(sizer);
    progress_ = XRCCTRL(*panel, "IDC_PROGRESS", wxGauge);
    statusList_ = XRCCTRL(*panel, "IDC_STATUS_LIST", wxListCtrl);
    // One column without a header text, wide enough for long paths; AddStep writes source and
    // target as separate rows.
    statusList_->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, 1600);
    test_ = XRCCTRL(*panel, "IDC_TEST", wxButton);
    test_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Test takes the same way as the real run and differs by the rehearsal flag alone.
        if (!running_) StartRun(true);
    });
}

// Checks first and stores afterwards, so a refused pattern changes neither the profile nor the
// histories. Returning false makes OnPageChanging keep the options page up.
bool COrganizeWizard::LeaveOptionsPage() {
    const std::string pattern = orv::gui::TextFromToolkit(history_[0]->box->GetValue());
    // Puts the prepared pattern into pattern_ and returns 0, or returns the string id of the
    // message that explains the refusal.
    const unsigned refusal = PrepareOrganizePattern(pattern, orv::gui::TextFromToolkit(history_[1]->box->GetValue()),
                                                    orv::gui::TextFromToolkit(history_[2]->box->GetValue()),
                                                    orv::gui::TextFromToolkit(history_[3]->box->GetValue()), pattern_);
    if (refusal != 0) {
        wxMessageBox(Text(refusal), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        wxMessageBox(Text(48411), GetTitle(), wxOK | wxICON_ERROR, this);
        return false;
    }
    plat::Profile& profile = plat::AppProfile();
    plat::Profile::Batch batch(profile);
    profile.WriteString(kOrganizeSection, "target folder", targetBox_.Get().native());
    profile.WriteInt(kOrganizeSection, "subfolder", subName_->GetValue() ? 1 : 0);
    profile.WriteString(kOrganizeSection, "folder", orv::gui::TextFromToolkit(subFolder_->GetValue()));
    profile.WriteInt(kOrganizeSection, "lower", lower_->GetValue() ? 1 : 0);
    profile.WriteInt(kOrganizeSection, "skip", presentTime_->GetValue() ? 1 : 0);
    profile.WriteInt(kOrganizeSection, "space", underscores_->GetValue() ? 1 : 0);
    long long start = 1;
    // Text that is no number and negative numbers fall back to 1: "abc" and "-5" both store 1,
    // while "0" is kept.
    if (!start_->GetValue().ToLongLong(&start) || start < 0) start = 1;
    profile.WriteInt(kOrganizeSection, "start", start);
    for (auto& h : history_) h->Save();
    return true;
}

// Takes its options from the profile, where LeaveOptionsPage has just stored them, and the pattern
// from pattern_. Items are looked up here before the thread starts, so a slow record query holds
// up the window and not the worker.
void COrganizeWizard::StartRun(bool rehearsal) {
    // Assigning to a std::thread that is still joinable would end the program, so a new run has to
    // wait until RunEnded has joined the old one.
    if (running_ || worker_.joinable()) return;
    const plat::Profile& profile = plat::AppProfile();
    OrganizeOptions o;
    o.pattern = pattern_;
    o.targetFolder = profile.GetString(kOrganizeSection, "target folder");
    o.subfolder = profile.GetInt(kOrganizeSection, "subfolder", 0);
    o.folderName = profile.GetString(kOrganizeSection, "folder");
    o.lower = profile.GetInt(kOrganizeSection, "lower", 0) != 0;
    o.presentTime = profile.GetInt(kOrganizeSection, "skip", 0) != 0;
    o.underscores = profile.GetInt(kOrganizeSection, "space", 0) != 0;
    // Negative values are raised to 0 before the cast; -3 would otherwise become a number close to
    // 2^64.
    o.start = static_cast<uint64_t>(std::max<int64_t>(0, profile.GetInt64(kOrganizeSection, "start", 1)));
    statusList_->DeleteAllItems();
    failures_ = 0;
    refusal_.clear();
    // The range is at least 1, which keeps the gauge valid.
    progress_->SetRange(std::max<int>(1, static_cast<int>(paths_.size())));
    progress_->SetValue(0);
    // Both flags are set before the thread exists, so page changes and Cancel already see a run,
    // and a cancel left from the previous run cannot stop this one.
    running_ = true;
    cancel_ = false;
    test_->Enable(false);
    if (wxWindow* back = FindWindow(wxID_BACKWARD)) back->Enable(false);
    if (wxWindow* next = FindWindow(wxID_FORWARD)) next->Enable(false);

    // Its methods are called on the worker and must not touch controls. They queue the work for
    // the GUI thread instead.
    struct Observer : OrganizeObserver {
        COrganizeWizard* wizard;
        explicit Observer(COrganizeWizard* w) : wizard(w) {}
        void Step(size_t index, const OrganizeStep& step) override {
            // The step is captured by copy, because the lambda runs later, when the caller's
            // object may be gone.
            wizard->CallAfter([w = wizard, index, step] { w->AddStep(index, step); });
        }
        bool Cancelled() const override { return wizard->cancel_; }
        void Refused(const std::string& name, const std::string& why) override {
            wxString text = Text(kOrganizeRefusedText);
            text.Replace("%1", FromBytes(name));
            text.Replace("%2", FromBytes(why));
            // Queued ahead of the RunEnded call, so refusal_ is filled by the time RunEnded shows
            // it.
            wizard->CallAfter([w = wizard, text] { w->refusal_ = text; });
        }
    };
    // The records are asked for here, on this thread (a list answers only here); the worker
    // reads the answers.
    auto records = std::make_shared<std::unordered_map<std::string, std::optional<OrganizeRecord>>>();
    // Asks once for each distinct item. An empty answer is stored too, so a duplicate of a
    // vanished item is not asked for again.
    for (const std::string& item : paths_)
        if (!records->count(item)) (*records)[item] = recordOf_ ? recordOf_(item) : OrganizeRecordOf(item);
    // Options and the pointer to the records are captured by value, since this function returns
    // while the worker is still using them. After this point the map is just read, so it needs no
    // lock.
    worker_ = std::thread([this, o, rehearsal, records] {
        Observer observer(this);
        const OrganizeEnd end = OrganizeFiles(paths_, o, rehearsal, observer, [&records](const std::string& item) {
            const auto it = records->find(item);
            return it == records->end() ? std::nullopt : it->second;
        });
        // Posted as the worker's last act. Queued calls run in order, so the steps reported before
        // it are already in the list when RunEnded looks at failures_.
        CallAfter([this, end, rehearsal] { RunEnded(end, rehearsal); });
    });
}

// Runs on the GUI thread and adds two rows for each step, the source and then the target.
void COrganizeWizard::AddStep(size_t index, const OrganizeStep& step) {
    const auto add = [&](const wxString& text, long data) {
        const long row = statusList_->InsertItem(statusList_->GetItemCount(), text);
        statusList_->SetItemData(row, data);
        // An odd value marks the row yellow. The text is set to black along with it, to stay
        // readable under a dark theme.
        if (data & 1) {
            statusList_->SetItemBackgroundColour(row, wxColour(255, 255, 0));
            statusList_->SetItemTextColour(row, *wxBLACK);
        }
    };
    if (step.ok) {
        // Both rows of a step share their value, so moved files alternate in pairs: index 0 is
        // plain, index 1 yellow, index 2 plain.
        add(FromBytes(step.source), static_cast<long>(index % 2));
        add(FromBytes(step.target), static_cast<long>(index % 2));
    } else {
        // Rehearsed steps count as well, but RunEnded looks at the count after a real run alone,
        // and StartRun clears it.
        ++failures_;
        add(wxString::Format(Text(48344), FromBytes(step.source)), static_cast<long>(index / 2));
        add(wxString::Format(Text(48345), FromBytes(step.target)), static_cast<long>(index / 2));
    }
    // The index counts from 0, so the step at index 2 of three files sets the gauge to 3. The
    // value is capped at the range, which the gauge must not exceed.
    progress_->SetValue(static_cast<int>(std::min<size_t>(index + 1, static_cast<size_t>(progress_->GetRange()))));
    statusList_->EnsureVisible(statusList_->GetItemCount() - 1);
}

void COrganizeWizard::RunEnded(OrganizeEnd end, bool rehearsal) {
    // The worker has nothing left to do after posting this call, so the join returns almost at
    // once. It also makes worker_ free for another StartRun, such as the real run after a test.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    test_->Enable(true);
    if (wxWindow* back = FindWindow(wxID_BACKWARD)) back->Enable(true);
    if (wxWindow* next = FindWindow(wxID_FORWARD)) next->Enable(true);
    // A missing record and a refusal each get a message, and the wizard stays open so that the
    // options can be changed.
    if (end == OrganizeEnd::kNoRecord) wxMessageBox(Text(48366), GetTitle(), wxOK | wxICON_ERROR, this);
    if (end == OrganizeEnd::kRefused) wxMessageBox(refusal_, GetTitle(), wxOK | wxICON_ERROR, this);
    // A run with failed moves stays open on its report; a run that moved everything closes.
    if (closeWhenDone_ || (!rehearsal && end == OrganizeEnd::kComplete && failures_ == 0)) EndModal(wxID_OK);
}

void COrganizeWizard::OnPageChanging(wxWizardEvent& e) {
    if (running_) {
        e.Veto();  // neither Back nor Organize while a run goes on
        return;
    }
    // Going forward from the options page depends on LeaveOptionsPage; going back from the status
    // page needs no check and falls through.
    if (e.GetPage() == options_ && e.GetDirection()) {
        if (!LeaveOptionsPage()) e.Veto();
        return;
    }
    // The forward button of the last page would close the wizard. The event is vetoed so that the
    // window stays up for the progress, and RunEnded decides about closing.
    if (e.GetPage() == status_ && e.GetDirection()) {
        // Organize: the real run; the wizard closes once it has gone through every file.
        e.Veto();
        StartRun(false);
    }
}

// During a run the first Cancel just asks the worker to stop and keeps the window open. With no
// run going on the event passes and the wizard closes.
void COrganizeWizard::OnCancel(wxWizardEvent& e) {
    if (running_) {
        cancel_ = true;  // the run stops after the present file
        e.Veto();
    }
}

}  // namespace

void RunOrganizeWizard(wxWindow* parent, const std::vector<std::string>& paths) {
    // Plain paths use OrganizeRecordOf as their query, so both entry points share one course.
    RunOrganizeWizard(parent, paths, OrganizeRecordQuery(OrganizeRecordOf));
}

void RunOrganizeWizard(wxWindow* parent, const std::vector<std::string>& items, OrganizeRecordQuery recordOf) {
    // Nothing to organize opens no window.
    if (items.empty()) return;
    auto* wizard = new COrganizeWizard(parent, items, std::move(recordOf));
    wizard->Run();
    // Destroy is the wx way to delete a top-level window: deletion waits until pending events are
    // handled. The destructor then joins a worker that is still there.
    wizard->Destroy();
}

}  // namespace orv::batch::gui
