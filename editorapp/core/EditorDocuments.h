// New documents, the recent-file list and the list of open documents the editor program keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Profile;
}

namespace orv::textavo {

// The choices of the New dialog, in its order.
enum class NewDocumentChoice { Text = 0, Html = 1 };
inline constexpr uint16_t kNewHtmlCode = 557;

// The text a new HTML document starts with (string 40032) and the line (counted from 0) the
// caret stands on: the empty line under the comment.
std::string NewHtmlSkeleton();
inline constexpr int kNewHtmlCaretLine = 9;

// The recent-file list: the newest first, each path once, at most `capacity` entries; the menu
// shows each one shortened to `displayChars` characters.
class RecentFileList {
public:
    static constexpr size_t kCapacity = 8;
    static constexpr size_t kDisplayChars = 30;
    static constexpr char kSection[] = "MyRecent File List";

    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Entries() const { return entries_; }
    // The menu text of entry i ("&1 /home/.../name.c").
    std::string MenuText(size_t i) const;

    // "MyFile1" to "MyFile8"; empty or unreadable values are skipped.
    void Load(const plat::Profile& profile);
    void Save(plat::Profile& profile) const;

private:
    std::vector<std::string> entries_;
};

// "APP"/"Last Doc": one line per open document with a path, "<path>;<type code>\n".
struct OpenDocumentEntry {
    std::string path;
    uint16_t code = 0;
};
std::string FormatOpenDocumentList(const std::vector<OpenDocumentEntry>& docs);

}  // namespace orv::textavo
