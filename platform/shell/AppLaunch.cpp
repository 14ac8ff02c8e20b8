/*
 * Builds AppChoice records from GIO's application entries and starts applications with files
 * passed as GFile objects. Both list functions go through one filter, which also frees GIO's list.
 * The launchers find their entry by desktop id or by entry path, then share one launch step; only
 * a launch by id is recorded as last used for a type.
 */
#include "platform/shell/AppLaunch.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>

#include "platform/shell/ContentTypes.h"

namespace plat::shell {

namespace {

// A file icon gives its local path instead of a theme name, so callers can meet either form; other
// icon kinds give an empty string. The icon is borrowed from the app and not released here.
std::string IconNameOf(GAppInfo* app) {
    GIcon* icon = g_app_info_get_icon(app);
    if (!icon) return {};
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        if (names && names[0]) return names[0];
    }
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
        if (char* path = file ? g_file_get_path(file) : nullptr) {
            std::string out = path;
            g_free(path);
            return out;
        }
    }
    return {};
}

// An entry without a command (no Exec) cannot start anything.
bool HasCommand(GAppInfo* app) {
    const char* exec = g_app_info_get_executable(app);
    return exec && *exec;
}

bool Launch(GAppInfo* app, const std::vector<std::string>& paths, std::string* error) {
    GList* files = nullptr;
    // Prepending from the back keeps the order of the paths without walking the list for each one:
    // for a, b the list is first b, then a, b.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        files = g_list_prepend(files, g_file_new_for_path(it->c_str()));
    GError* err = nullptr;
    const bool ok = g_app_info_launch(app, files, nullptr, &err);
    g_list_free_full(files, g_object_unref);
    if (!ok && error) *error = err ? err->message : "the application could not be started";
    if (err) g_error_free(err);
    return ok;
}

}  // namespace

namespace {

// Takes over the list and its references and frees both, so the caller must not use apps
// afterwards. Entries without an id or a name are dropped.
std::vector<AppChoice> Shown(GList* apps) {
    std::vector<AppChoice> out;
    for (GList* l = apps; l; l = l->next) {
        GAppInfo* app = G_APP_INFO(l->data);
        if (!g_app_info_should_show(app)) continue;
        AppChoice c;
        if (const char* id = g_app_info_get_id(app)) c.id = id;
        if (const char* name = g_app_info_get_name(app)) c.name = name;
        c.iconName = IconNameOf(app);
        if (!c.id.empty() && !c.name.empty()) out.push_back(std::move(c));
    }
    g_list_free_full(apps, g_object_unref);
    return out;
}

}  // namespace

std::vector<AppChoice> RecommendedApps(const std::string& contentType) {
    return Shown(g_app_info_get_recommended_for_type(contentType.c_str()));
}

std::vector<AppChoice> AllShownApps() {
    auto out = Shown(g_app_info_get_all());
    // Compares bytes, not by locale: "Zip" comes before "archive".
    std::sort(out.begin(), out.end(), [](const AppChoice& a, const AppChoice& b) { return a.name < b.name; });
    return out;
}

bool LaunchAppWithFiles(const std::string& appId, const std::vector<std::string>& paths, std::string* error) {
    GDesktopAppInfo* app = g_desktop_app_info_new(appId.c_str());
    if (!app) {
        if (error) *error = "no application \"" + appId + "\"";
        return false;
    }
    const bool ok = Launch(G_APP_INFO(app), paths, error);
    // Only the first path decides the type: "/tmp/a.png" has its last slash at 4, so the name is
    // "a.png". A failure to record it is ignored, as the application has already started.
    if (ok && !paths.empty()) {
        const size_t slash = paths.front().find_last_of('/');
        const std::string name = slash == std::string::npos ? paths.front() : paths.front().substr(slash + 1);
        const std::string type = ContentTypeForName(name, false);
        g_app_info_set_as_last_used_for_type(G_APP_INFO(app), type.c_str(), nullptr);
    }
    g_object_unref(app);
    return ok;
}

bool LaunchDesktopFileWithFiles(const std::string& desktopFile, const std::vector<std::string>& paths,
                                std::string* error) {
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(desktopFile.c_str());
    if (!app || !HasCommand(G_APP_INFO(app))) {
        // An entry that loaded but has no command still holds a reference.
        if (app) g_object_unref(app);
        if (error) *error = "\"" + desktopFile + "\" is no application entry";
        return false;
    }
    const bool ok = Launch(G_APP_INFO(app), paths, error);
    g_object_unref(app);
    return ok;
}

bool ReadDesktopApp(const std::string& desktopFile, AppChoice& out) {
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(desktopFile.c_str());
    if (!app) return false;
    if (!HasCommand(G_APP_INFO(app))) {
        g_object_unref(app);
        return false;
    }
    if (const char* name = g_app_info_get_name(G_APP_INFO(app))) out.name = name;
    out.iconName = IconNameOf(G_APP_INFO(app));
    // The id is the entry's path here, which suits LaunchDesktopFileWithFiles rather than a lookup
    // by desktop id.
    out.id = desktopFile;
    g_object_unref(app);
    return !out.name.empty();
}

}  // namespace plat::shell
