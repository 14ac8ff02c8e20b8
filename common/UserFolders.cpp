/*
 * Works out where the program's own files and the desktop's special folders live, from the
 * environment, the XDG folders and the resource texts. The user data folder is built from the
 * documents or home folder, and each subfolder is a resource text joined to it. No path is kept
 * between calls at this level, so every getter looks its folder up again.
 */
#include "common/UserFolders.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "common/FileProbes.h"
#include "common/PathHelpers.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "platform/paths/XdgDirs.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// These texts are folder names on disk: a changed text points the program at another folder.
constexpr unsigned kIdsAppTitle = 57344;
constexpr unsigned kIdsListsFolder = 1082;
constexpr unsigned kIdsLogFolder = 1084;
constexpr unsigned kIdsColorTablesFolder = 1085;
constexpr unsigned kIdsOptimizeScriptsFolder = 1086;
constexpr unsigned kIdsDownloadFolder = 1087;
constexpr unsigned kIdsLevelsFilesFolder = 1090;

fs::path SubFolderPath(unsigned nameId) { return JoinPath(GetUserDataFolder().native(), LoadResourceText(nameId)); }

fs::path SubFolder(unsigned nameId) {
    fs::path folder = SubFolderPath(nameId);
    CreateDirectoryPath(folder.native());
    return folder;
}

// $XDG_DATA_HOME (absolute), else ~/.local/share.
fs::path DataHome() {
    const char* v = std::getenv("XDG_DATA_HOME");
    if (v != nullptr && v[0] == '/') return fs::path(v);
    return plat::HomeFolder() / ".local" / "share";
}

fs::path GlibSpecialDir(GUserDirectory which) {
    // GLib caches the user's folder settings; reloading first lets a change made while the program
    // runs take effect.
    g_reload_user_special_dirs_cache();
    const char* d = g_get_user_special_dir(which);
    if (d == nullptr || d[0] != '/') return {};
    // The string belongs to GLib, so it is copied into a path at once.
    return fs::path(d);
}

}  // namespace

fs::path GetModuleFolder() {
    fs::path folder;
    const char* env = std::getenv("ORVELLA_PROGRAM_DIR");
    if (env != nullptr && env[0] == '/') {
        folder = fs::path(env);
    } else {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        // An unreadable link gives an empty path, without the trailing "/" that other results
        // have.
        if (ec || exe.empty()) return {};
        folder = exe.parent_path();
    }
    std::string s = folder.native();
    AddBackslash(s);
    return fs::path(s);
}

fs::path UserDataFolderFor(const fs::path& documents, const fs::path& home) {
    const fs::path& base = documents.empty() ? home : documents;
    return fs::path(JoinPath(base.native(), LoadResourceText(kIdsAppTitle)));
}

fs::path GetUserDataFolder() { return UserDataFolderFor(plat::DocumentsFolder(), plat::HomeFolder()); }

fs::path GetListsFolder() { return SubFolder(kIdsListsFolder); }
fs::path GetLogFolder() { return SubFolder(kIdsLogFolder); }
fs::path GetColorTablesFolder() { return SubFolder(kIdsColorTablesFolder); }
fs::path GetOptimizeScriptsFolder() { return SubFolder(kIdsOptimizeScriptsFolder); }
fs::path GetDownloadFolder() { return SubFolder(kIdsDownloadFolder); }
fs::path DownloadFolderPath() { return SubFolderPath(kIdsDownloadFolder); }
fs::path GetLevelsFilesFolder() { return SubFolder(kIdsLevelsFilesFolder); }

fs::path GetProgramTempFolder() { return ProgramTempFolder(); }

// Only looks folders up: nothing is created or checked on disk, so a returned folder may not exist
// yet.
int GetSpecialFolderPath(int csidl, fs::path& out) {
    out.clear();
    switch (csidl) {
    case 0:
    case 16: out = GlibSpecialDir(G_USER_DIRECTORY_DESKTOP); break;
    case 2:
    case 11: out = DataHome() / "applications"; break;
    case 5: {
        fs::path docs = plat::DocumentsFolder();
        // Documents fall back to the home folder; the desktop, music, video and picture folders
        // have no such fallback here and give 0 when they are not set.
        out = docs.empty() ? plat::HomeFolder() : docs;
        break;
    }
    case 7: out = plat::ConfigHome() / "autostart"; break;
    case 13: out = GlibSpecialDir(G_USER_DIRECTORY_MUSIC); break;
    case 14: out = GlibSpecialDir(G_USER_DIRECTORY_VIDEOS); break;
    case 39: out = GlibSpecialDir(G_USER_DIRECTORY_PICTURES); break;
    case 26: out = plat::ConfigHome(); break;
    case 28: out = DataHome(); break;
    case 40: out = plat::HomeFolder(); break;
    default: break;
    }
    return out.empty() ? 0 : 1;
}

int GetStartMenuFolder(fs::path& out) {
    out.clear();
    fs::path folder = DataHome() / "applications";
    // Here a folder that cannot be made is a failure, unlike the user data subfolders, whose path
    // is returned regardless.
    if (!CreateDirectoryPath(folder.native())) return 0;
    out = folder;
    return 1;
}

int GetDesktopShortcutFolder(fs::path& out) {
    out.clear();
    fs::path folder = GlibSpecialDir(G_USER_DIRECTORY_DESKTOP);
    // GLib can name a desktop folder that is not on disk, so its presence is checked; it is not
    // created.
    if (folder.empty() || !IsFolderPath(folder.native())) return 0;
    out = folder;
    return 1;
}

}  // namespace orv
