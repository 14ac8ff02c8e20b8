// Shell-style name matching ("*", "?", bracket sets, "\" escapes) over the C library's fnmatch.
#pragma once

#include <string_view>

namespace orv {

// 0 when `text` matches `pattern`, 1 when it does not, -1 (errno EINVAL) when `flags` is 8 or
// more. Flags 0 to 7 are fnmatch's FNM_NOESCAPE (1), FNM_PATHNAME (2) and FNM_PERIOD (4); with
// flags 0 "*" also matches "/" and a leading ".". The comparison is case-sensitive. Bytes after
// an embedded NUL in either argument are not compared (the C strings end there).
int MatchShellPattern(std::string_view pattern, std::string_view text, int flags);

}  // namespace orv
