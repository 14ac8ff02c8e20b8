/*
 * Gives a not yet realized GTK window its first size allocation by hand.
 */
#include "common/gui/FirstShow.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace orv::gui {

void LayOutBeforeFirstShow(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (!widget || gtk_widget_get_realized(widget)) return;
    GtkRequisition least{};
    // GTK expects this query before an allocation; width 200 with least width 300 gives 300.
    gtk_widget_get_preferred_size(widget, &least, nullptr);
    const wxSize size = window.GetSize();
    GtkAllocation at{0, 0, std::max(size.x, least.width), std::max(size.y, least.height)};
    gtk_widget_size_allocate(widget, &at);
}

}  // namespace orv::gui
