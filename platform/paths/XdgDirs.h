// The per-user base folders of the XDG base-directory rules.
#pragma once

#include <filesystem>

namespace plat {

// $HOME, else the password database's home folder, else "/".
std::filesystem::path HomeFolder();
// $XDG_CONFIG_HOME (absolute), else ~/.config.
std::filesystem::path ConfigHome();
// $XDG_STATE_HOME (absolute), else ~/.local/state.
std::filesystem::path StateHome();
// $XDG_RUNTIME_DIR when set, absolute and an existing folder; else empty.
std::filesystem::path RuntimeDir();
// The user's documents folder (xdg-user-dirs), else empty.
std::filesystem::path DocumentsFolder();

// Where the program keeps its settings files: ConfigHome()/Kestrane.
std::filesystem::path SettingsFolder();
// The program's own configuration files: ConfigHome()/Kestrane/Orvella.
std::filesystem::path ProgramConfigFolder();
// Undo files and other state: StateHome()/Kestrane/Orvella.
std::filesystem::path ProgramStateFolder();

// Creates the folder and its missing parents, new ones with mode 0700. True when it exists after.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

}  // namespace plat
