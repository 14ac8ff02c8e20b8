/*
 * Keeps the state of one list pane (view mode, sorting, type filter, address and filter lists,
 * visited places) and moves it to and from the profile, where most keys carry the pane's number.
 * Filter changes pass through SetTypeFilter, which normalises the text, and are then added to the
 * filter list. Load must run before RestoreFilter, which picks the filter from the loaded list and
 * fills that list when it is empty. Visits go into a history that GoBack and GoForward step
 * through, with a flag that stops those steps from being recorded as new visits.
 */
#include "filelist/ListPaneState.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "common/ResourceText.h"
#include "filelist/FileListFill.h"
#include "platform/profile/Profile.h"

namespace orv {

namespace {

constexpr const char* kSection = "Default";

// The format must take exactly one unsigned value: "list type%u" with 1 gives "list type1". Text
// beyond 63 characters would be cut off, so keys must stay short.
std::string Key(const char* format, unsigned a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

// "stab" with pane 1 and column 3 gives "stab 1 3".
std::string Key2(const char* prefix, unsigned a, unsigned b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %u %u", prefix, a, b);
    return buf;
}

// Profile key prefixes of the order and width entries of a list kind.
std::pair<const char*, const char*> LayoutPrefixes(int listKind) {
    switch (listKind) {
    case kListSearch: return {"sarray", "stab"};
    case kListKind5: return {"tarray", "ttab"};
    default: return {"array", "tab"};
    }
}

}  // namespace

int NextViewMode(int mode) {
    switch (mode) {
    case kViewIcons: return kViewList;
    case kViewList: return kViewDetails;
    case kViewDetails: return kViewThumbnails;
    case kViewThumbnails: return kViewIcons;
    // An unknown mode is returned unchanged rather than entering the cycle.
    default: return mode;
    }
}

// Eight pixels per slider step on a base of 60, so a slider value of 5, if within the limits,
// gives 100. Clamping first bounds the side whatever is passed.
int ThumbnailBoxSide(int sliderValue) { return std::clamp(sliderValue, kSliderMin, kSliderMax) * 8 + 60; }

ListColumnLayout DefaultColumnLayout(int listKind) {
    ListColumnLayout layout;
    //            Name Folder Type Size Modified Attributes ImageSize FreeSpace
    layout.widths = {135, 135, 125, 125, 125, 65, 0, 0};
    if (listKind == kListFolder) layout.widths[kColFolder] = 0;
    if (listKind == kListKind5) layout.widths[kColAttributes] = 0;
    return layout;
}

// Widths and order are judged differently: a bad width is clamped by itself, while one bad
// position discards the whole stored order.
ListColumnLayout LoadColumnLayout(const plat::Profile& profile, int listKind, int paneIndex) {
    ListColumnLayout layout = DefaultColumnLayout(listKind);
    auto [orderPrefix, widthPrefix] = LayoutPrefixes(listKind);
    const unsigned pane = static_cast<unsigned>(paneIndex);
    std::array<int, kListColumnCount> order{};
    std::array<bool, kListColumnCount> seen{};
    bool valid = true;
    for (unsigned i = 0; i < kListColumnCount; ++i) {
        int w = profile.GetInt(kSection, Key2(widthPrefix, pane, i), layout.widths[i]);
        layout.widths[i] = std::clamp(w, 0, 4000);
        int o = profile.GetInt(kSection, Key2(orderPrefix, pane, i), static_cast<int>(i));
        // Distinct values within range, one for every column, can only be a permutation. If just
        // the first position is stored, as 1, the second defaults to 1 as well; that duplicate
        // keeps the default order, where otherwise one column would show twice and another not at
        // all.
        if (o < 0 || o >= kListColumnCount || seen[static_cast<size_t>(o)]) {
            valid = false;
        } else {
            seen[static_cast<size_t>(o)] = true;
            order[i] = o;
        }
    }
    if (valid) layout.order = order;
    return layout;
}

void SaveColumnLayout(plat::Profile& profile, int listKind, int paneIndex, const ListColumnLayout& layout) {
    auto [orderPrefix, widthPrefix] = LayoutPrefixes(listKind);
    const unsigned pane = static_cast<unsigned>(paneIndex);
    // The batch lives until the function returns and so spans all the writes below.
    plat::Profile::Batch batch(profile);
    for (unsigned i = 0; i < kListColumnCount; ++i) {
        profile.WriteInt(kSection, Key2(widthPrefix, pane, i), layout.widths[i]);
        profile.WriteInt(kSection, Key2(orderPrefix, pane, i), layout.order[i]);
    }
}

namespace {
// Changes only A to Z, so the bytes of UTF-8 sequences stay intact and the result does not depend
// on the locale.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}
// The longest prefix of at most `bytes` bytes that does not split a UTF-8 sequence.
std::string CutAtCharacter(const std::string& s, size_t bytes) {
    if (s.size() <= bytes) return s;
    // s[end] is the first byte to be dropped. While it is a continuation byte, the cut would fall
    // inside a character and moves back: "aé" cut at 2 bytes becomes "a".
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}
}  // namespace

// The shortened text has at most 256 + 3 = 259 bytes, so it stays under the limit tested here. It
// is for display; the full filter has to be kept elsewhere.
std::string FilterComboText(const std::string& filter) {
    if (filter.size() < 260) return filter;
    return CutAtCharacter(filter, 256) + "...";
}

// No separator is added to an empty buffer or after one that is already there, and none is put at
// the end.
void AppendWithSeparator(std::string& buffer, const std::string& text, char separator) {
    if (!buffer.empty() && buffer.back() != separator) buffer += separator;
    buffer += text;
}

// Every list is followed by ";", the last one too: "*.JPG" and "*.png" give "*.jpg;*.png;".
std::string BuildTypeGroupFilter(const std::vector<std::string>& patternLists) {
    std::string out;
    for (const std::string& p : patternLists) out += LowerAscii(p) + ";";
    return out;
}

// Every filter set from text passes here, so the stored one is lower case, limited in length and
// not empty: an empty text stands for all types.
void ListPaneState::SetTypeFilter(std::string filter) {
    filter = CutAtCharacter(LowerAscii(std::move(filter)), kTypeFilterMaxBytes);
    typeFilter_ = filter.empty() ? "*.*" : std::move(filter);
}

// False means that the flag was left alone because the filter shows all types.
bool ListPaneState::ToggleExcludeTypes() {
    if (IsAllTypesFilter(typeFilter_)) return false;
    excludeTypes_ = !excludeTypes_;
    return true;
}

// An index equal to the number of lists means all of them together. With "*.txt" set, adding
// switched on and the lists "*.jpg" and "*.png", index 0 gives "*.txt;*.jpg" and index 2 gives
// "*.txt;*.jpg;*.png;". False, with nothing changed, for no lists or an index out of range.
bool ListPaneState::ApplyTypeGroup(const std::vector<std::string>& patternLists, int index) {
    const int count = int(patternLists.size());
    if (count == 0 || index < 0 || index > count) return false;
    std::string filter = typeFilter_;
    if (index < count) {
        if (addTypes_) {
            // The all-types pattern must go before a group is added, or the result would still let
            // everything through.
            if (IsAllTypesFilter(filter)) filter.clear();
            AppendWithSeparator(filter, patternLists[size_t(index)], ';');
        } else {
            filter = patternLists[size_t(index)];
        }
    } else {
        if (!addTypes_ || IsAllTypesFilter(filter)) filter.clear();
        for (size_t i = 0; i < patternLists.size(); ++i) {
            if (i == 0)
                AppendWithSeparator(filter, patternLists[i], ';');
            else
                filter += patternLists[i];
            filter += ';';
        }
    }
    SetTypeFilter(std::move(filter));
    // Uses the stored filter and not the local text, which was moved from and lacks the
    // normalising.
    AddFilterToCombo(typeFilter_);
    return true;
}

bool ListPaneState::ApplyWholeTypeGroup(const std::vector<std::string>& patternLists) {
    return ApplyTypeGroup(patternLists, int(patternLists.size()));
}

void ListPaneState::ShowAllTypes() {
    SetTypeFilter("*.*");
    AddFilterToCombo(typeFilter_);
}

void ListPaneState::TypeFilterEntered(const std::string& filter) {
    SetTypeFilter(filter);
    AddFilterToCombo(typeFilter_);
}

void ListPaneState::RestoreFilter(const std::vector<std::string>& imageGroup) {
    if (filters_.Items().empty()) {
        // Adding is switched off for the moment so that the image group replaces the filter
        // instead of joining it; the user's setting is put back right after.
        const bool add = addTypes_;
        addTypes_ = false;
        typeFilter_ = "*.*";
        ApplyWholeTypeGroup(imageGroup);
        addTypes_ = add;
        AddFilterToCombo("*.*");
    }
    // Starts from all types, which also stands when the list has no valid selection.
    typeFilter_ = "*.*";
    const int selected = filters_.Selected();
    if (selected >= 0 && size_t(selected) < filters_.Items().size())
        SetTypeFilter(filters_.Items()[size_t(selected)].data);
    else
        AddFilterToCombo(typeFilter_);
}

AddressKind ClassifyAddress(const std::string& address) {
    // The count is part of the text: only the empty folder list's entry ("0 Folder(s)") names
    // nothing to open.
    if (address == FolderSourcesText(0)) return AddressKind::kFolderSources;
    // Compared without regard to ASCII case. Whatever matches neither text is taken as a folder,
    // including a folder-list text with a count other than 0.
    if (LowerAscii(address) == LowerAscii(LoadResourceText(43666))) return AddressKind::kSearchResults;
    return AddressKind::kFolder;
}

std::vector<std::string> FolderSourcePaths(const std::string& entry) {
    // The closing "|" marks a list of several sources. Without it the entry is a single location
    // and comes back as it is, even when empty.
    if (entry.empty() || entry.back() != '|') return {entry};
    std::vector<std::string> paths;
    size_t start = 0;
    for (size_t bar = entry.find('|'); bar != std::string::npos; bar = entry.find('|', start)) {
        // Empty pieces are skipped, so "/a||/b|" gives two paths.
        if (bar > start) {
            std::string piece = entry.substr(start, bar - start);
            // A file URI stands for its path; an entry of plain paths (as written before) is read
            // as it is.
            if (piece.starts_with("file://"))
                if (gchar* path = g_filename_from_uri(piece.c_str(), nullptr, nullptr)) {
                    // The string copies the text before GLib's buffer is freed. If the URI cannot
                    // be converted, the piece stays as the URI.
                    piece = path;
                    g_free(path);
                }
            paths.push_back(std::move(piece));
        }
        start = bar + 1;
    }
    return paths;
}

std::string FolderSourcesEntry(const std::vector<std::string>& paths) {
    std::string entry;
    for (const std::string& path : paths) {
        // Paths go as file URIs, whose "|" is percent-encoded; other locations are URIs already.
        gchar* uri = !path.empty() && path.front() == '/' ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
        // Falls back to the text itself when there is no URI, either because it is not an absolute
        // path or because the conversion failed; g_free accepts null.
        entry += uri ? uri : path;
        g_free(uri);
        entry += '|';
    }
    return entry;
}

std::string FolderSourcesText(size_t count) {
    std::string text = LoadResourceText(47943);
    // Replaces the placeholder by hand instead of using the resource as a printf format, so a text
    // without "%u" is simply returned as it is.
    if (const size_t at = text.find("%u"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

// The history gets the paths, while the address list shows the count and carries the paths as the
// item's data.
void ListPaneState::RecordFolderSources(size_t count, const std::string& pathsText) {
    RecordVisit(pathsText);
    addresses_.Add(FolderSourcesText(count), pathsText);
}

// The pane's number is part of each list's name, which keeps the stored lists of different panes
// apart.
ListPaneState::ListPaneState(int paneIndex)
    : paneIndex_(paneIndex),
      addresses_(Key("MyRecent Folder List%u", static_cast<unsigned>(paneIndex)), "MyFolder"),
      filters_(Key("MyRecent Filter List%u", static_cast<unsigned>(paneIndex)), "MyFilter"),
      ftpAddresses_(Key("MyRecent FTP Folder List%u", static_cast<unsigned>(paneIndex)), "MyFolder") {
    // "/data/Photos" and "/data/photos" are two folders; filters are kept in lower case.
    addresses_.SetCaseSensitive(true);
    ftpAddresses_.SetCaseSensitive(true);
    ftpAddresses_.SetFormerPrefix("MyFtpFolder");
}

void ListPaneState::AddAddress(const std::string& text, const std::string& entry) {
    // An entry equal to its text is passed as empty, so the item does not hold the same string
    // twice.
    addresses_.Add(text, entry == text ? std::string() : entry);
}

void ListPaneState::Load(const plat::Profile& profile) {
    const unsigned pane = static_cast<unsigned>(paneIndex_);
    int word = profile.GetInt(kSection, Key("list type%u", pane), kViewList);
    // SetViewMode leaves the mode alone when the stored number is out of range, so the fallback is
    // set here.
    if (!SetViewMode(word)) viewMode_ = kViewList;
    slider_ = std::clamp(profile.GetInt(kSection, Key("slider%u", pane), kSliderDefault), kSliderMin, kSliderMax);
    // The program's stored sort key is where every list starts.
    SetSortKey(profile.GetInt(kSection, "sort", kColName));
    // The three filter flags start as include folders on, the others off: their saved values
    // are not read back.
    includeFolders_ = true;
    addTypes_ = false;
    excludeTypes_ = false;
    showFilterBar_ = profile.GetInt(kSection, Key("tool search bar%u", pane), 1) != 0;
    addresses_.Load(profile);
    ftpAddresses_.Load(profile);
    filters_.Load(profile);
}

void ListPaneState::Save(plat::Profile& profile) const {
    const unsigned pane = static_cast<unsigned>(paneIndex_);
    plat::Profile::Batch batch(profile);
    profile.WriteInt(kSection, Key("list type%u", pane), viewMode_);
    profile.WriteInt(kSection, Key("include folder%u", pane), includeFolders_ ? 1 : 0);
    profile.WriteInt(kSection, Key("add type%u", pane), addTypes_ ? 1 : 0);
    profile.WriteInt(kSection, Key("exclude type%u", pane), excludeTypes_ ? 1 : 0);
    profile.WriteInt(kSection, Key("slider%u", pane), slider_);
    const auto& items = addresses_.Items();
    // The selected position is looked up by the shown text; -1 says that the current folder is not
    // in the list.
    const auto shown =
        std::find_if(items.begin(), items.end(), [&](const HistoryComboItem& i) { return i.text == currentFolder_; });
    addresses_.Save(profile, currentFolder_, shown == items.end() ? -1 : int(shown - items.begin()));
    const auto& ftpItems = ftpAddresses_.Items();
    // The FTP list has no current entry of its own here, so its first item is saved as the
    // selected one, or -1 when it is empty.
    ftpAddresses_.Save(profile, ftpItems.empty() ? std::string() : ftpItems.front().text, ftpItems.empty() ? -1 : 0);
    profile.WriteInt(kSection, Key("tool search bar%u", pane), showFilterBar_ ? 1 : 0);
    const auto& filters = filters_.Items();
    // Matched by data, because the shortened texts of two long filters could be equal.
    const auto used =
        std::find_if(filters.begin(), filters.end(), [&](const HistoryComboItem& i) { return i.data == typeFilter_; });
    filters_.Save(profile, FilterComboText(typeFilter_), used == filters.end() ? -1 : int(used - filters.begin()));
}

bool ListPaneState::SetViewMode(int mode) {
    // Checked before the narrowing to 16 bits; otherwise 65536 would turn into mode 0.
    if (mode < 0 || mode >= kViewModeCount) return false;
    viewMode_ = static_cast<uint16_t>(mode);
    return true;
}

// Returns whether the value changed after clamping, so pushing past an end that is already reached
// gives false.
bool ListPaneState::SetSlider(int value) {
    value = std::clamp(value, kSliderMin, kSliderMax);
    if (value == slider_) return false;
    slider_ = value;
    return true;
}

std::string ListPaneState::CaptionText() const {
    std::string text = currentFolder_;
    if (!IsAllTypesFilter(typeFilter_)) text += LoadResourceText(82);
    return text;
}

// Each column remembers its direction. After sorting Name downwards, a click on Size and then one
// on Name sorts Name downwards again; a second click on the same column reverses it.
void ListPaneState::ClickColumn(int column) {
    if (column < 0 || column >= kListColumnCount) return;
    if (column == sort_.key)
        ReverseSort();
    else
        sort_.key = column;
}

void ListPaneState::ReverseSort() {
    if (sort_.key < 0 || sort_.key >= kListColumnCount) return;
    auto& d = sort_.directions[static_cast<size_t>(sort_.key)];
    d = d < 0 ? 1 : -1;
}

void ListPaneState::SetSortKey(int key) {
    if (key >= 0 && key < kListColumnCount) sort_.key = key;
}

// Ignored during a Back or Forward step, where a new entry would disturb the history being walked,
// and for an entry that is already the current one, so showing the same place again adds no
// duplicate.
void ListPaneState::RecordVisit(const std::string& entry) {
    if (navigating_ || entry.empty()) return;
    if (history_.GetCurrent() == entry) return;
    history_.Add(entry);
}

namespace {
// Raises the navigating flag for the length of a Back or Forward step, also when `show` throws.
struct NavigatingScope {
    explicit NavigatingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~NavigatingScope() { flag_ = false; }
    bool& flag_;
};
}  // namespace

// `show` runs while the flag is raised, so a RecordVisit it causes has no effect. Returns the
// entry reached, or an empty string when there is nothing to go back to; `show` may be empty.
std::string ListPaneState::GoBack(const std::function<void(const std::string&)>& show) {
    if (!history_.CanStepBack()) return {};
    NavigatingScope scope(navigating_);
    std::string entry = history_.StepBack();
    if (!entry.empty() && show) show(entry);
    return entry;
}

std::string ListPaneState::GoForward(const std::function<void(const std::string&)>& show) {
    if (!history_.CanStepForward()) return {};
    // Must be raised before `show` is called and is lowered on every way out by the scope's
    // destructor.
    NavigatingScope scope(navigating_);
    std::string entry = history_.StepForward();
    if (!entry.empty() && show) show(entry);
    return entry;
}

}  // namespace orv
