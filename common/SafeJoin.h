// The one way a name that comes from outside (an archive entry, an FTP listing, a mail part, a
// drag payload) becomes a local path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct SafeJoinOptions {
    // Names written on Windows use '\' between folders; treat it as a separator (so "..\x" is
    // caught) and "C:" at the start as a drive. Off only where the peer is known to speak POSIX
    // names: then "\" and ":" are plain characters of a name.
    bool backslashIsSeparator = true;
};

// base / name, or nullopt with the reason in *why when the name is unsafe:
// empty, absolute ("/x"; with Windows names also "\x", "C:x", "C:\x", "\\server\x"), holding a NUL byte, holding a ".."
// step, or passing through a symlink that already exists below base.
// "." steps and repeated separators are dropped. The result is always inside base.
std::optional<std::filesystem::path> SafeJoin(const std::filesystem::path& base, std::string_view name,
                                              std::string* why = nullptr, const SafeJoinOptions& options = {});

}  // namespace orv
