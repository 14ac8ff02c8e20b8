/*
 * Reads the time from GTK's current event.
 */
#include "common/gui/InputEvents.h"

#include <gtk/gtk.h>

namespace orv::gui {

uint32_t CurrentButtonPressTime() {
    // GTK hands out a copy, which the caller must free.
    GdkEvent* event = gtk_get_current_event();
    if (!event) return 0;
    uint32_t time = 0;
    if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS) time = gdk_event_get_time(event);
    gdk_event_free(event);
    return time;
}

}  // namespace orv::gui
