// Editing the opening filters: the viewer list of the Add and Change dialogs, the forms behind
// the four dialogs (Add, Change, Remove File Types, Change Name) and Restore Defaults. The
// dialogs are thin shells over these; every change is saved at once and takes effect for
// file-type matching at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/formats/OpeningFilters.h"

namespace plat {
class Profile;
}

namespace orv {

// String-table texts of the dialogs (resources/shared/filetypes.tsv).
constexpr unsigned kNoFilterText = 104;             // "No Filter (Hex Display)"
constexpr unsigned kSelectCategoryText = 69;        // "Please select a Opening button first."
constexpr unsigned kFilterGroupFullText = 3521;     // the group already holds 203 records
constexpr unsigned kFilterPatternsFullText = 3522;  // the database would hold too many patterns
constexpr unsigned kFilterNotSavedText = 3523;      // the file could not be written

// One item of the viewer list: the name shown and the file-type code it gives.
struct FilterViewerItem {
    std::string name;
    uint16_t code = 0;
};

// "No Filter (Hex Display)" (0), "ActiveX" (501), "ActiveMove" (500), then the built-in entries
// that keep their group's numbering, group by group: 65 items.
std::vector<FilterViewerItem> FilterViewerList();

// The code a viewer choice gives: 0 with "Use default filter" set, with no item or the first
// item selected; else the item's code.
uint16_t ViewerChoiceCode(std::span<const FilterViewerItem> viewers, int selection, bool useDefault);
// The first item giving the code, or -1.
int FindFilterViewer(std::span<const FilterViewerItem> viewers, uint16_t code);

// How an edit ended. Only the first two close a dialog; NotSaved keeps the change in memory
// (until the program ends) and tells the user the file could not be written.
enum class FilterEditStatus {
    Done,
    NotSaved,
    EmptyName,      // focus the name field
    EmptyPatterns,  // focus the pattern field
    NoRecord,       // Change without a selected record
    GroupFull,      // 203 records already
    TooManyPatterns,
};
// True when the dialog closes with OK after this status.
inline bool ClosesDialog(FilterEditStatus s) { return s == FilterEditStatus::Done || s == FilterEditStatus::NotSaved; }
// The message the user sees for a status (empty for the ones answered by a beep or none).
std::string FilterEditMessage(FilterEditStatus s);

// The fields of Add Opening Filter; Change Opening Filter adds the record list.
struct FilterForm {
    std::string name;
    std::string patterns;
    bool useDefault = false;
    int viewer = -1;  // index into the viewer list, -1 none

    // "Use default filter" disables the viewer list and clears its selection.
    void SetUseDefault(bool on) {
        useDefault = on;
        if (on) viewer = -1;
    }
    bool ViewerEnabled() const { return !useDefault; }
    // EmptyName, EmptyPatterns or Done.
    FilterEditStatus Check() const;
};

// Add: appends a record to the group, saves, rebuilds the merged table.
FilterEditStatus AddOpeningFilter(OpeningFilterDatabase& db, int group, const FilterForm& form,
                                  std::span<const FilterViewerItem> viewers);

// Change: the form follows the selected record; OK overwrites it.
class ChangeFilterForm {
public:
    ChangeFilterForm(const OpeningFilterDatabase& db, int group, std::span<const FilterViewerItem> viewers);

    // Shows the record's name and patterns and selects the first viewer of its code; a code no
    // viewer gives leaves no viewer selected, and the record then keeps its code.
    void SelectRecord(int index);
    void EditName(std::string name) { form.name = std::move(name); }
    // Editing the patterns, choosing a viewer and the default box mark the form changed.
    void EditPatterns(std::string patterns);
    void SelectViewer(int index);
    void SetUseDefault(bool on);

    // Overwrites the selected record, saves, and rebuilds the merged table when the patterns,
    // viewer or default box changed.
    FilterEditStatus Apply(OpeningFilterDatabase& db);

    int Record() const { return record_; }
    bool Changed() const { return changed_; }
    FilterForm form;

private:
    int group_;
    std::span<const FilterViewerItem> viewers_;
    OpeningFilterGroup records_;  // the group as the dialog shows it
    int record_ = -1;
    bool changed_ = false;
};

// Remove File Types: keeps the records not selected, in order; saves even when nothing was
// selected.
FilterEditStatus RemoveOpeningFilters(OpeningFilterDatabase& db, int group, std::span<const int> selected);

// Change Name: an empty name does nothing (EmptyName, the dialog stays open); otherwise the
// name (cut to 63 bytes at a character boundary) goes to profile section "Default", key
// "button name <group>". NotSaved when the profile could not be written.
FilterEditStatus RenameFilterGroup(plat::Profile& profile, int group, const std::string& name);

// Restore Defaults: deletes "filter115.pbn" in the user data folder and "ov9.fbn" in the
// program folder (a missing or undeletable file is no error: the program folder is read-only
// when installed) and loads again. "filter.pbn" stays, so an older list comes back.
void RestoreDefaultFilters(OpeningFilterDatabase& db);

}  // namespace orv
