#include "platform/shell/ShellFolder.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/shell/ContentTypes.h"

namespace plat::shell {

std::string DisplayFileName(std::string_view nameBytes) {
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
            // NUL never occurs in names; any other stop is an invalid byte.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*p));
            out += hex;
            ++p;
        }
    }
    return out;
}

bool IsValidChildName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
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
    if (S_ISDIR(mode)) attrs |= kFileDirectory;
    else if (!S_ISREG(mode)) attrs |= kFileSystem;
    if (attrs == 0) attrs = kFileNormal;
    return attrs;
}

std::optional<ShellId> ShellFolder::SetNameOf(const ShellId&, std::string_view) { return std::nullopt; }

namespace {

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

std::string NameSortKey(std::string_view nameBytes) {
    // Case-folded first, so that names order without regard to case in every locale.
    const std::string shown = DisplayFileName(nameBytes);
    gchar* folded = g_utf8_casefold(shown.c_str(), static_cast<gssize>(shown.size()));
    gchar* key = g_utf8_collate_key_for_filename(folded, -1);
    std::string out = key ? key : "";
    g_free(key);
    g_free(folded);
    return out;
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
        if (column == 1) r = da.size < db.size ? -1 : (da.size > db.size ? 1 : 0);
        else if (column == 3)
            r = da.mtimeSec != db.mtimeSec ? Sign(da.mtimeSec < db.mtimeSec ? -1 : 1)
                                           : Sign(static_cast<long long>(da.mtimeNsec) - db.mtimeNsec);
        else r = Sign(static_cast<int>(da.fileAttributes) - static_cast<int>(db.fileAttributes));
        if (r != 0) return r;
        break;
    }
    case 2: {
        const std::string ta = ContentTypeDescription(ContentTypeForName(na, fa));
        const std::string tb = ContentTypeDescription(ContentTypeForName(nb, fb));
        if (int r = Sign(ta.compare(tb)); r != 0) return r;
        break;
    }
    default:
        break;
    }
    return CompareNames(na, nb);
}

}  // namespace plat::shell
