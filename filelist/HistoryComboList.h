#pragma once
// The items of a history combo box (the address and filter boxes of a list pane): a shown text
// and a data text each, newest first, kept in the profile as "<prefix><n>" = text "|" data (or
// the text alone without data) and "<prefix>" = the current item.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Profile;
}

namespace orv {

struct HistoryComboItem {
    std::string text;
    std::string data;
    bool operator==(const HistoryComboItem&) const = default;
};

inline constexpr size_t kHistoryComboCapacity = 21;

class HistoryComboList {
public:
    HistoryComboList(std::string section, std::string prefix)
        : section_(std::move(section)), prefix_(std::move(prefix)) {}

    // Folder names and remote server paths differ by case: such a list compares its items with
    // case.
    void SetCaseSensitive(bool on) { caseSensitive_ = on; }
    // The prefix an earlier version wrote its items under: read when the list has none of its own.
    void SetFormerPrefix(std::string prefix) { formerPrefix_ = std::move(prefix); }

    // Puts the item at the top. The text loses its leading and trailing blanks; an older item
    // with the same text and data (compared without case) goes; the oldest beyond the capacity
    // drops. An item with an empty text is not added.
    void Add(std::string text, std::string data);
    const std::vector<HistoryComboItem>& Items() const { return items_; }
    // Forgets every item and the current one; a Save then leaves the stored section empty.
    void Clear();
    // Counts every change, so that a view knows when to rebuild its list.
    uint64_t Revision() const { return revision_; }

    // Reads "<prefix>0", "<prefix>1", ... up to the first missing or empty value, and the
    // current item; replaces the items.
    void Load(const plat::Profile& profile);
    // The index of the item equal to the current item read by Load; -1 when none.
    int Selected() const { return selected_; }
    // Writes the items and, as the current item, the edit text with the data of the item
    // selected (none when `selected` is out of range or its item has no data).
    void Save(plat::Profile& profile, const std::string& editText, int selected) const;

    // "text|data" or "text"; and the split at the first "|". A "|" or "%" of the text is written
    // "%7C" or "%25" (folder names may hold a "|"); the data is written as it is.
    static std::string Join(const HistoryComboItem& item);
    static HistoryComboItem Split(const std::string& value);

private:
    std::string section_;
    std::string prefix_;
    std::vector<HistoryComboItem> items_;
    int selected_ = -1;
    std::string formerPrefix_;
    bool caseSensitive_ = false;
    uint64_t revision_ = 0;
};

}  // namespace orv
