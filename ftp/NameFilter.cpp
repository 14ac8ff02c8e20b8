/*
 * Decides whether a name passes an include and an exclude list, and cuts a typed filter text into
 * such lists. A piece with wildcard characters goes to fnmatch and must fit the whole name; a
 * piece without them is compared with the name's end. Splitting lower-cases the patterns but
 * matching compares exact bytes, so upper-case letters in a name fail unless the caller lowers
 * them first.
 */
#include "ftp/NameFilter.h"

#include <fnmatch.h>

namespace orv::ftp {

int MatchWildcard(const std::string& pattern, const std::string& name) {
    const int r = ::fnmatch(pattern.c_str(), name.c_str(), 0);
    if (r == 0) return 0;
    if (r == FNM_NOMATCH) return 1;
    return -1;
}

bool HasWildcards(const std::string& text) { return text.find_first_of("*?[]") != std::string::npos; }

bool MatchSuffix(const std::string& name, const std::string& pattern) {
    return pattern.size() <= name.size() && name.compare(name.size() - pattern.size(), pattern.size(), pattern) == 0;
}

bool MatchesAnyPattern(const PatternList& list, const std::string& name) {
    for (const std::string& p : list) {
        // An empty piece (left between ", ") would match every name as a suffix; it is no
        // pattern, so it matches nothing.
        if (p.empty()) continue;
        // A malformed pattern gives -1 here, which counts as no match.
        if (HasWildcards(p) ? MatchWildcard(p, name) == 0 : MatchSuffix(name, p)) return true;
    }
    return false;
}

bool IsNameAccepted(const std::string& name, const PatternList* include, const PatternList* exclude) {
    const size_t slash = name.rfind('/');
    const std::string tail = slash == std::string::npos ? name : name.substr(slash + 1);
    if (include && exclude) return MatchesAnyPattern(*include, tail) && !MatchesAnyPattern(*exclude, tail);
    if (include) return MatchesAnyPattern(*include, tail);
    if (exclude) return !MatchesAnyPattern(*exclude, tail);
    return true;
}

std::string ToLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

PatternList SplitFilterText(const std::string& textIn) {
    PatternList pieces;
    std::string rest = ToLowerAscii(textIn);
    for (;;) {
        // The separators rank, they are not equal: "A B;c, d" gives "a b", "c", "" and "d", the
        // space in the first piece surviving because ";" was found first.
        size_t cut = rest.find(';');
        if (cut == std::string::npos) cut = rest.find(',');
        if (cut == std::string::npos) cut = rest.find(' ');
        if (cut == std::string::npos) break;
        pieces.push_back(rest.substr(0, cut));
        rest.erase(0, cut + 1);
    }
    if (!rest.empty()) pieces.push_back(rest);
    return pieces;
}

}  // namespace orv::ftp
