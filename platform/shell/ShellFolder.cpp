#include "platform/shell/ShellFolder.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/shell/ContentTypes.h"

namespace plat::shell {

namespace {

// Valid UTF-8 as it stands, each byte that starts no character written as "\xNN".
std::string EscapedFileName(std::string_view nameBytes) {
    std::string out;
    out.reserve(nameBytes.size());
    const char* p = nameBytes.data();
    const char* end = p + nameBytes.size();
    while (p < end) {
        const gchar* validEnd = nullptr;
        g_utf8_validate(p, end - p, &validEnd);
        out.append(p, validEnd);
        p = validEnd;
        if (p < end) {
            // A stop inside the bytes is an invalid byte or a NUL; both are shown by value.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*p));
            out += hex;
            ++p;
        }
    }
    return out;
}

}  // namespace

std::string DisplayFileName(std::string_view nameBytes, const char* localeCharset) {
    if (g_utf8_validate(nameBytes.data(), static_cast<gssize>(nameBytes.size()), nullptr))
        return std::string(nameBytes);
    if (localeCharset && *localeCharset && g_ascii_strcasecmp(localeCharset, "UTF-8") != 0 &&
        g_ascii_strcasecmp(localeCharset, "UTF8") != 0) {
        gsize written = 0;
        if (gchar* converted = g_convert(nameBytes.data(), static_cast<gssize>(nameBytes.size()), "UTF-8",
                                         localeCharset, nullptr, &written, nullptr)) {
            // A NUL converts to a NUL: it is shown by value, as where no character set reads the bytes.
            std::string out;
            out.reserve(written);
            for (gsize k = 0; k < written; ++k) {
                if (converted[k] == '\0')
                    out += "\\x00";
                else
                    out += converted[k];
            }
            g_free(converted);
            if (!out.empty()) return out;
        }
    }
    return EscapedFileName(nameBytes);
}

std::string DisplayFileName(std::string_view nameBytes) {
    // Nearly every name is UTF-8: the locale is asked only for one that is not.
    if (g_utf8_validate(nameBytes.data(), static_cast<gssize>(nameBytes.size()), nullptr))
        return std::string(nameBytes);
    const char* charset = nullptr;
    // True when the locale is UTF-8: a name that is not valid UTF-8 has nothing more to try.
    if (g_get_charset(&charset)) charset = nullptr;
    return DisplayFileName(nameBytes, charset);
}

bool IsValidChildName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string AttributeLetters(uint16_t attrs) {
    std::string out;
    if (attrs & kFileReadOnly) out += 'R';
    if (attrs & kFileHidden) out += 'H';
    if (attrs & kFileSystem) out += 'S';
    if (attrs & kFileArchive) out += 'A';
    return out;
}

uint16_t FileAttributesFor(uint32_t mode, std::string_view name, bool writable) {
    uint16_t attrs = 0;
    if (!writable) attrs |= kFileReadOnly;
    if (!name.empty() && name[0] == '.') attrs |= kFileHidden;
    if (S_ISDIR(mode))
        attrs |= kFileDirectory;
    else if (!S_ISREG(mode))
        attrs |= kFileSystem;
    if (attrs == 0) attrs = kFileNormal;
    return attrs;
}

std::optional<ShellId> ShellFolder::SetNameOf(const ShellId&, std::string_view) { return std::nullopt; }

namespace {

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

std::string NameSortKey(std::string_view nameBytes) {
    // Our own key rather than the locale's collation: one key per row of a 100,000-row folder
    // must cost well under a microsecond, and the order must not change with the locale.
    //   letters   case-folded; outside ASCII also decomposed with the accents dropped, so "é"
    //             sorts with "e" (the bytes then decide between the two)
    //   digits    a run of digits is "0", its length without leading zeros, then the digits, so
    //             "file9" sorts before "file10"
    std::string folded;  // the folded text of a name outside ASCII
    std::string_view text = nameBytes;
    const bool ascii = std::all_of(nameBytes.begin(), nameBytes.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii) {
        // Not the locale's reading: the order is the same in every locale.
        const std::string shown = EscapedFileName(nameBytes);
        gchar* caseFolded = g_utf8_casefold(shown.c_str(), static_cast<gssize>(shown.size()));
        gchar* decomposed = g_utf8_normalize(caseFolded, -1, G_NORMALIZE_NFD);
        for (const gchar* p = decomposed ? decomposed : caseFolded; *p; p = g_utf8_next_char(p)) {
            const gchar* next = g_utf8_next_char(p);
            if (!g_unichar_ismark(g_utf8_get_char(p))) folded.append(p, static_cast<size_t>(next - p));
        }
        g_free(decomposed);
        g_free(caseFolded);
        text = folded;
    }
    // The key's length first, so that it is written in place with one allocation.
    size_t length = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++length;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        size_t first = i;
        while (first + 1 < end && text[first] == '0') ++first;
        length += 2 + (end - first);
        i = end;
    }
    std::string key(length, '\0');
    char* out = key.data();
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            size_t end = i;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
            size_t first = i;
            while (first + 1 < end && text[first] == '0') ++first;
            *out++ = '0';
            *out++ = static_cast<char>(std::min<size_t>(end - first, 0xFF));
            out = std::copy(text.begin() + static_cast<ptrdiff_t>(first), text.begin() + static_cast<ptrdiff_t>(end),
                            out);
            i = end;
        } else {
            *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            ++i;
        }
    }
    return key;
}

namespace {

int CompareNames(const std::string& a, const std::string& b) {
    int r = Sign(NameSortKey(a).compare(NameSortKey(b)));
    // Distinct names never compare equal (names that differ only by case stay apart).
    return r != 0 ? r : Sign(a.compare(b));
}

}  // namespace

int ShellFolder::CompareIDs(int column, const ShellId& a, const ShellId& b) {
    const bool fa = GetAttributes(a, kAttrFolder) != 0, fb = GetAttributes(b, kAttrFolder) != 0;
    if (fa != fb) return fa ? -1 : 1;
    const std::string na = a.LastIdentity(), nb = b.LastIdentity();
    ItemData da, db;
    switch (column) {
    case 1:
    case 3:
    case 4: {
        const bool ha = GetData(a, da), hb = GetData(b, db);
        if (ha != hb) return ha ? 1 : -1;
        int r = 0;
        if (column == 1)
            r = da.size < db.size ? -1 : (da.size > db.size ? 1 : 0);
        else if (column == 3)
            r = da.mtimeSec != db.mtimeSec ? Sign(da.mtimeSec < db.mtimeSec ? -1 : 1)
                                           : Sign(static_cast<long long>(da.mtimeNsec) - db.mtimeNsec);
        else
            r = Sign(static_cast<int>(da.fileAttributes) - static_cast<int>(db.fileAttributes));
        if (r != 0) return r;
        break;
    }
    case 2: {
        const std::string ta = ContentTypeDescription(ContentTypeForName(na, fa));
        const std::string tb = ContentTypeDescription(ContentTypeForName(nb, fb));
        if (int r = Sign(ta.compare(tb)); r != 0) return r;
        break;
    }
    default: break;
    }
    return CompareNames(na, nb);
}

}  // namespace plat::shell
