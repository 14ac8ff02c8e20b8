/*
 * Keeps the recent-file list in memory, newest first, and turns it into menu texts and numbered
 * profile values; it also formats the list of open documents. Adding and loading both keep paths
 * unique and within the capacity. Changes reach the profile only through Save.
 */
#include "editorapp/core/EditorDocuments.h"

#include <algorithm>

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "texteditor/EditDocument.h"

namespace orv::textavo {

std::string NewHtmlSkeleton() { return LoadResourceText(40032); }

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    Remove(path);
    entries_.insert(entries_.begin(), path);
    // With eight entries held, a new ninth path drops the oldest.
    if (entries_.size() > kCapacity) entries_.resize(kCapacity);
}

void RecentFileList::Remove(const std::string& path) {
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
}

std::string RecentFileList::MenuText(size_t i) const {
    if (i >= entries_.size()) return {};
    std::string text = AbbreviatePathTitle(entries_[i], kDisplayChars);
    // A "&" in a name is shown, not taken for the mnemonic.
    std::string shown;
    // Doubled after the shortening, so the extra characters don't count towards the 30: the text
    // "/a&b.c" of entry 0 becomes "&1 /a&&b.c".
    for (char c : text) {
        if (c == '&') shown += '&';
        shown += c;
    }
    return "&" + std::to_string(i + 1) + " " + shown;
}

void RecentFileList::Load(const plat::Profile& profile) {
    entries_.clear();
    for (size_t i = 1; i <= kCapacity; ++i) {
        std::string path = profile.GetString(kSection, "MyFile" + std::to_string(i));
        // A skipped value leaves no gap: MyFile1 and MyFile3 alone load as entries 0 and 1.
        if (path.empty() || std::find(entries_.begin(), entries_.end(), path) != entries_.end()) continue;
        entries_.push_back(std::move(path));
    }
}

void RecentFileList::Save(plat::Profile& profile) const {
    plat::Profile::Batch batch(profile);
    for (size_t i = 1; i <= kCapacity; ++i) {
        const std::string key = "MyFile" + std::to_string(i);
        // Slots past the end are deleted; otherwise a shortened list would bring old paths back on
        // the next Load.
        if (i <= entries_.size())
            profile.WriteString(kSection, key, entries_[i - 1]);
        else
            profile.DeleteValue(kSection, key);
    }
}

std::string FormatOpenDocumentList(const std::vector<OpenDocumentEntry>& docs) {
    std::string out;
    for (const OpenDocumentEntry& d : docs) {
        if (d.path.empty()) continue;
        out += d.path + ";" + std::to_string(d.code) + "\n";
    }
    return out;
}

}  // namespace orv::textavo
