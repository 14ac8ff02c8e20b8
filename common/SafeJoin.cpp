/*
 * Turns a foreign name into a path below a base folder, or refuses it with a reason. The name is
 * checked and split as text first; only then is the path built part by part, with a look at the
 * disk after each.
 */
#include "common/SafeJoin.h"

#include <sys/stat.h>

#include <vector>

namespace fs = std::filesystem;

namespace orv {
namespace {

std::optional<fs::path> Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> SafeJoin(const fs::path& base, std::string_view name, std::string* why,
                                 const SafeJoinOptions& options) {
    if (name.empty()) return Refuse(why, "empty name");
    if (name.find('\0') != std::string_view::npos) return Refuse(why, "name holds a NUL byte");
    auto isSep = [&](char c) { return c == '/' || (options.backslashIsSeparator && c == '\\'); };
    if (isSep(name[0])) return Refuse(why, "absolute name");
    // "C:x" names a drive only where names are Windows names; in a POSIX name a colon is a
    // plain character ("A:B.jpg", "J: Smith").
    if (options.backslashIsSeparator && name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return Refuse(why, "name with a drive prefix");

    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is closed too: "a//./b" gives the parts a
    // and b.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSep(name[i])) {
            std::string_view part = name.substr(start, i - start);
            start = i + 1;
            if (part.empty() || part == ".") continue;
            // Refused rather than resolved, so even "a/../b" fails.
            if (part == "..") return Refuse(why, "name with a '..' step");
            parts.push_back(part);
        }
    }
    if (parts.empty()) return Refuse(why, "name without a file part");

    fs::path result = base;
    for (std::string_view part : parts) {
        result /= std::string(part);
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it. A part that does not exist
        // yet passes, and base itself is not examined.
        if (::lstat(result.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return Refuse(why, "name passes through a symbolic link");
    }
    return result;
}

}  // namespace orv
