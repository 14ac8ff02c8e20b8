#pragma once
// The program's entries in the user's desktop: launchers on the desktop, in the applications
// menu and in the session's autostart (started hidden in the notification area), the album file
// type with a handler that opens albums (the file managers' context-menu actions that start OVEXT
// are written by shellext/core). Everything goes into the user's own folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME, the
// desktop folder); nothing needs root.
#include <filesystem>
#include <string>
#include <vector>

namespace orv {

// One argument of an Exec line as the desktop entry format wants it: quoted where it holds a
// reserved character, with '"', '`', '$' and '\' escaped inside the quotes, '%' doubled, and
// then the string escapes of the key file applied (a literal backslash becomes four).
std::string QuoteExecArgument(const std::string& argument);
// A full Exec value: the quoted program and arguments, then field codes (e.g. "%F") unquoted.
std::string ExecLine(const std::vector<std::string>& argv, const std::string& fieldCodes = {});
// A string value of a key file (the Name and Comment keys): '\', line breaks and tabs escaped.
std::string EscapeEntryValue(const std::string& text);

enum class ShortcutPlace { kDesktop, kStartMenu, kStartup };

// The launcher's file in a place: "Orvella.desktop" in the desktop folder, in
// $XDG_DATA_HOME/applications or in $XDG_CONFIG_HOME/autostart.
std::filesystem::path ProgramShortcutPath(ShortcutPlace place);
// The launcher's text: the program started by `program` (the autostart one with
// "/StartupTrayIcon").
std::string ProgramShortcutText(ShortcutPlace place, const std::filesystem::path& program);
// Writes the launcher of a place (replacing an old one whole). False with `error` when the folder
// cannot be made or written (a read-only autostart folder, say).
bool CreateProgramShortcut(ShortcutPlace place, const std::filesystem::path& program, std::string* error = nullptr);
bool HasProgramShortcut(ShortcutPlace place);
// Removes the launcher of a place; true when none is left.
bool DeleteProgramShortcut(ShortcutPlace place);

// The album type ("*.alb", application/x-orvella-album): a shared-mime-info package in
// $XDG_DATA_HOME/mime/packages (the database is then brought up to date) and a handler entry
// that is not shown in menus. Each file is written only when it is missing. False with `error`
// when one could not be written.
bool RegisterShellExtension(const std::filesystem::path& programFolder, std::string* error = nullptr);
// The files RegisterShellExtension writes.
std::vector<std::filesystem::path> ShellExtensionFiles();
inline constexpr const char kAlbumMimeType[] = "application/x-orvella-album";

// The backup and restore programs do not exist on this system: no types are registered for them,
// and the test that asks whether they are registered answers yes.
inline int AreBackupDocumentTypesRegistered() { return 1; }

}  // namespace orv
