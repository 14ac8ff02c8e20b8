// The opening-filter dialogs, driven as a user would while they run modally: every dialog of
// the resources loads, Add and Change write what the fields say, a refused OK keeps the dialog
// open, and a rename is posted once for the list panes.
#include "imaging/gui/OpeningFilterDialogs.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "imaging/formats/OpeningFilterEditing.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

using test::ScratchDir;

// The innermost modal dialog on show, or null.
wxDialog* ModalDialog() {
    // Top-level windows are listed in the order they were created, so the last modal one found is
    // the most deeply nested.
    wxDialog* last = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) last = d;
    return last;
}

// Runs the steps one after another on timers, each on the innermost modal dialog of its time.
// Every step runs from a one-shot timer of its own: a step that opens a nested dialog blocks in
// its timer's callback, and the toolkit does not re-enter a callback that is running, so the
// next steps must come from other timers.
class Steps : public wxTimer {
public:
    // The repeating timer looks every 50 ms for a modal dialog. Build the object before the Show
    // call, which blocks until its dialog closes; the steps then run from that dialog's event
    // loop.
    explicit Steps(std::vector<std::function<void(wxDialog&)>> steps) : steps_(std::move(steps)) { Start(50); }
    // A dialog that closes too early leaves steps unrun, which fails the test here.
    ~Steps() override { EXPECT_EQ(next_, steps_.size()) << "steps left over"; }
    void Notify() override {
        wxDialog* d = ModalDialog();
        // running_ is the one-based number of the last step scheduled. After step 0 is scheduled,
        // running_ is 1 and next_ still 0, so further ticks wait. Once the step starts, next_
        // becomes 1, and step 1 may be scheduled even while step 0 is blocked in a nested dialog.
        if (!d || next_ >= steps_.size() || running_ == next_ + 1) return;
        running_ = next_ + 1;
        // next_ goes up before the step's body runs; raised afterwards, it would hold back the
        // steps meant for a dialog which that body opens.
        auto* once = new OneShot([this, d] { steps_[next_++](*d); });
        // The shots are kept until the whole object goes, because an earlier one may still be
        // inside its callback. Growing the vector moves the pointers, not the timers.
        shots_.emplace_back(once);
        once->StartOnce(1);
    }

private:
    struct OneShot : wxTimer {
        explicit OneShot(std::function<void()> run) : run_(std::move(run)) {}
        void Notify() override { run_(); }
        std::function<void()> run_;
    };
    std::vector<std::function<void(wxDialog&)>> steps_;
    std::vector<std::unique_ptr<wxTimer>> shots_;
    size_t next_ = 0;
    size_t running_ = 0;
};

// Handles a button press synchronously, without a real click: if the handler opens a modal dialog,
// this returns after that dialog has closed. The dialog must have a control with this id.
void Press(wxDialog& d, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(d.FindWindow(id));
    d.FindWindow(id)->GetEventHandler()->ProcessEvent(e);
}

// Finds a control by its resource name; the result is null if the name is absent or the control is
// of another type, and the tests use it unchecked.
template <typename T>
T* Control(wxDialog& d, const char* name) {
    return dynamic_cast<T*>(d.FindWindow(wxXmlResource::GetXRCID(name)));
}

// Setting a selection from code sends no event, so the event a user's click would cause is sent by
// hand; without it the dialog would not react.
void Select(wxListBox* list, int index) {
    list->SetSelection(index);
    wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
    e.SetEventObject(list);
    e.SetInt(index);
    list->GetEventHandler()->ProcessEvent(e);
}

// The order of the members matters: the database takes the paths of the two folders, and the
// context is built from the database and the profile, so each must be declared after what it uses.
struct Fixture {
    ScratchDir user, program;
    OpeningFilterDatabase db{{user.Path(), program.Path()}};
    plat::Profile profile;
    OpeningFilterDialogContext context{db, profile, {}};
    std::vector<FilterViewerItem> viewers = FilterViewerList();
    Fixture() { db.LoadOpeningFilters(); }
};

TEST(OpeningFilterDialogs, EveryDialogOfTheResourcesLoads) {
    InitOpeningFilterResources();
    std::ifstream in(ORV_OPENING_FILTERS_XRC);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xrc = text.str();
    const std::string marker = "class=\"wxDialog\" name=\"";
    int count = 0;
    // The names come from the resource text itself, so a dialog added there is loaded here without
    // naming it.
    for (size_t at = xrc.find(marker); at != std::string::npos; at = xrc.find(marker, at + 1), ++count) {
        const size_t start = at + marker.size();
        const std::string name = xrc.substr(start, xrc.find('"', start) - start);
        wxDialog d;
        EXPECT_TRUE(wxXmlResource::Get()->LoadDialog(&d, nullptr, name)) << name;
    }
    // Guards the search as well: if the marker no longer matched the text, the loop would check
    // nothing and pass.
    EXPECT_EQ(count, 5);
}

TEST(OpeningFilterDialogs, AddWritesTheRecordAndEmptyFieldsKeepItOpen) {
    Fixture f;
    // The row of code 203 in the viewer list, which the dialog shows in the same order; the record
    // written below must get that code back from the row.
    const int jpeg = FindFilterViewer(f.viewers, 203);
    bool stayedOpen = false;
    Steps steps({
        [](wxDialog& d) { Press(d, wxID_OK); },  // both fields empty
        [&](wxDialog& d) {
            // Reached with the same dialog still on show: had the first OK closed it, the Show
            // call would have returned and this step would be left over.
            stayedOpen = true;
            EXPECT_EQ(Control<wxListBox>(d, "IDC_VIEWER_LIST")->GetCount(), 65u);
            Control<wxTextCtrl>(d, "IDC_FILTER_NAME")->SetValue("Camera");
            Control<wxTextCtrl>(d, "IDC_FILTER_SPEC")->SetValue("*.xyz;*.abc");
            Select(Control<wxListBox>(d, "IDC_VIEWER_LIST"), jpeg);
            Press(d, wxID_OK);
        },
    });
    EXPECT_EQ(ShowAddOpeningFilterDialog(nullptr, f.context, kImageGroup), 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(f.db.Group(kImageGroup).back(), (OpeningFilterRecord{"Camera", "*.xyz;*.abc", 203}));
    // The new pattern must also take effect at once in the merged table, not just in the group's
    // records.
    EXPECT_EQ(FileTypeOf("photo.xyz", *f.db.MergedTable()), 203);
}

TEST(OpeningFilterDialogs, TheDefaultBoxDisablesTheViewers) {
    Fixture f;
    Steps steps({[&](wxDialog& d) {
        auto* box = Control<wxCheckBox>(d, "IDC_USE_DEFAULT");
        auto* list = Control<wxListBox>(d, "IDC_VIEWER_LIST");
        // A viewer is selected first, so that finding none selected later proves the box cleared
        // it.
        Select(list, 5);
        box->SetValue(true);
        // SetValue sends no event either; the 1 is what the handler would read as the checked
        // state.
        wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
        e.SetEventObject(box);
        e.SetInt(1);
        box->GetEventHandler()->ProcessEvent(e);
        EXPECT_FALSE(list->IsEnabled());
        EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
        Press(d, wxID_CANCEL);
    }});
    EXPECT_EQ(ShowAddOpeningFilterDialog(nullptr, f.context, kImageGroup), 0);
}

TEST(OpeningFilterDialogs, ChangeShowsTheRecordsViewerAndKeepsAnUnlistedCode) {
    Fixture f;
    ASSERT_TRUE(f.db.AddRecord(kImageGroup, {"Mac picture", "*.pict", 206}));
    const int pict = int(f.db.Group(kImageGroup).size()) - 1;
    const int jpegRecord = 3;  // the built-in JPEG entry
    // Checks the assumed position of the built-in entry, so that a change in the defaults fails
    // here and not inside the dialog.
    ASSERT_EQ(f.db.Group(kImageGroup)[jpegRecord].code, 203);
    Steps steps({[&](wxDialog& d) {
        auto* records = Control<wxListBox>(d, "IDC_FILE_TYPES");
        auto* viewers = Control<wxListBox>(d, "IDC_VIEWER_LIST");
        Select(records, jpegRecord);
        EXPECT_EQ(viewers->GetSelection(), FindFilterViewer(f.viewers, 203));
        // Code 206 has no row in the viewer list, so the JPEG row selected just before must be
        // cleared. OK with no viewer selected must then keep 206 while the name changes.
        Select(records, pict);
        EXPECT_EQ(viewers->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(Control<wxTextCtrl>(d, "IDC_FILTER_SPEC")->GetValue(), "*.pict");
        Control<wxTextCtrl>(d, "IDC_FILTER_NAME")->SetValue("Macintosh picture");
        Press(d, wxID_OK);
    }});
    EXPECT_EQ(ShowChangeOpeningFilterDialog(nullptr, f.context, kImageGroup), 1);
    EXPECT_EQ(f.db.Group(kImageGroup)[size_t(pict)], (OpeningFilterRecord{"Macintosh picture", "*.pict", 206}));
}

TEST(OpeningFilterDialogs, RemoveDropsTheHighlightedRecords) {
    Fixture f;
    const OpeningFilterGroup before = f.db.Group(kDrawingGroup);
    Steps steps({[](wxDialog& d) {
        auto* list = Control<wxListBox>(d, "IDC_FILE_TYPES");
        list->SetSelection(0);
        // The list takes multiple selections, so this adds to the first one, and both records are
        // expected to go.
        list->SetSelection(1);
        Press(d, wxID_OK);
    }});
    EXPECT_EQ(ShowRemoveFileTypesDialog(nullptr, f.context, kDrawingGroup), 1);
    EXPECT_EQ(f.db.Group(kDrawingGroup), OpeningFilterGroup(before.begin() + 2, before.end()));
}

TEST(OpeningFilterDialogs, RenamePostsOneMessageAndTheCategoryListFollows) {
    Fixture f;
    std::vector<int> renamed;
    auto onRenamed = [&](wxCommandEvent& e) {
        renamed.push_back(e.GetInt());
        // Skipping lets other handlers of the event see it too.
        e.Skip();
    };
    wxTheApp->Bind(EVT_FILTER_GROUP_RENAMED, onRenamed);
    test::RecordingNotifierScope notes;
    wxString listed;
    Steps steps({
        [](wxDialog& d) { Press(d, wxXmlResource::GetXRCID("IDC_RENAME")); },  // nothing selected
        [](wxDialog& d) {
            Select(Control<wxListBox>(d, "IDC_CATEGORIES"), kImageGroup);
            // Opens the naming dialog and blocks in this step until it closes; the next two steps
            // run inside that dialog, the last one back in the category list.
            Press(d, wxXmlResource::GetXRCID("IDC_RENAME"));
        },
        [](wxDialog& d) {
            Press(d, wxID_OK);  // an empty name: nothing happens
        },
        [](wxDialog& d) {
            Control<wxTextCtrl>(d, "IDC_NEW_NAME")->SetValue("Photos");
            Press(d, wxID_OK);
        },
        [&](wxDialog& d) {
            listed = Control<wxListBox>(d, "IDC_CATEGORIES")->GetString(kImageGroup);
            Press(d, wxID_OK);
        },
    });
    EXPECT_EQ(ShowOpeningFiltersDialog(nullptr, f.context), 1);
    // The rename is posted, not sent, so it must be delivered while the handler is still bound.
    wxTheApp->ProcessPendingEvents();
    // Unbound before the first ASSERT, which may leave the test early: the handler refers to local
    // variables and must not outlive them.
    wxTheApp->Unbind(EVT_FILTER_GROUP_RENAMED, onRenamed);
    ASSERT_EQ(notes.shown.size(), 1u);
    EXPECT_EQ(notes.shown[0], "Please select a Opening button first.");
    EXPECT_EQ(listed, "Photos");
    EXPECT_EQ(f.profile.GetString("Default", "button name 3"), "Photos");
    EXPECT_EQ(renamed, std::vector<int>{kImageGroup});
}

}  // namespace
}  // namespace orv
