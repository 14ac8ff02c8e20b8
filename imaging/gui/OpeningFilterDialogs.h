// The opening-filter dialogs: Add Opening Filter, Change Opening Filter, Remove File Types,
// Change Name and the category list ("Filters") that opens them. Each runs modally on one group
// of the database; the editing itself is OpeningFilterEditing's.
#pragma once

#include <wx/event.h>

#include <functional>

class wxWindow;

namespace plat {
class Profile;
}

namespace orv {

class OpeningFilterDatabase;

// Posted once to the application object after a group was renamed; the event's int is the
// group. Every list pane relabels that group's button (the handlers skip the event, so all of
// them see it).
wxDECLARE_EVENT(EVT_FILTER_GROUP_RENAMED, wxCommandEvent);

// What the dialogs work on.
struct OpeningFilterDialogContext {
    OpeningFilterDatabase& db;
    plat::Profile& profile;
    // Opens a help topic by the dialog's template number; empty: the Help buttons are disabled.
    std::function<void(int topic)> showHelp;
};

// Help topics: the templates' numbers.
constexpr int kAddFilterHelp = 3525;
constexpr int kChangeFilterHelp = 3530;
constexpr int kRemoveFileTypesHelp = 3520;
constexpr int kChangeNameHelp = 3535;
constexpr int kOpeningFiltersHelp = 30353;

// The four dialogs on a group 0-5: 1 after OK, 0 after Cancel.
int ShowAddOpeningFilterDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group);
int ShowChangeOpeningFilterDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group);
int ShowRemoveFileTypesDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group);
int ShowChangeNameDialog(wxWindow* owner, OpeningFilterDialogContext& context, int group);

// The buttons of the category list and of the preference page: Add (1000), Change (1002),
// Remove (1003), Rename Button (1004), Restore Defaults (1005).
enum FilterCategoryButton {
    kFilterAdd = 1000,
    kFilterChange = 1002,
    kFilterRemove = 1003,
    kFilterRename = 1004,
    kFilterRestore = 1005
};
// Runs a button's action on the selected group; without a selection (group < 0) the first four
// show "Please select a Opening button first." and answer 0. Restore Defaults needs no group.
int RunOpeningFilterButton(wxWindow* owner, OpeningFilterDialogContext& context, int button, int group);

// The category list ("Filters"): 1 after OK, 0 after Cancel.
int ShowOpeningFiltersDialog(wxWindow* owner, OpeningFilterDialogContext& context);

// Makes the dialogs' resources known (idempotent).
void InitOpeningFilterResources();

}  // namespace orv
