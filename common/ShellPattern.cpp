#include "common/ShellPattern.h"

#include <fnmatch.h>

#include <cerrno>
#include <string>

namespace orv {

int MatchShellPattern(std::string_view pattern, std::string_view text, int flags) {
    if (flags < 0 || flags >= 8) {
        errno = EINVAL;
        return -1;
    }
    // fnmatch's flag values differ from the small numbers callers pass; map them.
    int native = 0;
    if (flags & 1) native |= FNM_NOESCAPE;
    if (flags & 2) native |= FNM_PATHNAME;
    if (flags & 4) native |= FNM_PERIOD;
    const std::string p(pattern);
    const std::string t(text);
    return fnmatch(p.c_str(), t.c_str(), native) == 0 ? 0 : 1;
}

}  // namespace orv
