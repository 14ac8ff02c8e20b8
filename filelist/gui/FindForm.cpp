/*
 * Runs the find form: it loads the panel from XML resources, fills it from saved settings and
 * starts searches in a list pane. ReadValues and ShowValues carry the controls' state to and from
 * a FindFormValues. OnSearch turns these values into criteria, stores them in the settings, the
 * recent lists and the host's shared data, and then hands them to the pane's search list. That
 * list reports back through callbacks, and until onEnded arrives searching_ turns the Search
 * button into a Stop button. The last accepted criteria stay in last_ and are passed in when the
 * next ones are built.
 */
#include "filelist/gui/FindForm.h"

#include "filelist/FolderProblems.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/collpane.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>

#include "app/core/ProcessDefaults.h"
#include "common/AppSharedState.h"
#include "common/LocaleDates.h"
#include "common/ResourceText.h"
#include "common/gui/BrowseFolderDlg.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/SearchList.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

// Declared outside the namespace because the generated function is a global one; inside orv the
// name would refer to another function and fail to link.
void InitFindFormXmlResource();  // made by wxrc from resources/Orvix/findform.xrc

namespace orv {

namespace {

constexpr unsigned kStopText = 750, kSearchText = 753, kNoFolderText = 65029, kBadDateText = 493, kBusyText = 40030,
                   kSelectFolderText = 707;

// The criteria controls a running search disables (the Any/Specify radios, the target radios
// and the Search button stay live).
const char* const kCriteriaControls[] = {
    "IDC_FILE_NAME",  "IDC_TEXT",          "IDC_FOLDER",       "IDC_BROWSE",       "IDC_EXCLUDE",    "IDC_MATCH_CASE",
    "IDC_WHOLE_WORD", "IDC_FIND_PREVIOUS", "IDC_RECURSE",      "IDC_DATE_FROM",    "IDC_DATE_TO",    "IDC_SIZE_NUMBER",
    "IDC_SIZE_UNIT",  "IDC_SIZE_LESS",     "IDC_SIZE_MORE",    "IDC_SIZE_EQUAL",   "IDC_READ_ONLY",  "IDC_SYSTEM",
    "IDC_HIDDEN",     "IDC_ARCHIVE",       "IDC_IMAGE_WIDTH",  "IDC_IMAGE_HEIGHT", "IDC_IMAGE_LESS", "IDC_IMAGE_EQUAL",
    "IDC_IMAGE_MORE", "IDC_NAME_LABEL",    "IDC_FOLDER_LABEL", "IDC_TO_LABEL",     "IDC_TEXT_LABEL", "IDC_W_LABEL",
    "IDC_H_LABEL",
};
// The check boxes and the values they hold.
struct CheckBinding {
    const char* name;
    // The member pointer lets ReadValues and ShowValues walk the same table, so a new check box
    // needs one more row and no further code.
    bool FindFormValues::*value;
};
const CheckBinding kChecks[] = {
    {"IDC_EXCLUDE", &FindFormValues::exclude},      {"IDC_MATCH_CASE", &FindFormValues::matchCase},
    {"IDC_WHOLE_WORD", &FindFormValues::wholeWord}, {"IDC_FIND_PREVIOUS", &FindFormValues::findInPrevious},
    {"IDC_RECURSE", &FindFormValues::recurse},      {"IDC_READ_ONLY", &FindFormValues::readOnly},
    {"IDC_SYSTEM", &FindFormValues::system},        {"IDC_HIDDEN", &FindFormValues::hidden},
    {"IDC_ARCHIVE", &FindFormValues::archive},
};
// The radio pairs "Any ..." / "Specify ..." and the test each turns on.
struct SpecifyBinding {
    const char* any;
    const char* specify;
    // True while the "specify" radio is on; "any" stands for false.
    bool FindFormValues::*value;
};
const SpecifyBinding kSpecify[] = {
    {"IDC_ANY_DATES", "IDC_SPECIFY_DATES", &FindFormValues::dateTest},
    {"IDC_ANY_SIZES", "IDC_SPECIFY_SIZES", &FindFormValues::sizeTest},
    {"IDC_ANY_ATTRIBUTES", "IDC_SPECIFY_ATTRIBUTES", &FindFormValues::attributeTest},
    {"IDC_ANY_IMAGE", "IDC_SPECIFY_IMAGE", &FindFormValues::pictureTest},
};

const char* const kSections[] = {"IDC_DATES_SECTION", "IDC_SIZES_SECTION", "IDC_ATTRIBUTES_SECTION",
                                 "IDC_IMAGE_SECTION"};

template <class T>
T* Ctrl(const wxWindow* panel, const char* name) {
    // Gives null when the control is absent or of another type. Callers that use the result
    // without a test rely on the resource having that name with that type.
    return dynamic_cast<T*>(panel->FindWindow(XRCID(name)));
}

std::string Utf8(const wxString& s) { return orv::gui::TextFromToolkit(s); }

uint32_t NumberOf(wxString s) {
    unsigned long v = 0;
    // Trim changes the string, hence the parameter by value. " 12 " gives 12, while an empty field
    // or "12a" gives 0.
    if (!s.Trim().Trim(false).ToULong(&v)) return 0;
    return v > kFindNumberMax ? kFindNumberMax : static_cast<uint32_t>(v);
}

bool IsInside(wxWindow* w, const wxWindow* ancestor) {
    // The window itself counts as inside. A null window, as a focus event has when the focus
    // leaves the application, gives false.
    for (; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

CFindFileDlg::CFindFileDlg(wxWindow* parent, plat::Profile& profile, FindFormHost host)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL),
      profile_(profile),
      host_(std::move(host)),
      names_(kRecentFindSpecSection, kRecentFindKeyFormat, kRecentFindCapacity, profile),
      texts_(kRecentFindContentSection, kRecentFindKeyFormat, kRecentFindCapacity, profile) {
    static bool loaded = false;
    // The handlers and the form's resource are registered once per process, however many forms are
    // made.
    if (!loaded) {
        wxXmlResource::Get()->InitAllHandlers();
        InitFindFormXmlResource();
        loaded = true;
    }
    SetScrollRate(0, 10);
    SetBackgroundColour(*wxWHITE);
    panel_ = wxXmlResource::Get()->LoadPanel(this, "IDD_FIND_FORM");
    // Has to be attached before LoadInitialValues, which puts the first folder into it.
    folderBox_.Attach(Ctrl<wxTextCtrl>(panel_, "IDC_FOLDER"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel_, 1, wxEXPAND);
    SetSizer(sizer);
    searchButton_ = Ctrl<wxButton>(panel_, "IDOK");
    progress_ = Ctrl<wxGauge>(panel_, "IDC_PROGRESS");

    // Bold titles.
    if (auto* intro = Ctrl<wxStaticText>(panel_, "IDC_INTRO")) {
        intro->SetFont(intro->GetFont().Bold());
        // Wrapped after the font is set, since bold text is wider and breaks at other places.
        intro->Wrap(FromDIP(190));
    }
    for (const char* name : kSections)
        if (auto* pane = Ctrl<wxCollapsiblePane>(panel_, name)) {
            // The title in bold, the section's own controls as they were.
            const wxFont normal = pane->GetFont();
            pane->SetFont(normal.Bold());
            // The function captures itself and the font by reference, so it may be called only
            // within this loop pass.
            std::function<void(wxWindow*)> keep = [&](wxWindow* w) {
                w->SetFont(normal);
                for (wxWindow* child : w->GetChildren()) keep(child);
            };
            keep(pane->GetPane());
            pane->Bind(wxEVT_COLLAPSIBLEPANE_CHANGED, [this](wxCollapsiblePaneEvent&) { OnSectionChanged(); });
        }

    names_.ReadList();
    texts_.ReadList();
    const char* home = std::getenv("HOME");
    settings_.Load(profile_, home ? home : "/");
    // The connector word is put in quotes with a space on each side, so a word such as and becomes
    // ' "and" '.
    last_.content.andSeparator = " \"" + LoadResourceText(72) + "\" ";
    last_.content.orSeparator = " \"" + LoadResourceText(60) + "\" ";
    const std::time_t now = std::time(nullptr);
    last_.filter.fromTime = last_.filter.toTime = now;
    // OnSearch writes these same find fields back, so a form made later with the same defaults
    // starts from the last search. The connectors are only read, and an empty one keeps the text
    // from the resources.
    if (host_.defaults) {
        last_.filter.pattern = host_.defaults->findFileName;
        // A negative size becomes 0 before the cast, which would otherwise turn it into a huge
        // unsigned number.
        last_.filter.sizeValue = static_cast<uint64_t>(std::max<int64_t>(0, host_.defaults->findSize));
        last_.filter.flags = host_.defaults->findFlags;
        last_.filter.fromTime = host_.defaults->findDateFrom;
        last_.filter.toTime = host_.defaults->findDateTo;
        if (!host_.defaults->andConnector.empty()) last_.content.andSeparator = host_.defaults->andConnector;
        if (!host_.defaults->orConnector.empty()) last_.content.orSeparator = host_.defaults->orConnector;
    }
    // Needs the recent lists, settings_ and last_ filled, so it comes after all of them.
    LoadInitialValues();

    searchButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSearch(); });
    for (const char* name : {"IDC_FILE_NAME", "IDC_TEXT", "IDC_FOLDER"}) {
        if (wxWindow* w = panel_->FindWindow(XRCID(name)))
            w->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnSearch(); });
    }
    // A recent entry chosen starts a search at once.
    for (const char* name : {"IDC_FILE_NAME", "IDC_TEXT"})
        if (wxWindow* w = panel_->FindWindow(XRCID(name)))
            w->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { CallAfter([this] { OnSearch(); }); });
    Ctrl<wxButton>(panel_, "IDC_BROWSE")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(); });
    // Typing in a field of a section switches that section from Any to Specify, so the typed value
    // takes part in the search.
    auto choose = [this](const char* edit, const char* specify) {
        if (wxWindow* w = panel_->FindWindow(XRCID(edit)))
            w->Bind(wxEVT_TEXT, [this, specify](wxCommandEvent& e) {
                // Passes the event on, so the control's own handling still runs.
                e.Skip();
                if (auto* r = Ctrl<wxRadioButton>(panel_, specify)) r->SetValue(true);
            });
    };
    choose("IDC_SIZE_NUMBER", "IDC_SPECIFY_SIZES");
    choose("IDC_IMAGE_WIDTH", "IDC_SPECIFY_IMAGE");
    choose("IDC_IMAGE_HEIGHT", "IDC_SPECIFY_IMAGE");
    choose("IDC_DATE_FROM", "IDC_SPECIFY_DATES");
    choose("IDC_DATE_TO", "IDC_SPECIFY_DATES");
    for (const char* box : {"IDC_READ_ONLY", "IDC_SYSTEM", "IDC_HIDDEN", "IDC_ARCHIVE"})
        Ctrl<wxCheckBox>(panel_, box)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            // Clearing a box switches to Specify as well, since a cleared attribute is a criterion
            // too.
            Ctrl<wxRadioButton>(panel_, "IDC_SPECIFY_ATTRIBUTES")->SetValue(true);
        });
    for (const char* radio : {"IDC_LIST1", "IDC_LIST2"})
        Ctrl<wxRadioButton>(panel_, radio)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            // The choice of list is saved at once, without waiting for a search. Both radios share
            // this handler, so it reads the state instead of relying on which one sent the event.
            settings_.target = Ctrl<wxRadioButton>(panel_, "IDC_LIST2")->GetValue() ? 1 : 0;
            profile_.WriteInt("Search", "File List", settings_.target);
        });

    // Keys typed in the form are the form's: the frame's accelerators stand aside while a control
    // of the form has the focus.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& e) {
        e.Skip();
        wxWindow* top = wxGetTopLevelParent(this);
        // Focus can still move while the windows are being torn down, and the host's callback must
        // not be called then.
        if (IsBeingDeleted() || (top && top->IsBeingDeleted())) return;
        if (host_.keysInForm) host_.keysInForm(true);
    });
    // Focus loss events do not travel up to the parent as the child focus event does, so every
    // control gets its own handler.
    std::function<void(wxWindow*)> watchFocus = [&](wxWindow* w) {
        w->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            // Not while the window goes: the frame around it may be half destroyed.
            wxWindow* top = wxGetTopLevelParent(this);
            if (IsBeingDeleted() || (top && top->IsBeingDeleted())) return;
            // Moving from one field of the form to another keeps the keys with the form; they are
            // given back only when the focus goes outside it or to no window of the application.
            if (host_.keysInForm && !IsInside(e.GetWindow(), this)) host_.keysInForm(false);
        });
        for (wxWindow* child : w->GetChildren()) watchFocus(child);
    };
    // Reaches only controls that exist at this moment, so controls added to the panel later would
    // not be watched.
    watchFocus(panel_);
}

// The callbacks given to the list and the pane can outlive the form. They test this flag before
// they touch it.
CFindFileDlg::~CFindFileDlg() { *alive_ = false; }

void CFindFileDlg::LoadInitialValues() {
    FindFormValues v;
    FillCombo("IDC_FILE_NAME", names_);
    FillCombo("IDC_TEXT", texts_);
    auto* nameBox = Ctrl<wxComboBox>(panel_, "IDC_FILE_NAME");
    // With no recent names the list gets "*.*", so the name box starts with a pattern that can be
    // searched.
    if (nameBox->GetCount() == 0) {
        names_.Add("*.*");
        FillCombo("IDC_FILE_NAME", names_);
    }
    v.name = nameBox->GetCount() ? Utf8(nameBox->GetString(0)) : std::string("*.*");
    auto* textBox = Ctrl<wxComboBox>(panel_, "IDC_TEXT");
    v.text = textBox->GetCount() ? Utf8(textBox->GetString(0)) : std::string();
    v.recurse = settings_.recurse;
    v.target = settings_.target;
    if (host_.shared) {
        v.matchCase = host_.shared->searchCase != 0;
        v.wholeWord = host_.shared->searchWholeWord != 0;
    }
    // The boxes follow the bits of the attribute mask, one bit for each.
    const uint32_t mask = last_.filter.attributeMask;
    v.readOnly = mask & kFoundReadOnly, v.hidden = mask & kFoundHidden, v.system = mask & kFoundSystem;
    v.archive = mask & kFoundArchive;
    const DateLocale& locale = DateLocale::User();
    v.fromText = FormatShortDate(last_.filter.fromTime, locale);
    v.toText = FormatShortDate(last_.filter.toTime, locale);
    // When the stored time gives no date text, today's date is shown in its place.
    if (v.fromText.empty()) v.fromText = FormatShortDate(std::time(nullptr), locale);
    if (v.toText.empty()) v.toText = FormatShortDate(std::time(nullptr), locale);
    // Whole thousands are shown and the rest is dropped: 2999 gives 2. The limit is applied before
    // the cast, so the value fits 32 bits.
    v.sizeNumber = static_cast<uint32_t>(std::min<uint64_t>(last_.filter.sizeValue / 1000, kFindNumberMax));
    // Two bits can hold 0 to 3, but there are only three radios, so 3 falls back to 0, the "less"
    // choice.
    v.sizeCompare = static_cast<int>((last_.filter.flags >> kSearchSizeKindShift) & 3);
    if (v.sizeCompare > 2) v.sizeCompare = 0;
    v.sizeUnit = settings_.sizeUnit;
    // Of the four Any/Specify tests only this one is restored from the settings; the other three
    // keep the initial values of FindFormValues.
    v.pictureTest = settings_.picture.enabled;
    v.pictureCompare = settings_.picture.kind;
    v.pictureWidth = settings_.picture.width;
    v.pictureHeight = settings_.picture.height;
    v.folder = host_.treeFolder ? host_.treeFolder() : std::string();
    ShowValues(v);
    // The unit names from the string table.
    if (auto* unit = Ctrl<wxChoice>(panel_, "IDC_SIZE_UNIT"))
        for (unsigned i = 0; i < 3; ++i) unit->SetString(i, orv::gui::ToolkitText(LoadResourceText(65491 + i)));
}

void CFindFileDlg::FillCombo(const char* name, const CRecentList& list) {
    auto* box = Ctrl<wxComboBox>(panel_, name);
    box->Clear();
    for (const std::string& entry : list.Entries()) {
        // The first empty entry ends the list, so entries behind it would not show. OnSearch
        // therefore adds no empty text or name.
        if (entry.empty()) break;
        box->Append(orv::gui::ShownText(entry));
    }
    // Selecting from code sends no combo box event, so filling the box does not start a search.
    if (box->GetCount()) box->SetSelection(0);
}

void CFindFileDlg::SetSearchFolder(bool useSaved) {
    std::string folder = host_.treeFolder ? host_.treeFolder() : std::string();
    // The saved folder wins when asked for, then the tree's folder; the line below falls back to
    // the saved one when the tree has none. With useSaved false and no tree folder, the saved
    // folder is still used.
    if (useSaved && !settings_.findFolder.empty()) folder = settings_.findFolder;
    if (folder.empty()) folder = settings_.findFolder;
    folderBox_.Set(folder);
}

FindFormValues CFindFileDlg::ReadValues() const {
    FindFormValues v;
    auto checked = [this](const char* n) { return Ctrl<wxCheckBox>(panel_, n)->GetValue(); };
    auto radio = [this](const char* n) { return Ctrl<wxRadioButton>(panel_, n)->GetValue(); };
    v.name = Utf8(Ctrl<wxComboBox>(panel_, "IDC_FILE_NAME")->GetValue());
    for (const CheckBinding& b : kChecks) v.*b.value = checked(b.name);
    // Only the "specify" radio is read, since its "any" partner is always the opposite.
    for (const SpecifyBinding& b : kSpecify) v.*b.value = radio(b.specify);
    v.text = Utf8(Ctrl<wxComboBox>(panel_, "IDC_TEXT")->GetValue());
    v.folder = folderBox_.Get().native();
    v.target = radio("IDC_LIST2") ? 1 : 0;
    v.fromText = Utf8(Ctrl<wxTextCtrl>(panel_, "IDC_DATE_FROM")->GetValue());
    v.toText = Utf8(Ctrl<wxTextCtrl>(panel_, "IDC_DATE_TO")->GetValue());
    v.sizeNumber = NumberOf(Ctrl<wxTextCtrl>(panel_, "IDC_SIZE_NUMBER")->GetValue());
    // With nothing selected GetSelection returns -1, which becomes the first unit.
    v.sizeUnit = std::max(0, Ctrl<wxChoice>(panel_, "IDC_SIZE_UNIT")->GetSelection());
    // The codes are 0 for less, 1 for more and 2 for equal. ShowValues maps them back, so both
    // have to change together, as with pictureCompare.
    v.sizeCompare = radio("IDC_SIZE_MORE") ? 1 : radio("IDC_SIZE_EQUAL") ? 2 : 0;
    v.pictureWidth = NumberOf(Ctrl<wxTextCtrl>(panel_, "IDC_IMAGE_WIDTH")->GetValue());
    v.pictureHeight = NumberOf(Ctrl<wxTextCtrl>(panel_, "IDC_IMAGE_HEIGHT")->GetValue());
    v.pictureCompare = radio("IDC_IMAGE_MORE") ? 1 : radio("IDC_IMAGE_EQUAL") ? 2 : 0;
    return v;
}

void CFindFileDlg::ShowValues(const FindFormValues& v) {
    auto check = [this](const char* n, bool on) { Ctrl<wxCheckBox>(panel_, n)->SetValue(on); };
    // Only ever turns a radio on; the toolkit turns off the others of its group.
    auto radio = [this](const char* n) { Ctrl<wxRadioButton>(panel_, n)->SetValue(true); };
    auto edit = [this](const char* n, const std::string& t) {
        // ChangeValue sends no text event. SetValue would, and the handlers bound in the
        // constructor would then switch the sections to Specify.
        Ctrl<wxTextCtrl>(panel_, n)->ChangeValue(orv::gui::ToolkitText(t));
    };
    for (const CheckBinding& b : kChecks) check(b.name, v.*b.value);
    for (const SpecifyBinding& b : kSpecify) radio(v.*b.value ? b.specify : b.any);
    Ctrl<wxComboBox>(panel_, "IDC_FILE_NAME")->SetValue(orv::gui::ToolkitText(v.name));
    Ctrl<wxComboBox>(panel_, "IDC_TEXT")->SetValue(orv::gui::ToolkitText(v.text));
    folderBox_.Set(v.folder);
    radio(v.target == 1 ? "IDC_LIST2" : "IDC_LIST1");
    edit("IDC_DATE_FROM", v.fromText);
    edit("IDC_DATE_TO", v.toText);
    edit("IDC_SIZE_NUMBER", std::to_string(v.sizeNumber));
    // A saved unit outside 0 to 2 would be an invalid index for the three entries.
    Ctrl<wxChoice>(panel_, "IDC_SIZE_UNIT")->SetSelection(std::clamp(v.sizeUnit, 0, 2));
    radio(v.sizeCompare == 1 ? "IDC_SIZE_MORE" : v.sizeCompare == 2 ? "IDC_SIZE_EQUAL" : "IDC_SIZE_LESS");
    edit("IDC_IMAGE_WIDTH", std::to_string(v.pictureWidth));
    edit("IDC_IMAGE_HEIGHT", std::to_string(v.pictureHeight));
    radio(v.pictureCompare == 1 ? "IDC_IMAGE_MORE" : v.pictureCompare == 2 ? "IDC_IMAGE_EQUAL" : "IDC_IMAGE_LESS");
}

void CFindFileDlg::Message(unsigned textId) { ShowText(LoadResourceText(textId)); }

void CFindFileDlg::ShowText(const std::string& text) {
    if (host_.showMessage)
        host_.showMessage(text);
    else
        wxMessageBox(orv::gui::ShownText(text), wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION, this);
}

void CFindFileDlg::RequestStop() {
    // This only asks the list to stop. The controls come back when onEnded reports the end, so
    // searching_ stays true until then.
    if (searching_ && runningPane_) runningPane_->SearchList().RequestStop();
}

void CFindFileDlg::SaveSettings(const FindFormValues& v) {
    settings_.findFolder = v.folder;
    settings_.recurse = v.recurse;
    settings_.target = v.target;
    settings_.picture = {v.pictureTest, v.pictureCompare, v.pictureWidth, v.pictureHeight};
    // The unit is kept only from a search that tested the size; otherwise the saved one stays.
    if (v.sizeTest) settings_.sizeUnit = v.sizeUnit;
    settings_.Save(profile_);
}

void CFindFileDlg::OnSearch() {
    // The button has two roles: during a search it is the Stop button, and a click must not begin
    // a second search.
    if (searching_) {
        RequestStop();
        return;
    }
    const FindFormValues v = ReadValues();
    FindCriteria criteria;
    // Both errors return before anything is stored, so a refused form leaves the recent lists, the
    // settings and last_ unchanged.
    switch (BuildFindCriteria(v, last_, criteria, DateLocale::User())) {
    case FindFormError::kNoFolder: Message(kNoFolderText); return;
    case FindFormError::kInvalidDate: Message(kBadDateText); return;
    case FindFormError::kNone: break;
    }
    // A folder that is not there or cannot be read is said so, not searched as an empty one.
    if (!v.findInPrevious)
        if (const std::string problem = FolderReadProblem(criteria.folder.string()); !problem.empty()) {
            ShowText(problem);
            return;
        }
    if (!v.text.empty()) {
        texts_.Add(criteria.content.text);
        texts_.WriteList();
        // Filling clears the box, so a recent entry chosen there starts the search through
        // CallAfter, once the box has finished its own event.
        FillCombo("IDC_TEXT", texts_);
    }
    if (!v.name.empty()) {
        names_.Add(v.name);
        names_.WriteList();
        FillCombo("IDC_FILE_NAME", names_);
    }
    SaveSettings(v);
    // Shows the folder as the criteria hold it, which may differ from what was typed.
    folderBox_.Set(criteria.folderText);
    last_ = criteria;
    if (host_.shared) {
        host_.shared->searchText = criteria.content.text;
        // A search by name alone leaves the shared case and whole word options as they were,
        // though the shared search text is still replaced.
        if (!v.text.empty()) {
            host_.shared->searchCase = v.matchCase ? 1 : 0;
            host_.shared->searchWholeWord = v.wholeWord ? 1 : 0;
            host_.shared->searchSpreadsheet = 0;
        }
    }
    if (host_.defaults) {
        host_.defaults->findFileName = criteria.filter.pattern;
        host_.defaults->findFolder = criteria.folderText;
        host_.defaults->findSize = static_cast<int64_t>(criteria.filter.sizeValue);
        host_.defaults->findFlags = static_cast<uint16_t>(criteria.filter.flags);
        host_.defaults->findDateFrom = criteria.filter.fromTime;
        host_.defaults->findDateTo = criteria.filter.toTime;
    }

    CListPane* pane = host_.listPane ? host_.listPane(v.target) : nullptr;
    // Without a pane no search starts, but the values entered have been saved by now.
    if (!pane) return;
    runningPane_ = pane;
    // Set before StartSearch, so that an end reported early is not overwritten by the searching
    // state.
    EnableSearchControls(true);
    CSearchList& list = pane->SearchList();
    // The list and the pane keep these callbacks, so they hold the flag weakly and check both that
    // it still exists and that it is true.
    std::weak_ptr<bool> alive = alive_;
    list.onProgress = [this, alive](uint64_t examined) {
        if (alive.expired() || !*alive.lock()) return;
        // The number of files to come is not known, so the gauge shows activity and wraps around:
        // 250 files examined give 50.
        progress_->SetValue(static_cast<int>(examined % 100));
    };
    list.onEnded = [this, alive](SearchOutcome) {
        if (alive.expired() || !*alive.lock()) return;
        runningPane_ = nullptr;
        EnableSearchControls(false);
    };
    // Tests searching_ itself, because OnSearch would take a repeat during a search as a request
    // to stop it.
    pane->onRepeatSearch = [this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        if (searching_)
            Message(kBusyText);
        else
            OnSearch();
    };
    // The pane is switched to the results before the search starts, so it is ready when the first
    // ones come in.
    pane->ShowSearchResults(criteria.folderText);
    list.StartSearch(criteria, v.recurse, v.findInPrevious);
}

void CFindFileDlg::EnableSearchControls(bool searching) {
    searching_ = searching;
    // Names not found on the panel are passed over, and the controls left out of the table keep
    // working during a search.
    for (const char* name : kCriteriaControls)
        if (wxWindow* w = panel_->FindWindow(XRCID(name))) w->Enable(!searching);
    for (const char* name : kSections)
        if (wxWindow* w = panel_->FindWindow(XRCID(name))) w->Enable(!searching);
    searchButton_->SetLabel(orv::gui::ToolkitText(LoadResourceText(searching ? kStopText : kSearchText)));
    progress_->SetValue(0);
    progress_->Show(searching);
    // Showing or hiding the gauge changes the space needed, so the panel is laid out before
    // FitInside works out the scroll range.
    panel_->Layout();
    FitInside();
}

void CFindFileDlg::OnBrowseFolder() {
    const std::string start = folderBox_.Get().native();
    std::string chosen;
    if (host_.chooseFolder) {
        chosen = host_.chooseFolder(start);
    } else {
        CFolderBrowser browser;
        browser.caption = LoadResourceText(kSelectFolderText);
        browser.startFolder = start;
        if (browser.Browse(this)) chosen = browser.path;
    }
    // An empty path means that no folder was chosen, and the box keeps its text. It also makes the
    // call of back() below valid.
    if (chosen.empty()) return;
    // Gives the folder exactly one added slash where it has none: "/home/a" becomes "/home/a/",
    // while "/" stays as it is.
    if (chosen.back() != '/') chosen += '/';
    folderBox_.Set(chosen);
}

void CFindFileDlg::OnSectionChanged() {
    // Opening or closing a section changes the panel's height, so the layout goes from the inside
    // out: the panel, the sizer around it, then the scroll range.
    panel_->Layout();
    GetSizer()->Layout();
    FitInside();
    Refresh();
}

}  // namespace orv
