// Name filters of an FTP connection: shell-style wildcards (POSIX fnmatch without flags) and
// plain suffixes, in include and exclude lists of lower-case patterns.
#pragma once

#include <string>
#include <vector>

namespace orv::ftp {

using PatternList = std::vector<std::string>;

// 0 when the name matches, 1 when not, another value for a malformed pattern.
int MatchWildcard(const std::string& pattern, const std::string& name);
bool HasWildcards(const std::string& text);
// True when the pattern is the end of the name ("txt" matches "notes.txt").
bool MatchSuffix(const std::string& name, const std::string& pattern);
bool MatchesAnyPattern(const PatternList& list, const std::string& name);
// Only the part after the last "/" is tested. An absent (null) list does not take part; an
// empty list that is present matches nothing.
bool IsNameAccepted(const std::string& name, const PatternList* include, const PatternList* exclude);

// Cuts a filter text into lower-case pieces: each cut is at the first ";" when the rest holds
// one, else at the first ",", else at the first space. Empty pieces between separators stay.
PatternList SplitFilterText(const std::string& text);
std::string ToLowerAscii(std::string text);

}  // namespace orv::ftp
