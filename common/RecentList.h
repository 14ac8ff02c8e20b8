// A recent-entries list kept in the settings profile (the find form's recent patterns and
// texts, the FTP find dialog's recent searches): a fixed number of texts, newest first, stored
// as section\<entryFormat with the 1-based index>.
#pragma once

#include <string>
#include <vector>

namespace plat {
class Profile;
}

namespace orv {

// The profile sections of the recent lists and their key format.
inline constexpr const char* kRecentFindContentSection = "Recent Find Content List";
inline constexpr const char* kRecentFindSpecSection = "Recent Find Spec List";
inline constexpr const char* kRecentFtpFindSection = "Recent Find List";
inline constexpr const char* kRecentFtpFindAcceptSection = "Recent Find Accept List";
inline constexpr const char* kRecentFtpFindRejectSection = "Recent Find Reject List";
inline constexpr const char* kRecentFindKeyFormat = "Find%d";
inline constexpr int kRecentFindCapacity = 20;

class CRecentList {
public:
    // entryFormat holds one "%d" for the 1-based index ("%%" is a literal percent sign).
    // The profile defaults to the application's.
    CRecentList(std::string section, std::string entryFormat, int capacity);
    CRecentList(std::string section, std::string entryFormat, int capacity, plat::Profile& profile);
    virtual ~CRecentList();

    // As in the folder history: later entries close the gap, the last becomes empty.
    virtual void RemoveAt(int index);
    // The text becomes entry 0. A text already among the first capacity - 1 entries (compared
    // without case) moves to the front, written the new way; otherwise the last entry drops.
    virtual void Add(const std::string& text);
    // Reads every entry from the profile (missing keys read as empty).
    virtual void ReadList();
    // Replaces the profile section with the non-empty entries (empty ones leave gaps in the
    // numbering). False when the profile could not be saved.
    virtual bool WriteList();

    int Capacity() const { return int(entries_.size()); }
    const std::vector<std::string>& Entries() const { return entries_; }
    const std::string& Section() const { return section_; }
    // The key of the 1-based number.
    std::string KeyFor(int number) const;

private:
    std::vector<std::string> entries_;  // index 0 the newest
    std::string section_;
    std::string entryFormat_;
    plat::Profile& profile_;
};

}  // namespace orv
