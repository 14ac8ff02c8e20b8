// The toolkit's print dialog, met while a print command runs: answered with Cancel as soon as it
// shows, with what it offered kept for the test. Both the toolkit's print operation (the text
// printouts) and the web engine (the rendered page) show it; only the first offers a preview.
#pragma once

#include <gtk/gtk.h>

#include <cstring>

#include <wx/timer.h>

namespace orv::test {

class PrintDialogWatch {
public:
    PrintDialogWatch() {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        timer_.Start(100);
    }
    ~PrintDialogWatch() { timer_.Stop(); }

    int shown = 0;             // print dialogs answered
    bool withPreview = false;  // the last one offered Print Preview

private:
    void Look() {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            auto* w = static_cast<GtkWidget*>(l->data);
            if (std::strcmp(G_OBJECT_TYPE_NAME(w), "GtkPrintUnixDialog") != 0 || !gtk_widget_get_visible(w)) continue;
            guint caps = 0;
            g_object_get(w, "manual-capabilities", &caps, nullptr);
            withPreview = (caps & (1u << 7)) != 0;  // GTK_PRINT_CAPABILITY_PREVIEW
            ++shown;
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        }
        g_list_free(all);
    }

    wxTimer timer_;
};

}  // namespace orv::test
