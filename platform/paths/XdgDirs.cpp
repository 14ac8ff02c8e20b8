/*
 * Resolves the user's base folders from the environment and creates folders that only the user can
 * enter. The config and state lookups fall back to places under HomeFolder(), while the runtime
 * and documents lookups come back empty when nothing usable is set. None of them creates what it
 * names, so a caller about to write passes the result to EnsurePrivateFolder() first.
 */
#include "platform/paths/XdgDirs.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace plat {
namespace {

fs::path AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // A relative value counts as unset, so that no folder depends on the working directory. An
    // empty value fails the same test, its first character being the terminator.
    if (v == nullptr || v[0] != '/') return {};
    return fs::path(v);
}

}  // namespace

fs::path HomeFolder() {
    if (fs::path h = AbsoluteEnv("HOME"); !h.empty()) return h;
    // Holds the strings of the password record: pw_dir points into it, so it must live until the
    // path has copied the text.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return fs::path(result->pw_dir);
    return fs::path("/");
}

fs::path ConfigHome() {
    if (fs::path p = AbsoluteEnv("XDG_CONFIG_HOME"); !p.empty()) return p;
    return HomeFolder() / ".config";
}

fs::path StateHome() {
    if (fs::path p = AbsoluteEnv("XDG_STATE_HOME"); !p.empty()) return p;
    return HomeFolder() / ".local" / "state";
}

fs::path RuntimeDir() {
    fs::path p = AbsoluteEnv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (!p.empty() && fs::is_directory(p, ec)) return p;
    return {};
}

fs::path DocumentsFolder() {
    // GLib caches the user dirs for the process; reload so changes of the environment (tests) count.
    g_reload_user_special_dirs_cache();
    const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (d == nullptr || d[0] != '/') return {};
    fs::path p(d);
    // GLib answers the home folder itself when no documents folder is configured.
    if (p == HomeFolder()) return {};
    return p;
}

fs::path SettingsFolder() { return ConfigHome() / "Kestrane"; }
fs::path ProgramConfigFolder() { return SettingsFolder() / "Orvella"; }
fs::path ProgramStateFolder() { return StateHome() / "Kestrane" / "Orvella"; }

bool EnsurePrivateFolder(const fs::path& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::path parent = folder.parent_path();
    // mkdir makes one level only, so the parents come first. The recursion ends at an existing
    // folder, at a root (its own parent) or at a relative name without a parent.
    if (!parent.empty() && parent != folder && !EnsurePrivateFolder(parent)) return false;
    // EEXIST can mean that another process made the folder in the meantime, or that a file has the
    // name; the second look tells them apart.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return fs::is_directory(folder, ec);
    return false;
}

}  // namespace plat
