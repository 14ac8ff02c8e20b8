/*
 * Carries out the edits of the filter dialogs on the database. An edit is checked, handed to the
 * database, which can refuse it, and then saved; the merged table is rebuilt afterwards even if
 * saving failed, because the change already holds in memory. A viewer travels as an index into the
 * list FilterViewerList builds and is turned into a code and back by ViewerChoiceCode and
 * FindFilterViewer. Renaming a group goes to the profile instead, and restoring defaults deletes
 * files and loads again.
 */
#include "imaging/formats/OpeningFilterEditing.h"

#include <algorithm>
#include <system_error>

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"

namespace orv {

namespace {

// Codes of the built-in entries the viewer list offers, group by group in string order: those
// numbered by their position, less PICT (206) and Microsoft Visio (27), which have no viewer of
// their own, and the dBASE tables (10), which open in the preview's table viewer.
constexpr uint16_t kViewerCodes[] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,                                            // General
    301, 302, 304, 305, 306,                                                              // Document
    20,  21,  22,  23,  29,                                                               // Drawing
    200, 201, 202, 203, 204, 205, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 219,  // Image
    100, 101, 104, 105,                                                                   // Multimedia
    550, 551, 552, 553, 554, 555, 556, 557, 558, 559, 560, 561, 562, 563, 564, 565, 566,
    567, 568, 569, 570, 571,  // Language
};
// With the three fixed items this makes the 65 of the viewer list.
static_assert(std::size(kViewerCodes) == 62);

constexpr uint16_t kActiveXCode = 501;
constexpr uint16_t kActiveMoveCode = 500;

FilterEditStatus Saved(OpeningFilterDatabase& db) {
    return db.SaveOpeningFilters() == 0 ? FilterEditStatus::Done : FilterEditStatus::NotSaved;
}

}  // namespace

std::vector<FilterViewerItem> FilterViewerList() {
    std::vector<FilterViewerItem> items;
    items.reserve(3 + std::size(kViewerCodes));
    std::string none = LoadResourceText(kNoFilterText);
    items.push_back({none.empty() ? std::string("No Filter (Hex Display)") : none, 0});
    // Named here because GetDefaultTypeName has no range holding 500 or 501 and would answer with
    // its unknown text.
    items.push_back({"ActiveX", kActiveXCode});
    items.push_back({"ActiveMove", kActiveMoveCode});
    for (uint16_t code : kViewerCodes) items.push_back({GetDefaultTypeName(code), code});
    return items;
}

uint16_t ViewerChoiceCode(std::span<const FilterViewerItem> viewers, int selection, bool useDefault) {
    // Item 0 has code 0 itself, so it can share the answer for no selection. Index 3 is the first
    // built-in entry and gives code 1.
    if (useDefault || selection <= 0 || size_t(selection) >= viewers.size()) return 0;
    return viewers[size_t(selection)].code;
}

// A record with code 0 finds item 0, the hex display; code 206 is not in the list and gives -1.
int FindFilterViewer(std::span<const FilterViewerItem> viewers, uint16_t code) {
    for (size_t i = 0; i < viewers.size(); ++i)
        if (viewers[i].code == code) return int(i);
    return -1;
}

std::string FilterEditMessage(FilterEditStatus s) {
    switch (s) {
    case FilterEditStatus::GroupFull: return LoadResourceText(kFilterGroupFullText);
    case FilterEditStatus::TooManyPatterns: return LoadResourceText(kFilterPatternsFullText);
    case FilterEditStatus::NotSaved: return LoadResourceText(kFilterNotSavedText);
    default: return {};
    }
}

// The name is tested first, so a form with both fields empty reports the name.
FilterEditStatus FilterForm::Check() const {
    if (name.empty()) return FilterEditStatus::EmptyName;
    if (patterns.empty()) return FilterEditStatus::EmptyPatterns;
    return FilterEditStatus::Done;
}

FilterEditStatus AddOpeningFilter(OpeningFilterDatabase& db, int group, const FilterForm& form,
                                  std::span<const FilterViewerItem> viewers) {
    if (const FilterEditStatus s = form.Check(); s != FilterEditStatus::Done) return s;
    // Tested before AddRecord, so that a refusal there can be reported as too many patterns.
    if (db.Group(group).size() >= kMaxFilterRecords) return FilterEditStatus::GroupFull;
    OpeningFilterRecord record{form.name, form.patterns, ViewerChoiceCode(viewers, form.viewer, form.useDefault)};
    if (!db.AddRecord(group, std::move(record))) return FilterEditStatus::TooManyPatterns;
    const FilterEditStatus saved = Saved(db);
    db.BuildMergedFilterTable();
    return saved;
}

// The records are copied, so edits stay in the form until Apply. The viewer list is only
// referenced and must outlive the form.
ChangeFilterForm::ChangeFilterForm(const OpeningFilterDatabase& db, int group,
                                   std::span<const FilterViewerItem> viewers)
    : group_(group), viewers_(viewers), records_(db.Group(group)) {}

void ChangeFilterForm::SelectRecord(int index) {
    if (index < 0 || size_t(index) >= records_.size()) {
        // The fields keep their text, but Apply now answers NoRecord.
        record_ = -1;
        return;
    }
    record_ = index;
    const OpeningFilterRecord& r = records_[size_t(index)];
    form.name = r.name;
    form.patterns = r.patterns;
    // The box starts clear even for a record with code 0, which shows as the first viewer item
    // instead.
    form.useDefault = false;
    form.viewer = FindFilterViewer(viewers_, r.code);
}

void ChangeFilterForm::EditPatterns(std::string patterns) {
    form.patterns = std::move(patterns);
    changed_ = true;
}

void ChangeFilterForm::SelectViewer(int index) {
    form.viewer = index;
    changed_ = true;
}

void ChangeFilterForm::SetUseDefault(bool on) {
    form.SetUseDefault(on);
    changed_ = true;
}

FilterEditStatus ChangeFilterForm::Apply(OpeningFilterDatabase& db) {
    if (record_ < 0 || size_t(record_) >= records_.size()) return FilterEditStatus::NoRecord;
    if (const FilterEditStatus s = form.Check(); s != FilterEditStatus::Done) return s;
    // The edit goes into the form's own copy, and the whole group is then offered to the database.
    OpeningFilterRecord& r = records_[size_t(record_)];
    r.name = form.name;
    r.patterns = form.patterns;
    // Without a viewer chosen (none selected, or none gives the record's code) the code stays.
    if (form.useDefault || form.viewer >= 0) r.code = ViewerChoiceCode(viewers_, form.viewer, form.useDefault);
    if (!db.ReplaceGroup(group_, records_)) {
        // Takes the group back from the database, so the refused edit does not linger in the copy
        // and slip in with a later Apply. The form keeps what the user typed.
        records_ = db.Group(group_);
        return FilterEditStatus::TooManyPatterns;
    }
    const FilterEditStatus saved = Saved(db);
    // EditName does not set changed_, so a new name alone is saved without a rebuild.
    if (changed_) db.BuildMergedFilterTable();
    return saved;
}

FilterEditStatus RemoveOpeningFilters(OpeningFilterDatabase& db, int group, std::span<const int> selected) {
    const OpeningFilterGroup& records = db.Group(group);
    OpeningFilterGroup kept;
    // Indexes refer to the group's present order: selecting 1 and 3 of five records keeps 0, 2 and
    // 4. Repeated or out-of-range indexes do no harm.
    for (size_t i = 0; i < records.size(); ++i)
        if (std::find(selected.begin(), selected.end(), int(i)) == selected.end()) kept.push_back(records[i]);
    if (kept.size() != records.size()) db.ReplaceGroup(group, std::move(kept));  // fewer: always accepted
    const FilterEditStatus saved = Saved(db);
    db.BuildMergedFilterTable();
    return saved;
}

FilterEditStatus RenameFilterGroup(plat::Profile& profile, int group, const std::string& name) {
    if (name.empty()) return FilterEditStatus::EmptyName;
    const std::string key = "button name " + std::to_string(group);
    // A name that is too long is shortened, not refused, and still ends as Done.
    return profile.WriteString("Default", key, CutFilterText(name, kFilterGroupNameBytes - 1))
               ? FilterEditStatus::Done
               : FilterEditStatus::NotSaved;
}

void RestoreDefaultFilters(OpeningFilterDatabase& db) {
    std::error_code ec;
    // The error_code form does not throw when the file cannot be removed. Both removals come
    // before the load, which could otherwise read the edited lists again.
    std::filesystem::remove(db.GetFilterFilePath(), ec);
    const std::filesystem::path programCopy = db.GetProgramFilterCopyPath();
    if (!programCopy.empty()) std::filesystem::remove(programCopy, ec);  // read-only when installed: ignored
    db.LoadOpeningFilters();
}

}  // namespace orv
