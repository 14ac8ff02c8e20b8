/*
 * Turns a directory tree into a tree of menu entries. ReadSendToFolder guards the depth and starts
 * ReadLevel, which lists one directory, sorts each name into a kind by its lstat type and, for
 * desktop entries, by their Type= value, then calls itself for real subfolders. Link entries are
 * resolved through LinkEntryFolder, which can also be called alone. What cannot be read or
 * classified is skipped without an error, so callers see a shorter list, not a failure.
 */
#include "platform/shell/SendToFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <glib.h>

#include "platform/shell/AppLaunch.h"
#include "platform/shell/ShellFolder.h"

namespace plat::shell {

namespace {

// The size test must come first: for a name shorter than the suffix, s.size() - n would wrap
// around and compare would throw. The match is case-sensitive.
bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Type= of a desktop entry; "" when it cannot be read.
std::string EntryType(GKeyFile* key) {
    char* type = g_key_file_get_string(key, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr);
    std::string out = type ? type : "";
    g_free(type);
    return out;
}

// Takes the translation for the current locale when the entry has one, else the plain value. A
// missing key gives null, which std::string must not be built from.
std::string EntryString(GKeyFile* key, const char* name) {
    char* value = g_key_file_get_locale_string(key, G_KEY_FILE_DESKTOP_GROUP, name, nullptr, nullptr);
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

// stat follows symbolic links, so a link to a folder counts as one and a dangling link does not.
bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends to `out` and then sorts the whole of it, so callers pass an empty vector. A folder that
// cannot be opened adds nothing; as a subfolder it still shows up, as a submenu without children.
void ReadLevel(const std::string& folder, int depthLeft, std::vector<SendToEntry>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Names are gathered and the directory closed before any recursion, so nested levels do not
    // each hold a descriptor open.
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        // Also drops "." and "..", which would otherwise be entered as subfolders.
        if (name.empty() || name.front() == '.') continue;
        names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat lst;
        // lstat, not stat: a link to a folder must reach the link branch below rather than be
        // descended into, which could loop.
        if (::lstat(path.c_str(), &lst) != 0) continue;
        SendToEntry e;
        e.path = path;
        e.name = DisplayFileName(name);
        if (S_ISDIR(lst.st_mode)) {
            // With a maxDepth of 2, the top level arrives with 2 and reads its subfolders with 1;
            // folders inside those are left out altogether.
            if (depthLeft <= 1) continue;
            e.kind = SendToEntry::Kind::kSubmenu;
            e.iconName = "folder";
            ReadLevel(path, depthLeft - 1, e.children);
        } else if (S_ISLNK(lst.st_mode)) {
            // A link to a file is dropped here, even when it leads to a ".desktop" file.
            if (!IsFolder(path)) continue;
            e.kind = SendToEntry::Kind::kFolder;
            char* resolved = ::realpath(path.c_str(), nullptr);
            if (!resolved) continue;
            e.target = resolved;
            ::free(resolved);
            e.iconName = "folder";
        } else if (S_ISREG(lst.st_mode) && EndsWith(name, ".desktop")) {
            GKeyFile* key = g_key_file_new();
            const bool loaded = g_key_file_load_from_file(key, path.c_str(), G_KEY_FILE_NONE, nullptr);
            // A file that failed to load gets an empty type and so falls to the last branch, which
            // frees the key and skips it.
            const std::string type = loaded ? EntryType(key) : "";
            if (type == "Application") {
                AppChoice app;
                if (!ReadDesktopApp(path, app)) {
                    g_key_file_free(key);
                    continue;
                }
                e.kind = SendToEntry::Kind::kApplication;
                e.name = app.name;
                e.iconName = app.iconName;
            } else if (type == "Link") {
                e.target = LinkEntryFolder(path);
                if (e.target.empty()) {
                    g_key_file_free(key);
                    continue;
                }
                e.kind = SendToEntry::Kind::kFolder;
                const std::string shown = EntryString(key, G_KEY_FILE_DESKTOP_KEY_NAME);
                // Without a Name= the entry keeps its file name, ".desktop" included.
                if (!shown.empty()) e.name = shown;
                e.iconName = "folder";
            } else {
                g_key_file_free(key);
                continue;
            }
            g_key_file_free(key);
        } else {
            continue;
        }
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const SendToEntry& a, const SendToEntry& b) {
        // Keys put digit runs in order of value, so "file9" comes before "file10"; names with
        // equal keys, such as "A" and "a", are ordered by their bytes.
        const std::string ka = NameSortKey(a.name), kb = NameSortKey(b.name);
        return ka != kb ? ka < kb : a.name < b.name;
    });
}

}  // namespace

std::string LinkEntryFolder(const std::string& desktopFile) {
    GKeyFile* key = g_key_file_new();
    std::string out;
    if (g_key_file_load_from_file(key, desktopFile.c_str(), G_KEY_FILE_NONE, nullptr) && EntryType(key) == "Link") {
        char* url = g_key_file_get_string(key, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_URL, nullptr);
        if (url) {
            // Only local file URLs: another host or scheme is no folder here.
            if (char* path = g_filename_from_uri(url, nullptr, nullptr)) {
                if (IsFolder(path)) out = path;
                g_free(path);
            } else if (url[0] == '/' && IsFolder(url)) {
                out = url;
            }
            g_free(url);
        }
    }
    g_key_file_free(key);
    return out;
}

std::vector<SendToEntry> ReadSendToFolder(const std::string& folder, int maxDepth) {
    std::vector<SendToEntry> out;
    // ReadLevel lists its folder before it looks at the depth, so a limit below 1 has to be
    // stopped here.
    if (maxDepth < 1) return out;
    ReadLevel(folder, maxDepth, out);
    return out;
}

}  // namespace plat::shell
