/*
 * Decides what opens when the current file may be a shortcut. PlanOpenCurrentFile classifies the
 * path with ShortcutKindOf, gets a target from the caller's resolver or from ReadDesktopLink, and
 * then checks on disk that the chosen file exists. Classifying and resolving both parse through
 * ReadDesktopEntry, so a ".desktop" link is read twice on the way to its target. No state is kept
 * between calls.
 */
#include "app/core/ShortcutTarget.h"

#include <cctype>
#include <fstream>
#include <string>

namespace orv::app {
namespace {

namespace fs = std::filesystem;

// Lower-casing lets "A.LNK" match ".lnk". A file named just ".lnk" has no extension for
// std::filesystem, so it is no shortcut by name.
std::string LowerExtension(const fs::path& p) {
    std::string ext = p.filename().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both hex digits are checked first because std::stoi throws on text without digits; "%41"
        // gives "A", while "%4" or "%zz" stays as written.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct DesktopEntry {
    std::string type;
    std::string url;
};

// Nullopt means the file was not read; a readable file without the main group gives an entry with
// empty fields. Of a repeated key the last value stays.
std::optional<DesktopEntry> ReadDesktopEntry(const fs::path& p) {
    std::error_code ec;
    // Only a regular file of a sensible size is read (never a FIFO or a device).
    if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) > (1u << 20)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    DesktopEntry e;
    bool inMain = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        // The first "=" divides the line, so a value may contain more of them.
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Type") e.type = value;
        if (key == "URL") e.url = value;
    }
    return e;
}

}  // namespace

ShortcutKind ShortcutKindOf(const fs::path& p) {
    const std::string ext = LowerExtension(p);
    if (ext == ".lnk") return ShortcutKind::Lnk;
    if (ext == ".desktop") {
        std::optional<DesktopEntry> e = ReadDesktopEntry(p);
        if (e && e->type == "Link") return ShortcutKind::DesktopLink;
    }
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it. A ".desktop" file
    // that is not of Type=Link can still be a Symlink here.
    if (fs::is_symlink(fs::symlink_status(p, ec))) return ShortcutKind::Symlink;
    return ShortcutKind::None;
}

std::optional<fs::path> ReadDesktopLink(const fs::path& p) {
    std::optional<DesktopEntry> e = ReadDesktopEntry(p);
    if (!e || e->type != "Link" || e->url.empty()) return std::nullopt;
    std::string url = e->url;
    constexpr std::string_view kFile = "file://";
    if (url.compare(0, kFile.size(), kFile) == 0) {
        url = PercentDecode(std::string_view(url).substr(kFile.size()));
        // "file://host/path": only the local host's files are files here.
        if (url.empty() || url[0] != '/') {
            if (url.compare(0, 10, "localhost/") != 0) return std::nullopt;
            // Nine characters go, so the slash stays: "localhost/home/a" becomes "/home/a".
            url.erase(0, 9);
        }
    }
    // A decoded "%00" would end the path early in system calls that take C strings.
    if (url.empty() || url[0] != '/' || url.find('\0') != std::string::npos) return std::nullopt;
    return fs::path(url);
}

OpenPlan PlanOpenCurrentFile(const fs::path& openPath, const fs::path& displayPath, const LnkResolver& lnk) {
    OpenPlan plan;
    plan.file = openPath;
    plan.display = displayPath;
    std::optional<fs::path> target;
    bool resolved = false;
    switch (ShortcutKindOf(openPath)) {
    case ShortcutKind::Lnk:
        if (lnk) target = lnk(openPath);
        resolved = true;
        break;
    case ShortcutKind::DesktopLink:
        target = ReadDesktopLink(openPath);
        resolved = true;
        break;
    case ShortcutKind::Symlink:
    case ShortcutKind::None: break;
    }
    if (resolved && target) {
        plan.file = *target;
        plan.display = *target;
        plan.mode = kOpenShortcutTarget;
    }
    // A resolved target, or the file itself (a symbolic link is followed here): it must exist.
    std::error_code ec;
    const fs::file_status st = fs::status(plan.file, ec);
    // The plan's file and display stay filled when the target is missing, so callers must look at
    // result.
    if (ec || !fs::exists(st)) plan.result = OpenPlan::TargetMissing;
    return plan;
}

}  // namespace orv::app
