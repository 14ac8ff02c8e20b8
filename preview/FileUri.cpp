/*
 * Builds the URI in one pass over the path's bytes: a space (0x20) becomes %20.
 */
#include "preview/FileUri.h"

#include <cctype>

namespace orv::preview {

std::string FileUriOf(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // Unsigned, so bytes from 0x80 up are valid for isalnum and index kHex correctly.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace orv::preview
