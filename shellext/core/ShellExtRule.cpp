/*
 * Picks an item's menu label and turns OVEXT's arguments into a request and Orvix's command line;
 * the name matters only once stat has found something that is not a folder.
 */
#include "shellext/core/ShellExtRule.h"

#include <sys/stat.h>

#include "common/ResourceText.h"

const res::StringTable& OvextStringTable();  // resources/OVEXT/strings.tsv

namespace orv::shellext {

std::string OvextText(unsigned id) {
    const char* text = ::OvextStringTable().Find(id);
    return text ? std::string(text) : std::string();
}

std::string MenuLabel(unsigned id) {
    std::string label;
    for (char c : OvextText(id))
        if (c != '&') label += c;
    return label;
}

// Every stat failure counts as missing, an unreadable parent folder included, so such a path gets
// the browse label.
PathKind GetPathKind(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return PathKind::kMissing;
    return S_ISDIR(st.st_mode) ? PathKind::kDirectory : PathKind::kFile;
}

bool IsAlbumName(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    // Four is the dot plus three letters: "a.b.ALB" has size 7 and its last dot at 4, leaving 3 +
    // 1 = 4 with the dot counted as 7 - 4 + 1.
    if (dot == std::string::npos || name.size() - dot != 4) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == "alb";
}

unsigned LabelIdFor(const std::filesystem::path& path) {
    if (GetPathKind(path) != PathKind::kFile) return kBrowseText;
    return IsAlbumName(path) ? kOpenText : kPreviewText;
}

// Arguments that match neither form leave the default kUsage; --label takes exactly one path,
// while "--" accepts further ones.
OvextRequest ParseOvextArguments(const std::vector<std::string>& args) {
    OvextRequest r;
    if (args.size() == 2 && args[0] == "--label" && !args[1].empty()) {
        r.kind = OvextRequest::kLabel;
        r.path = args[1];
    } else if (args.size() >= 2 && args[0] == "--" && !args[1].empty()) {
        // Only the first item counts, however many were chosen.
        r.kind = OvextRequest::kStart;
        r.path = args[1];
    }
    return r;
}

std::vector<std::string> OrvixArguments(const std::filesystem::path& ovextFolder, const std::string& path) {
    return {(ovextFolder / "Orvix").string(), "--", path};
}

}  // namespace orv::shellext
