/*
 * Turns a place or the album type into a path and a text, then writes the text under the user's
 * own folders. For a launcher, the path and the text are computed separately and meet in
 * WriteEntryFile, which the album registration uses too. Nothing is remembered between calls: what
 * exists is read from the disk each time. The product name is part of a launcher's file name, so
 * finding or deleting a launcher needs the same resource text as when it was created.
 */
#include "common/DesktopEntries.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/Process.h"
#include "common/ResourceText.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/paths/XdgDirs.h"

namespace orv {

namespace fs = std::filesystem;

namespace desktop_entries {

constexpr unsigned kProductText = 57344;  // "Orvella"
constexpr const char kTrayArgument[] = "/StartupTrayIcon";
constexpr const char kUpdateMimeDatabase[] = "/usr/bin/update-mime-database";

// The fallback matters because the result is also a file name: an empty one would give a hidden
// file called ".desktop".
std::string EntryProduct() {
    std::string name = LoadResourceText(kProductText);
    return name.empty() ? std::string("Orvella") : name;
}

// A relative or empty value is ignored, as the XDG base directory rules ask; otherwise the files
// would land relative to the current folder.
fs::path EntryDataHome() {
    const char* v = std::getenv("XDG_DATA_HOME");
    if (v != nullptr && v[0] == '/') return fs::path(v);
    return plat::HomeFolder() / ".local" / "share";
}

// GLib keeps the special folders in a cache for the life of the process. Without the reload, a
// desktop folder moved by the user meanwhile would still be reported at its old place.
fs::path EntryDesktopFolder() {
    g_reload_user_special_dirs_cache();
    const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    if (d != nullptr && d[0] == '/') return fs::path(d);
    return plat::HomeFolder() / "Desktop";
}

// The result of create_directories is not read; success is decided by the three steps of the
// output file, and their error text is what the caller gets. The mode is set by path, so it has to
// come after Commit has put the file there.
bool WriteEntryFile(const fs::path& path, const std::string& text, mode_t mode, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    plat::AtomicOutputFile out;
    if (!out.Open(path) || !out.Write(text) || !out.Commit()) {
        if (error) *error = path.string() + ": " + out.Error();
        out.Abort();
        return false;
    }
    ::chmod(path.c_str(), mode);
    return true;
}

fs::path AlbumPackagePath() { return EntryDataHome() / "mime" / "packages" / "orvella-album.xml"; }
fs::path AlbumHandlerPath() { return EntryDataHome() / "applications" / "orvella-album.desktop"; }

// Enough for element text only: quotes stay as they are, so the result does not belong in an
// attribute value.
std::string EntryXmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace desktop_entries

using namespace desktop_entries;

// Works in one pass, so a backslash it adds is not escaped again.
std::string EscapeEntryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// Two layers, and their order matters: a reader first undoes the key file escapes, then the
// quoting. So a$b becomes "a\$b" by the quoting and "a\\$b" in the file.
std::string QuoteExecArgument(const std::string& argument) {
    // Always quoted: the quoting rule allows it for any argument, and no reserved character can
    // then slip through.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A single '%' would start a field code: 50% is written as 50%%.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return EscapeEntryValue(quoted);
}

// An empty argument becomes "" and so keeps its position. Field codes must stay outside the
// quotes, where the desktop expands them.
std::string ExecLine(const std::vector<std::string>& argv, const std::string& fieldCodes) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += ' ';
        line += QuoteExecArgument(a);
    }
    if (!fieldCodes.empty()) line += ' ' + fieldCodes;
    return line;
}

fs::path ProgramShortcutPath(ShortcutPlace place) {
    const std::string file = EntryProduct() + ".desktop";
    switch (place) {
    case ShortcutPlace::kDesktop: return EntryDesktopFolder() / file;
    case ShortcutPlace::kStartMenu: return EntryDataHome() / "applications" / file;
    case ShortcutPlace::kStartup: return plat::ConfigHome() / "autostart" / file;
    }
    // Reached only with a value outside the enum.
    return {};
}

std::string ProgramShortcutText(ShortcutPlace place, const fs::path& program) {
    const std::string product = EscapeEntryValue(EntryProduct());
    std::string text =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + product + "\nComment=Shortcut to " + product + "\n";
    // A session start passes no files, so the autostart entry takes no field code and claims no
    // types. The others accept several files or folders in one start through %F.
    if (place == ShortcutPlace::kStartup) {
        text += "Exec=" + ExecLine({program.string(), kTrayArgument}) + "\n";
    } else {
        text += "Exec=" + ExecLine({program.string()}, "%F") + "\n";
        text +=
            "Categories=System;FileTools;FileManager;\nMimeType=inode/directory;" + std::string(kAlbumMimeType) + ";\n";
    }
    text += "Icon=system-file-manager\nTerminal=false\n";
    return text;
}

bool CreateProgramShortcut(ShortcutPlace place, const fs::path& program, std::string* error) {
    // A launcher on the desktop must be executable for the desktop to start it.
    const mode_t mode = place == ShortcutPlace::kDesktop ? 0755 : 0644;
    return WriteEntryFile(ProgramShortcutPath(place), ProgramShortcutText(place, program), mode, error);
}

bool HasProgramShortcut(ShortcutPlace place) {
    std::error_code ec;
    return fs::is_regular_file(ProgramShortcutPath(place), ec);
}

// The outcome of remove is not used, since it also returns false for a file that was not there;
// looking again answers what the caller wants to know.
bool DeleteProgramShortcut(ShortcutPlace place) {
    std::error_code ec;
    fs::remove(ProgramShortcutPath(place), ec);
    return !HasProgramShortcut(place);
}

std::vector<fs::path> ShellExtensionFiles() { return {AlbumPackagePath(), AlbumHandlerPath()}; }

bool RegisterShellExtension(const fs::path& programFolder, std::string* error) {
    // Escaped for the key file only. The XML package below takes the raw name through its own
    // escaping, because the two formats reserve different characters.
    const std::string product = EscapeEntryValue(EntryProduct());
    const fs::path orvix = programFolder / "Orvix";
    std::error_code ec;
    bool ok = true;
    // Returns whether the file was missing and a write was tried, not whether the write succeeded;
    // failures are collected in ok.
    auto writeOnce = [&](const fs::path& path, const std::string& text, mode_t mode = 0644) {
        if (fs::exists(path, ec)) return false;
        if (!WriteEntryFile(path, text, mode, error)) ok = false;
        return true;
    };
    const bool newType =
        writeOnce(AlbumPackagePath(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                  "  <mime-type type=\"" +
                      std::string(kAlbumMimeType) + "\">\n    <comment>" + EntryXmlEscape(EntryProduct()) +
                      " album</comment>\n    <glob pattern=\"*.alb\"/>\n  </mime-type>\n</mime-info>\n");
    // Runs only for a package written just now. A system without the tool is not an error: the
    // step is skipped.
    if (newType && ok && ::access(kUpdateMimeDatabase, X_OK) == 0) {
        if (RunProcess({kUpdateMimeDatabase, (EntryDataHome() / "mime").string()}) != 0) {
            if (error) *error = "update-mime-database failed";
            ok = false;
        }
    }
    // Tried even when the package failed, so one bad folder does not block the other file. If both
    // fail, error holds the later message.
    writeOnce(AlbumHandlerPath(), "[Desktop Entry]\nType=Application\nName=" + product +
                                      "\nExec=" + ExecLine({orvix.string()}, "%f") + "\nMimeType=" + kAlbumMimeType +
                                      ";\nNoDisplay=true\nTerminal=false\n");
    return ok;
}

}  // namespace orv
