/*
 * Turns a path into a URI for GIO to open with the default handler, and copies any GError text
 * into the caller's string before freeing it.
 */
#include "platform/shell/DefaultApp.h"

#include <gio/gio.h>

namespace plat::shell {

bool LaunchDefaultApp(const std::filesystem::path& file, std::string* error) {
    GFile* g = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(g);
    g_object_unref(g);
    GError* err = nullptr;
    const bool ok = uri && g_app_info_launch_default_for_uri(uri, nullptr, &err);
    g_free(uri);
    if (!ok && error) *error = err ? err->message : "no application";
    if (err) g_error_free(err);
    return ok;
}

}  // namespace plat::shell
