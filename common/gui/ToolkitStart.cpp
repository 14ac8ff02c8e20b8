#include "common/gui/ToolkitStart.h"

#include <gdk/gdk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace orv::gui {

bool ToolkitWillUseX11() {
    const char* backend = std::getenv("GDK_BACKEND");
    // The first backend the list names is tried first; "*" and an unknown name are left to the
    // toolkit's own order, which tries Wayland first.
    if (backend && *backend) return std::strncmp(backend, "x11", 3) == 0;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return false;
    // Without WAYLAND_DISPLAY the Wayland client library still tries "wayland-0".
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        if (::stat((std::string(runtime) + "/wayland-0").c_str(), &st) == 0) return false;
    }
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

void SkipGlAtToolkitStart(int& argc, char**& argv) {
    if (std::getenv("GDK_GL") || !ToolkitWillUseX11()) return;
    ::setenv("GDK_GL", "disable", 1);
    // The display layer's settings are read now (and its own options taken out of argv, as they
    // would be at the toolkit's start). The toolkit's start reads them again, with GDK_GL gone,
    // and keeps the settings read here; it still does its own start, locale choice included.
    gdk_parse_args(&argc, &argv);
    ::unsetenv("GDK_GL");
}

}  // namespace orv::gui
