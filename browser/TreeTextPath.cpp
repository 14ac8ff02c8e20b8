/*
 * Turns lists of tree item texts into one string and back, and adapts paths and compares texts for
 * the tree. Joining encodes each text before adding separators, and splitting cuts at the
 * separators before decoding, so a separator inside a name survives the round trip. That order has
 * to stay the same on both sides. The functions keep no state.
 */
#include "browser/TreeTextPath.h"

#include <glib.h>

namespace orv {

std::string EncodeTreeTextComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // The escape sign needs escaping too: a folder really named "%5C" is written "%255C" and
        // decodes to "%5C" again, not to a backslash.
        case '%': out += "%25"; break;
        case '\\': out += "%5C"; break;
        case '|': out += "%7C"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DecodeTreeTextComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%": in "a%5C" i is 1 and 3 < 4 holds, while in "a%5" the
        // sign is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string_view code = text.substr(i + 1, 2);
            char c = 0;
            if (code == "25")
                c = '%';
            else if (code == "5C" || code == "5c")
                c = '\\';
            else if (code == "7C" || code == "7c")
                c = '|';
            if (c) {
                out += c;
                // Together with the loop's own step this passes the whole three-character code, so
                // a decoded "%" is not read again as the start of another code.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string JoinTreeTextPath(const std::vector<std::string>& texts) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += '\\';
        out += EncodeTreeTextComponent(texts[i]);
    }
    return out;
}

std::vector<std::string> TreeTextPathComponents(std::string_view path) {
    std::vector<std::string> out;
    size_t pos = 0;
    // pos ends at size + 1 after the last component, which stops the loop; an empty path runs it
    // once and adds nothing.
    while (pos <= path.size()) {
        size_t sep = path.find('\\', pos);
        if (sep == std::string_view::npos) sep = path.size();
        if (sep > pos) out.push_back(DecodeTreeTextComponent(path.substr(pos, sep - pos)));
        pos = sep + 1;
    }
    return out;
}

std::string_view FirstTreeTextPath(std::string_view paths) {
    const size_t bar = paths.find('|');
    // A plain search is enough, because a "|" inside a name was encoded as %7C. The result is a
    // view into the caller's text.
    return bar == std::string_view::npos ? paths : paths.substr(0, bar);
}

std::string LocalizeForeignPath(std::string_view path, const std::string& home) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        std::string uri = "smb://";
        bool first = true;
        for (size_t pos = 2; pos < path.size();) {
            size_t sep = path.find('\\', pos);
            if (sep == std::string_view::npos) sep = path.size();
            // Empty parts are skipped, so doubled or trailing backslashes add no extra slashes.
            if (sep > pos) {
                if (!first) uri += '/';
                uri.append(path.substr(pos, sep - pos));
                first = false;
            }
            pos = sep + 1;
        }
        return uri;
    }
    const bool letter = path.size() >= 2 && path[1] == ':' &&
                        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    // Whatever follows the drive letter is dropped: "c:\x\y" gives just the home folder.
    if (letter) return home;
    return std::string(path);
}

bool TextEqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The byte comparison settles plain ASCII without allocating and also serves texts that are
    // not valid UTF-8. Different lengths are no final answer, since folding can change the byte
    // count: the three-byte Kelvin sign folds to "k".
    if (a.size() == b.size()) {
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i) same = g_ascii_tolower(a[i]) == g_ascii_tolower(b[i]);
        if (same) return true;
    }
    if (!g_utf8_validate(a.data(), static_cast<gssize>(a.size()), nullptr) ||
        !g_utf8_validate(b.data(), static_cast<gssize>(b.size()), nullptr))
        return false;
    gchar* fa = g_utf8_casefold(a.data(), static_cast<gssize>(a.size()));
    gchar* fb = g_utf8_casefold(b.data(), static_cast<gssize>(b.size()));
    const bool equal = g_strcmp0(fa, fb) == 0;
    g_free(fa);
    g_free(fb);
    return equal;
}

}  // namespace orv
