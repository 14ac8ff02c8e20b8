// The file managers' entries that offer OVEXT's action on a right click, one per label:
// FileManager-Actions entries (PCManFM and others), Nemo actions, KDE service menus (Dolphin),
// and a Nautilus extension (python3-nautilus) that computes the label per item as OVEXT does.
// Every entry starts OVEXT with "--" and the chosen items through the file manager's own field
// codes; no path is ever pasted into a command line but OVEXT's own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::shellext {

struct EntryFile {
    std::filesystem::path path;
    std::string text;
    mode_t mode = 0644;
};

// The entries for OVEXT at `ovext`, under the data folder `dataHome` ($XDG_DATA_HOME).
std::vector<EntryFile> FileManagerEntries(const std::filesystem::path& ovext, const std::filesystem::path& dataHome);

// Writes each entry that is missing (an entry the user changed stays). `programFolder` holds
// OVEXT; the data folder is $XDG_DATA_HOME, else ~/.local/share. False with `error` when one
// could not be written.
bool InstallFileManagerEntries(const std::filesystem::path& programFolder, std::string* error = nullptr);

// A text as a Python bytes literal (every byte outside printable ASCII, and quotes and
// backslashes, as \xNN), so any file name survives.
std::string PythonBytesLiteral(const std::string& bytes);
// A word for a command line parsed by the shell's rules (single quotes; a quote inside as '\'').
std::string ShellQuote(const std::string& word);

}  // namespace orv::shellext
