#pragma once
// What a list pane keeps for the views it shows, without a display: the view-mode word, the
// thumbnail slider, the pane mode, the type filter and its caption rule, the lock, the sort of
// its folder list and the column layouts kept in the profile.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/FolderHistory.h"
#include "filelist/FileListItem.h"
#include "filelist/HistoryComboList.h"

namespace plat {
class Profile;
}

namespace orv {

// The view-mode word of a pane (ListViewMode).
enum ListViewMode : uint16_t {
    kViewIcons = 0,
    kViewDetails = 1,
    kViewSmallIcons = 2,
    kViewList = 3,
    kViewThumbnails = 4,
};
inline constexpr int kViewModeCount = 5;

// What a pane shows (PaneMode).
enum ListPaneMode : int {
    kPaneFolder = 0,
    kPaneSearch = 1,
    kPaneFtp = 2,
};

// The kinds of list whose column layouts are kept apart.
enum ListKind : int {
    kListFolder = 1,
    kListSearch = 4,
    kListKind5 = 5,
};

inline constexpr int kSliderMin = 0;
inline constexpr int kSliderMax = 15;
inline constexpr int kSliderDefault = 6;
// How many folders the Back/Forward history of a pane keeps.
inline constexpr int kFolderHistorySize = 20;

// The View button's step: icons to list, list to details, details to thumbnails, thumbnails to
// icons; small icons stay.
int NextViewMode(int mode);

// The side of the square thumbnail box for a slider value (60 .. 180 pixels).
int ThumbnailBoxSide(int sliderValue);

// Column widths of a list kind when the profile has none (0 hides the column).
ListColumnLayout DefaultColumnLayout(int listKind);
// The layout of a list kind in a pane ("array %u %u"/"tab %u %u" and the like, section
// "Default"); order entries that do not form a permutation fall back to the default order.
ListColumnLayout LoadColumnLayout(const plat::Profile& profile, int listKind, int paneIndex);
void SaveColumnLayout(plat::Profile& profile, int listKind, int paneIndex, const ListColumnLayout& layout);

// A type filter holds at most this many bytes; a longer one is cut (at a character boundary).
inline constexpr size_t kTypeFilterMaxBytes = 999;
// Filter box items show a filter of 260 bytes or more as its first 256 and "...".
std::string FilterComboText(const std::string& filter);
// Appends text to buffer, with the separator first when the buffer is not empty and does not
// already end with it.
void AppendWithSeparator(std::string& buffer, const std::string& text, char separator);
// The pattern lists of a group's records, each lower-cased and followed by ";" (the find form's
// filter for a group); empty for a group without records.
std::string BuildTypeGroupFilter(const std::vector<std::string>& patternLists);

// What a typed or chosen address asks for.
enum class AddressKind {
    kFolder,         // a folder path or URI to show
    kFolderSources,  // "0 Folder(s)": the folder list itself, nothing to open
    kSearchResults,  // "Search Results" (any case)
};
AddressKind ClassifyAddress(const std::string& address);
// The folders an address or history entry names. The entry of a list's folder sources holds
// each source's file URI (or, as written before, its path) followed by "|": its paths, in order.
// Any other entry is one folder.
std::vector<std::string> FolderSourcePaths(const std::string& entry);
// The entry of a list's folder sources: each one's file URI (its location for one without a
// path) followed by "|".
std::string FolderSourcesEntry(const std::vector<std::string>& paths);
// The text of the folder sources' entry: "%u Folder(s)" with their count.
std::string FolderSourcesText(size_t count);

class ListPaneState {
public:
    explicit ListPaneState(int paneIndex);

    // Reads "list type%u" (default list) and "slider%u" (default 6) of the pane, the program's
    // sort key ("sort"), "tool search bar%u" and the address and filter histories
    // ("MyRecent Folder List%d", "MyRecent Filter List%d").
    void Load(const plat::Profile& profile);
    // Writes the view-mode word, the slider, the three filter flags, the filter bar flag and the
    // address and filter histories (their current items the folder and filter shown), as a pane
    // does when it closes.
    void Save(plat::Profile& profile) const;

    int PaneIndex() const { return paneIndex_; }

    uint16_t ViewMode() const { return viewMode_; }
    // False (and nothing changes) for a word outside 0 .. 4.
    bool SetViewMode(int mode);
    // Thumbnail cells draw the thumbnail box; the slider is live only then.
    bool SliderEnabled() const { return viewMode_ == kViewThumbnails; }

    int Slider() const { return slider_; }
    // Clamps to 0 .. 15; true when the value changed.
    bool SetSlider(int value);
    int ThumbnailBox() const { return ThumbnailBoxSide(slider_); }

    int PaneMode() const { return paneMode_; }
    void SetPaneMode(int mode) { paneMode_ = (mode >= kPaneFolder && mode <= kPaneFtp) ? mode : kPaneFolder; }

    const std::string& TypeFilter() const { return typeFilter_; }
    // The filter is kept in lower case and cut to its maximum; an empty one means all types.
    void SetTypeFilter(std::string filter);
    bool IncludeFolders() const { return includeFolders_; }
    void ToggleIncludeFolders() { includeFolders_ = !includeFolders_; }
    bool AddTypes() const { return addTypes_; }
    void ToggleAddTypes() { addTypes_ = !addTypes_; }
    bool ExcludeTypes() const { return excludeTypes_; }
    // Exclude Types means nothing while every type is shown: false, and nothing changes, then.
    bool ToggleExcludeTypes();
    // Whether the filter bar is shown ("tool search bar%u", default shown).
    bool ShowFilterBar() const { return showFilterBar_; }
    void SetShowFilterBar(bool show) { showFilterBar_ = show; }

    // A type group's entry: index below the group's record count takes that record's patterns,
    // in place of the filter or (with Add Types) after it; the index just after the records is
    // "All of the Above". The filter goes to the filter box. False, and nothing changes, for a
    // group without records or an index beyond "All of the Above".
    bool ApplyTypeGroup(const std::vector<std::string>& patternLists, int index);
    // The group's button: every record's patterns, as "All of the Above".
    bool ApplyWholeTypeGroup(const std::vector<std::string>& patternLists);
    // "All File Types".
    void ShowAllTypes();
    // A filter typed or chosen in the filter box.
    void TypeFilterEntered(const std::string& filter);
    HistoryComboList& Filters() { return filters_; }
    const HistoryComboList& Filters() const { return filters_; }
    void AddFilterToCombo(const std::string& filter) { filters_.Add(FilterComboText(filter), filter); }
    // After Load: a first start fills the filter box with the image group's patterns and "*.*";
    // the filter becomes the box's restored current item, else all types.
    void RestoreFilter(const std::vector<std::string>& imageGroup);

    // The folder shown (a path, or the display name of a folder without one).
    const std::string& CurrentFolder() const { return currentFolder_; }
    void SetCurrentFolder(std::string text) { currentFolder_ = std::move(text); }
    // The caption: the folder text, with " [filtered]" when the filter is not all types.
    std::string CaptionText() const;

    bool IsLocked() const { return locked_; }
    void ToggleLock() { locked_ = !locked_; }

    // Back/Forward. A shown folder is recorded unless Back or Forward is showing it, or it is the
    // entry the history stands on already (showing the same folder again is no new visit).
    void RecordVisit(const std::string& entry);
    bool CanGoBack() const { return history_.CanStepBack(); }
    bool CanGoForward() const { return history_.CanStepForward(); }
    // Steps the history and hands the entry to `show` while visits are not recorded. Returns the
    // entry shown, or "" when there was no step to take.
    std::string GoBack(const std::function<void(const std::string&)>& show);
    std::string GoForward(const std::function<void(const std::string&)>& show);
    bool IsNavigating() const { return navigating_; }
    const CFolderHistory& History() const { return history_; }

    // The address box's items: the folders shown, as text and what opens them again (empty when
    // that is the text itself). Every shown folder goes to the top, Back and Forward included.
    void AddAddress(const std::string& text, const std::string& entry);
    // A visit without a folder (the shown folder went away): the list's folder sources, as
    // "%u Folder(s)" with their paths text ("<path>|" each) as what opens them again.
    void RecordFolderSources(size_t count, const std::string& pathsText);
    HistoryComboList& Addresses() { return addresses_; }
    const HistoryComboList& Addresses() const { return addresses_; }
    // The FTP address box's items (pane mode 2): remote folders, compared with case.
    HistoryComboList& FtpAddresses() { return ftpAddresses_; }
    const HistoryComboList& FtpAddresses() const { return ftpAddresses_; }
    // What following an address item opens: its data, or its text when it has none.
    static const std::string& AddressTarget(const HistoryComboItem& item) {
        return item.data.empty() ? item.text : item.data;
    }

    const ListSortState& Sort() const { return sort_; }
    // A header click: the current column reverses its direction, another column becomes the key
    // with the direction it had.
    void ClickColumn(int column);
    // "Reverse": negates the direction of the current key.
    void ReverseSort();
    void SetSortKey(int key);

private:
    int paneIndex_ = 0;
    uint16_t viewMode_ = kViewList;
    int slider_ = kSliderDefault;
    int paneMode_ = kPaneFolder;
    std::string typeFilter_ = "*.*";
    bool includeFolders_ = true;
    bool addTypes_ = false;
    bool excludeTypes_ = false;
    bool locked_ = false;
    std::string currentFolder_;
    ListSortState sort_;
    CFolderHistory history_{kFolderHistorySize};
    HistoryComboList addresses_;
    HistoryComboList filters_;
    HistoryComboList ftpAddresses_;
    bool showFilterBar_ = true;
    bool navigating_ = false;
};

}  // namespace orv
