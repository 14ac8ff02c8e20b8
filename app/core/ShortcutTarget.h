// What "open the current file" opens when the file is a shortcut: a ".lnk" file (resolved by the
// shell-link reader when one is registered), a ".desktop" entry of Type=Link, or a symbolic link
// (which the open follows). Only the file name's extension decides, never a folder's name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace orv::app {

// Open mode of a file reached through a shortcut.
inline constexpr uint16_t kOpenShortcutTarget = 1;

enum class ShortcutKind { None, Lnk, DesktopLink, Symlink };
// By the name's extension (".lnk"; ".desktop" whose entry is of Type=Link), then a symbolic link.
ShortcutKind ShortcutKindOf(const std::filesystem::path& p);

// The target of a ".desktop" entry of Type=Link whose URL is a local file ("file://" URI,
// percent-decoded, or an absolute path); nullopt for any other entry or an unreadable file.
std::optional<std::filesystem::path> ReadDesktopLink(const std::filesystem::path& p);

// Resolves a ".lnk" file without asking the user; nullopt when it cannot.
using LnkResolver = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

struct OpenPlan {
    enum Result { Open, TargetMissing } result = Open;
    std::filesystem::path file;     // what to open
    std::filesystem::path display;  // what the window shows as the file's path
    uint16_t mode = 0;
};
// `openPath` names the file, `displayPath` what to show for it. A shortcut whose target exists
// opens the target (mode 1); one that cannot be resolved opens the shortcut file itself; one
// whose target is missing (a dangling or looping symbolic link too) opens nothing.
OpenPlan PlanOpenCurrentFile(const std::filesystem::path& openPath, const std::filesystem::path& displayPath,
                             const LnkResolver& lnk);

}  // namespace orv::app
