// Uuencoded files (".uue", ".uu") as archives: each "begin" ... "end" section is an entry, the
// text in front of the first section is the listing's comment.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

// The text in front of the first "begin " line, its lines ending in CR LF, cut before the first
// line that would pass kArchiveCommentMax. True when a "begin " line or the size limit stopped
// it, false when the file ended first or cannot be read.
bool ReadUuencodePreamble(const std::filesystem::path& path, std::string& comment);
// The number of closed sections; 0 when the file cannot be read.
int CountUuencodeSections(const std::filesystem::path& path);
// One record per closed section with its name (the begin line after its mode; "part<k>", k
// counted from 1, when the line has no octal mode). Returns the number of closed sections.
int ListUuencodeNames(const std::filesystem::path& path, std::vector<ZIPINFO>& entries);
// Decodes section `index` into `destFolder` under its name. The name is joined only through
// SafeJoin (a name that leads out of the folder fails); the file appears only when complete.
bool ExtractUuencodeSection(const std::filesystem::path& path, const std::filesystem::path& destFolder, int index,
                            ExtractBudget& budget, std::filesystem::path* written = nullptr,
                            std::string* error = nullptr);

// The name a begin line gives its section (`sectionIndex` counts from 0).
std::string UuencodeSectionName(const std::string& beginLine, int sectionIndex);

}  // namespace orv::archives
