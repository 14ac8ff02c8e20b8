/*
 * Runs the modal dialogs that edit one group's opening filters, and the category list that opens
 * them. Each constructor loads its layout from the XRC resources and then looks up and fills its
 * controls. OK goes to the dialog's OnOk, which in the editing dialogs calls an editing function
 * and acts on its status: close, beep, warn or stay open. Buttons of the category list pass
 * through RunOpeningFilterButton, which checks the group before a dialog is built. The dialogs
 * keep a reference to the caller's context, so it must outlive them.
 */
#include "imaging/gui/OpeningFilterDialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <mutex>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "imaging/formats/OpeningFilterEditing.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitOpeningFiltersXmlResource();  // made by wxrc from resources/Orvix/openingfilters.xrc

namespace orv {

wxDEFINE_EVENT(EVT_FILTER_GROUP_RENAMED, wxCommandEvent);

namespace {

wxString FromUtf8(const std::string& s) { return orv::gui::ToolkitText(s); }
std::string Utf8(const wxString& s) { return orv::gui::TextFromToolkit(s); }

// Callers pass -1 for no selection, so the lower bound matters as much as the upper.
bool ValidGroup(int group) { return group >= 0 && group < kFilterGroupCount; }

// The names of a group's records, in record order.
void FillRecordNames(wxListBox* list, const OpeningFilterDatabase& db, int group) {
    wxArrayString names;
    for (const OpeningFilterRecord& r : db.Group(group)) names.Add(FromUtf8(r.name));
    // Set replaces the old rows. Row i stays record i, which the dialogs depend on when they hand
    // a selected row back as a record index.
    list->Set(names);
}

// A dialog loaded from the resources, with its Help button wired to the context.
class FilterDialogBase : public wxDialog {
protected:
    FilterDialogBase(wxWindow* owner, OpeningFilterDialogContext& context, const char* name, int helpTopic)
        : context_(context) {
        // The resources must be registered before LoadDialog can find the layout by name.
        InitOpeningFilterResources();
        // Loads into this already constructed wxDialog; the child controls exist only after this
        // call, so derived constructors may look them up in their bodies.
        wxXmlResource::Get()->LoadDialog(this, owner, name);
        if (wxWindow* help = FindWindow(wxID_HELP)) {
            // Calling an empty std::function throws, so the button works only when a help callback
            // was supplied.
            help->Enable(static_cast<bool>(context_.showHelp));
            Bind(
                wxEVT_BUTTON, [this, helpTopic](wxCommandEvent&) { context_.showHelp(helpTopic); }, wxID_HELP);
        }
        // The handler does not skip the event, so wxDialog's own OK handling does not run and OnOk
        // alone decides whether the dialog closes. Cancel keeps the toolkit's behaviour.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    }
    virtual void OnOk() = 0;
    // Closes with OK after a change (telling the user when it could not be saved); otherwise
    // beeps, shows the reason or moves the focus, and stays open.
    void Finish(FilterEditStatus s, wxWindow* nameField, wxWindow* patternField) {
        const std::string message = FilterEditMessage(s);
        switch (s) {
        case FilterEditStatus::Done: EndModal(wxID_OK); return;
        case FilterEditStatus::NotSaved:
            GetNotifier().Show(NoticeKind::Warning, message);
            EndModal(wxID_OK);
            return;
        case FilterEditStatus::EmptyName:
            wxBell();
            // A dialog without such a field passes null, as the removal dialog does, and then only
            // the beep remains.
            if (nameField) nameField->SetFocus();
            return;
        case FilterEditStatus::EmptyPatterns:
            wxBell();
            if (patternField) patternField->SetFocus();
            return;
        case FilterEditStatus::NoRecord: wxBell(); return;
        case FilterEditStatus::GroupFull:
        // Without EndModal the dialog keeps what was typed, so the user can correct it or cancel.
        case FilterEditStatus::TooManyPatterns: GetNotifier().Show(NoticeKind::Warning, message); return;
        }
    }

    OpeningFilterDialogContext& context_;
};

// The fields Add and Change share: name, patterns, the default box and the viewer list.
class FilterFieldsDialog : public FilterDialogBase {
protected:
    FilterFieldsDialog(wxWindow* owner, OpeningFilterDialogContext& context, const char* name, int helpTopic)
        : FilterDialogBase(owner, context, name, helpTopic), viewers_(FilterViewerList()) {
        name_ = XRCCTRL(*this, "IDC_FILTER_NAME", wxTextCtrl);
        patterns_ = XRCCTRL(*this, "IDC_FILTER_SPEC", wxTextCtrl);
        useDefault_ = XRCCTRL(*this, "IDC_USE_DEFAULT", wxCheckBox);
        viewerLabel_ = XRCCTRL(*this, "IDC_VIEWER_LABEL", wxStaticText);
        viewerList_ = XRCCTRL(*this, "IDC_VIEWER_LIST", wxListBox);
        name_->SetMaxLength(kFilterNameBytes - 1);
        patterns_->SetMaxLength(kFilterPatternBytes - 1);
        wxArrayString items;
        for (const FilterViewerItem& v : viewers_) items.Add(FromUtf8(v.name));
        viewerList_->Set(items);
    }
    // Writes a form into the controls. ChangeValue, SetValue and SetSelection send no events, so
    // the handlers that call this are not entered again and the form is not edited by its own
    // display.
    void ShowForm(const FilterForm& form) {
        name_->ChangeValue(FromUtf8(form.name));
        patterns_->ChangeValue(FromUtf8(form.patterns));
        useDefault_->SetValue(form.useDefault);
        if (form.viewer >= 0)
            viewerList_->SetSelection(form.viewer);
        else
            viewerList_->SetSelection(wxNOT_FOUND);
        viewerList_->Enable(form.ViewerEnabled());
        viewerLabel_->Enable(form.ViewerEnabled());
    }
    int ViewerSelection() const {
        const int s = viewerList_->GetSelection();
        return s == wxNOT_FOUND ? -1 : s;
    }

    // Row i of the viewer list shows viewers_[i], so a form's viewer number is also the list
    // selection, with -1 for none. The vector must keep its order while the dialog is open.
    std::vector<FilterViewerItem> viewers_;
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* patterns_ = nullptr;
    wxCheckBox* useDefault_ = nullptr;
    wxStaticText* viewerLabel_ = nullptr;
    wxListBox* viewerList_ = nullptr;
};

class AddFilterDialog : public FilterFieldsDialog {
public:
    AddFilterDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group)
        : FilterFieldsDialog(owner, context, "IDD_ADD_OPENING_FILTER", kAddFilterHelp), group_(group) {
        ShowForm(form_);
        // form_ does not follow typing, so the redraw uses Current(), which picks up the name and
        // patterns from the fields; showing form_ itself would wipe out what the user had entered.
        useDefault_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            form_.SetUseDefault(useDefault_->GetValue());
            form_.viewer = form_.useDefault ? -1 : ViewerSelection();
            ShowForm(Current());
        });
        name_->SetFocus();
    }

private:
    // Overlays the controls' present contents on a copy of form_. The default flag comes from
    // form_, which the checkbox handler updates, and it forces the viewer to -1.
    FilterForm Current() {
        FilterForm f = form_;
        f.name = Utf8(name_->GetValue());
        f.patterns = Utf8(patterns_->GetValue());
        f.viewer = f.useDefault ? -1 : ViewerSelection();
        return f;
    }
    void OnOk() override {
        form_ = Current();
        // The viewer list goes along because the form holds only an index into it.
        Finish(AddOpeningFilter(context_.db, group_, form_, viewers_), name_, patterns_);
    }

    int group_;
    FilterForm form_;
};

class ChangeFilterDialog : public FilterFieldsDialog {
public:
    ChangeFilterDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group)
        : FilterFieldsDialog(owner, context, "IDD_CHANGE_OPENING_FILTER", kChangeFilterHelp),
          form_(context.db, group, viewers_) {
        records_ = XRCCTRL(*this, "IDC_FILE_TYPES", wxListBox);
        FillRecordNames(records_, context.db, group);
        ShowForm(form_.form);
        // Choosing another record loads it into the form, and the fields are then refreshed from
        // there.
        records_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            form_.SelectRecord(records_->GetSelection());
            ShowForm(form_.form);
        });
        // Each edit goes into form_ at once, so OnOk applies the form without reading the controls
        // again. A new input control needs a handler like these, or its changes are lost.
        name_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { form_.EditName(Utf8(name_->GetValue())); });
        patterns_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { form_.EditPatterns(Utf8(patterns_->GetValue())); });
        viewerList_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { form_.SelectViewer(ViewerSelection()); });
        useDefault_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            form_.SetUseDefault(useDefault_->GetValue());
            // The flag also decides whether the viewer list is enabled, so the form is shown
            // again.
            ShowForm(form_.form);
        });
    }
    // For the tests and the screenshots: selects a record as a click would.
    void SelectRecord(int index) {
        // SetSelection sends no event, so the form and fields are updated by hand in the same
        // order as the click handler.
        records_->SetSelection(index);
        form_.SelectRecord(index);
        ShowForm(form_.form);
    }

private:
    void OnOk() override { Finish(form_.Apply(context_.db), name_, patterns_); }

    ChangeFilterForm form_;
    wxListBox* records_ = nullptr;
};

class RemoveFileTypesDialog : public FilterDialogBase {
public:
    RemoveFileTypesDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group)
        : FilterDialogBase(owner, context, "IDD_REMOVE_FILE_TYPES", kRemoveFileTypesHelp), group_(group) {
        records_ = XRCCTRL(*this, "IDC_FILE_TYPES", wxListBox);
        FillRecordNames(records_, context.db, group);
    }

private:
    void OnOk() override {
        wxArrayInt chosen;
        // The selection may hold several rows or none; it is passed on unfiltered, and the
        // returned status decides what happens.
        records_->GetSelections(chosen);
        const std::vector<int> selected(chosen.begin(), chosen.end());
        Finish(RemoveOpeningFilters(context_.db, group_, selected), nullptr, nullptr);
    }

    int group_;
    wxListBox* records_ = nullptr;
};

class ChangeNameDialog : public FilterDialogBase {
public:
    ChangeNameDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group)
        : FilterDialogBase(owner, context, "IDD_CHANGE_NAME", kChangeNameHelp), group_(group) {
        // The old name comes from the profile, not the filter database. The index is in range
        // because RunModal checks the group before constructing the dialog.
        XRCCTRL(*this, "IDC_OLD_NAME", wxStaticText)
            ->SetLabel(FromUtf8(LoadFilterGroupNames(context.profile)[size_t(group)]));
        newName_ = XRCCTRL(*this, "IDC_NEW_NAME", wxTextCtrl);
        newName_->SetMaxLength(kFilterGroupNameBytes - 1);
        newName_->SetFocus();
        // The old name's length is known only now, so the dialog is sized after the label is set.
        Fit();
    }

private:
    void OnOk() override {
        const FilterEditStatus s = RenameFilterGroup(context_.profile, group_, Utf8(newName_->GetValue()));
        if (s == FilterEditStatus::EmptyName) return;  // nothing happens, no beep
        // Every status other than EmptyName gets here, so the event is also sent when the name
        // could not be saved.
        auto* renamed = new wxCommandEvent(EVT_FILTER_GROUP_RENAMED);
        renamed->SetInt(group_);
        // wxQueueEvent takes ownership of the event; without an application object nobody would,
        // so it is deleted here.
        if (wxTheApp)
            wxQueueEvent(wxTheApp, renamed);
        else
            delete renamed;
        if (s == FilterEditStatus::NotSaved) GetNotifier().Show(NoticeKind::Warning, FilterEditMessage(s));
        EndModal(wxID_OK);
    }

    int group_;
    wxTextCtrl* newName_ = nullptr;
};

class OpeningFiltersDialog : public FilterDialogBase {
public:
    OpeningFiltersDialog(wxWindow* owner, OpeningFilterDialogContext& context)
        : FilterDialogBase(owner, context, "IDD_OPENING_FILTERS", kOpeningFiltersHelp) {
        categories_ = XRCCTRL(*this, "IDC_CATEGORIES", wxListBox);
        FillCategories();
        const std::pair<const char*, int> buttons[] = {{"IDC_ADD", kFilterAdd},
                                                       {"IDC_CHANGE", kFilterChange},
                                                       {"IDC_REMOVE", kFilterRemove},
                                                       {"IDC_RENAME", kFilterRename},
                                                       {"IDC_RESTORE", kFilterRestore}};
        // The number is copied into each handler, since the array is gone by the time a button is
        // pressed. The button events propagate up to the dialog, where they are told apart by XRC
        // id.
        for (const auto& [name, button] : buttons)
            Bind(
                wxEVT_BUTTON, [this, button = button](wxCommandEvent&) { Press(button); },
                wxXmlResource::GetXRCID(name));
    }

    // The selected row is the group number. Only a completed rename alters the names shown, so
    // only that refills the list.
    void Press(int button) {
        const int selection = categories_->GetSelection();
        const int shown = RunOpeningFilterButton(this, context_, button, selection == wxNOT_FOUND ? -1 : selection);
        if (button == kFilterRename && shown) FillCategories();
    }

private:
    // The other dialogs have applied their changes by now, so OK merely closes, and Cancel takes
    // nothing back.
    void OnOk() override { EndModal(wxID_OK); }
    void FillCategories() {
        // Set clears the selection, so the row is remembered first and selected again afterwards.
        const int selection = categories_->GetSelection();
        wxArrayString names;
        for (const std::string& n : LoadFilterGroupNames(context_.profile)) names.Add(FromUtf8(n));
        categories_->Set(names);
        if (selection != wxNOT_FOUND) categories_->SetSelection(selection);
    }

    wxListBox* categories_ = nullptr;
};

// Builds the dialog on the stack and runs it. An invalid group returns 0, just as Cancel does,
// before any constructor can use it as an index.
template <typename Dialog>
int RunModal(wxWindow* owner, OpeningFilterDialogContext& context, int group) {
    if (!ValidGroup(group)) return 0;
    Dialog dialog(owner, context, group);
    return dialog.ShowModal() == wxID_OK ? 1 : 0;
}

}  // namespace

void InitOpeningFilterResources() {
    static std::once_flag once;
    // Each InitAllHandlers call adds a fresh set of handlers, so this must happen once, however
    // many dialogs are opened.
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitOpeningFiltersXmlResource();
    });
}

int ShowAddOpeningFilterDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group) {
    return RunModal<AddFilterDialog>(owner, context, group);
}

int ShowChangeOpeningFilterDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group) {
    return RunModal<ChangeFilterDialog>(owner, context, group);
}

int ShowRemoveFileTypesDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group) {
    return RunModal<RemoveFileTypesDialog>(owner, context, group);
}

int ShowChangeNameDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group) {
    return RunModal<ChangeNameDialog>(owner, context, group);
}

int RunOpeningFilterButton(wxWindow* owner, OpeningFilterDialogContext& context, int button, int group) {
    // Comes before the group check because restoring takes the whole database; it acts at once,
    // with no dialog in between.
    if (button == kFilterRestore) {
        RestoreDefaultFilters(context.db);
        return 1;
    }
    // RunModal would refuse the same groups silently; checking here lets the user be told to
    // select one.
    if (!ValidGroup(group)) {
        GetNotifier().Show(NoticeKind::Information, LoadResourceText(kSelectCategoryText));
        return 0;
    }
    switch (button) {
    case kFilterAdd: return ShowAddOpeningFilterDialog(owner, context, group);
    case kFilterChange: return ShowChangeOpeningFilterDialog(owner, context, group);
    case kFilterRemove: return ShowRemoveFileTypesDialog(owner, context, group);
    case kFilterRename: return ShowChangeNameDialog(owner, context, group);
    default: return 0;
    }
}

int ShowOpeningFiltersDialog(wxWindow* owner, OpeningFilterDialogContext& context) {
    // Needs no group, so it does not go through RunModal.
    OpeningFiltersDialog dialog(owner, context);
    return dialog.ShowModal() == wxID_OK ? 1 : 0;
}

}  // namespace orv
