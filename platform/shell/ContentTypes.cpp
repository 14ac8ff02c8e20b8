/*
 * Leads from a file name to a content type, from there to an icon name, and on to a small integer
 * index. The type and icon steps keep no state here; the indexes live in one process-wide map
 * guarded by its own mutex. Indexes are never removed or reassigned, so one handed out stays
 * valid.
 */
#include "platform/shell/ContentTypes.h"

#include <gio/gio.h>

namespace plat::shell {

std::string ContentTypeForName(std::string_view name, bool isFolder) {
    if (isFolder) return "inode/directory";
    const std::string copy(name);
    gboolean uncertain = FALSE;
    // With no data and size 0, GIO has just the name to go by. The copy above supplies the
    // terminating NUL that a string_view need not have.
    gchar* type = g_content_type_guess(copy.c_str(), nullptr, 0, &uncertain);
    std::string out = type ? type : "application/octet-stream";
    g_free(type);
    return out;
}

std::string ContentTypeDescription(const std::string& contentType) {
    gchar* text = g_content_type_get_description(contentType.c_str());
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::string ContentTypeIconName(const std::string& contentType) {
    std::string out;
    if (GIcon* icon = g_content_type_get_icon(contentType.c_str())) {
        if (G_IS_THEMED_ICON(icon)) {
            const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
            if (names && names[0]) out = names[0];
        }
        g_object_unref(icon);
    }
    if (out.empty()) {
        gchar* generic = g_content_type_get_generic_icon_name(contentType.c_str());
        if (generic) out = generic;
        g_free(generic);
    }
    return out;
}

int IconIndexMap::IndexOf(const std::string& iconName) {
    std::lock_guard lock(mutex_);
    // The next free index equals the current length of names_, so both containers must grow under
    // the same lock: with two names stored, a new one gets 2, and a known one keeps its index.
    auto [it, added] = indexes_.try_emplace(iconName, static_cast<int>(names_.size()));
    if (added) names_.push_back(iconName);
    return it->second;
}

std::string IconIndexMap::NameAt(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= names_.size()) return {};
    return names_[static_cast<size_t>(index)];
}

int IconIndexMap::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(names_.size());
}

IconIndexMap& SystemIconIndexes() {
    // Never deleted, so it stays usable while other statics are destroyed. The order of the two
    // calls fixes indexes 0 and 1.
    static IconIndexMap* map = [] {
        auto* m = new IconIndexMap;
        m->IndexOf(kGenericFileIcon);
        m->IndexOf(kFolderIcon);
        return m;
    }();
    return *map;
}

int IconIndexForName(std::string_view name, bool isFolder) {
    if (isFolder) return SystemIconIndexes().IndexOf(kFolderIcon);
    std::string icon = ContentTypeIconName(ContentTypeForName(name, false));
    if (icon.empty()) icon = kGenericFileIcon;
    return SystemIconIndexes().IndexOf(icon);
}

}  // namespace plat::shell
