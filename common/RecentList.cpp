/*
 * Keeps a fixed number of texts in memory, newest first, and copies them to and from one profile
 * section. Add and RemoveAt change only the memory; ReadList and WriteList are the calls that
 * touch the profile, so a change lasts only once WriteList has run.
 */
#include "common/RecentList.h"

#include <algorithm>

#include "common/FolderHistory.h"
#include "common/TextFold.h"
#include "platform/profile/Profile.h"

namespace orv {

CRecentList::CRecentList(std::string section, std::string entryFormat, int capacity)
    : CRecentList(std::move(section), std::move(entryFormat), capacity, plat::AppProfile()) {}

// A negative capacity becomes 0. The profile is held by reference and must outlive the list.
CRecentList::CRecentList(std::string section, std::string entryFormat, int capacity, plat::Profile& profile)
    : entries_(size_t(std::max(capacity, 0))),
      section_(std::move(section)),
      entryFormat_(std::move(entryFormat)),
      profile_(profile) {}

CRecentList::~CRecentList() = default;

void CRecentList::RemoveAt(int index) { detail::RemoveEntryAt(entries_, index); }

// Without a match, `found` stays on the last entry, which is then overwritten. From a, b, c, d,
// adding "C" gives C, a, b, d, and adding "x" gives x, a, b, c.
void CRecentList::Add(const std::string& text) {
    if (entries_.empty()) return;
    size_t found = entries_.size() - 1;
    for (size_t i = 0; i + 1 < entries_.size(); ++i) {
        if (EqualNoCase(entries_[i], text)) {
            found = i;
            break;
        }
    }
    std::rotate(entries_.begin(), entries_.begin() + long(found), entries_.begin() + long(found) + 1);
    entries_[0] = text;
}

// "Find%d" with 3 gives "Find3". A second "%d", or a "%" before another character, is copied as it
// stands.
std::string CRecentList::KeyFor(int number) const {
    // The format is expanded here rather than handed to printf: it is data, not code.
    std::string key;
    bool numberDone = false;
    for (size_t i = 0; i < entryFormat_.size(); ++i) {
        const char c = entryFormat_[i];
        if (c == '%' && i + 1 < entryFormat_.size()) {
            const char next = entryFormat_[i + 1];
            if (next == '%') {
                key += '%';
                ++i;
                continue;
            }
            if (next == 'd' && !numberDone) {
                key += std::to_string(number);
                numberDone = true;
                ++i;
                continue;
            }
        }
        key += c;
    }
    return key;
}

void CRecentList::ReadList() {
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i] = profile_.GetString(section_, KeyFor(int(i) + 1), "");
}

bool CRecentList::WriteList() {
    // One save for the whole list; inside the batch the writes only change memory.
    plat::Profile::Batch batch(profile_);
    // Cleared first, so that keys of entries that have since become empty do not come back with
    // the next ReadList.
    profile_.DeleteSection(section_);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].empty()) profile_.WriteString(section_, KeyFor(int(i) + 1), entries_[i]);
    }
    return profile_.Save();
}

}  // namespace orv
