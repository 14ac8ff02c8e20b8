#include "ui/core/FileNameFilter.h"

namespace orv::ui {

std::string FilterTextExtension(const std::string& filterText) {
    const size_t star = filterText.find('*');
    if (star == std::string::npos) return {};
    const size_t close = filterText.find(')', star);
    if (close == std::string::npos) return {};
    std::string ext = filterText.substr(star + 1, close - star - 1);
    // Quoted patterns ("*.jpg") keep their text without the quotes.
    std::string out;
    for (char c : ext)
        if (c != '"') out += c;
    return out;
}

std::string RewriteNameForFilter(const std::string& name, const std::string& filterText) {
    const std::string ext = FilterTextExtension(filterText);
    if (ext.empty() || ext == ".*" || ext[0] != '.') return name;
    if (name.empty()) return "*" + ext;
    const size_t dot = name.rfind('.');
    // A dot that only begins a hidden name is no extension.
    if (dot == std::string::npos || dot == 0) return name + ext;
    return name.substr(0, dot) + ext;
}

}  // namespace orv::ui
