/*
 * Converts between a file list and the copied-files clipboard text, building on the URI list form
 * of FileDropList.
 */
#include "filelist/ListClipboard.h"

#include <sstream>

namespace orv {

std::string GnomeCopiedFiles(const FileDropList& files, bool cut) {
    std::string out = cut ? "cut" : "copy";
    std::istringstream uris(files.ToUriList());
    for (std::string line; std::getline(uris, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out += "\n" + line;
    }
    return out;
}

bool ParseGnomeCopiedFiles(const std::string& text, FileDropList& files, bool& cut) {
    // Without a line break the whole text is the verb and the file list comes back empty. On
    // false, both outputs stay untouched.
    const size_t eol = text.find('\n');
    const std::string verb = text.substr(0, eol);
    if (verb != "copy" && verb != "cut") return false;
    cut = verb == "cut";
    files = eol == std::string::npos ? FileDropList() : FileDropList::FromUriList(text.substr(eol + 1));
    return true;
}

}  // namespace orv
