#include "app/NestedLoops.h"

#include <algorithm>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orv::app {

struct NestedLoopWatch::Impl : public wxEventFilter, public wxModalDialogHook {
    std::vector<wxMenu*> menus;
    std::vector<wxDialog*> dialogs;

    Impl() {
        wxEvtHandler::AddFilter(this);
        Register();
    }
    ~Impl() override {
        Unregister();
        wxEvtHandler::RemoveFilter(this);
    }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_MENU_OPEN || type == wxEVT_MENU_CLOSE) {
            auto& e = static_cast<wxMenuEvent&>(event);
            wxMenu* menu = e.GetMenu();
            auto it = std::find(menus.begin(), menus.end(), menu);
            if (type == wxEVT_MENU_CLOSE) {
                if (it != menus.end()) menus.erase(it);
            } else if (menu && e.IsPopup() && it == menus.end()) {
                menus.push_back(menu);
            }
        }
        return Event_Skip;
    }

    int Enter(wxDialog* dialog) override {
        dialogs.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        auto it = std::find(dialogs.begin(), dialogs.end(), dialog);
        if (it != dialogs.end()) dialogs.erase(it);
    }

    bool CloseMenus() {
        if (menus.empty()) return false;
#ifdef __WXGTK__
        for (wxMenu* menu : std::vector<wxMenu*>(menus)) {
            // Hiding the menu ends its loop (the toolkit then reports the menu closed).
            if (menu->m_menu)
                gtk_menu_popdown(GTK_MENU(menu->m_menu));
            else
                menu->m_popupShown = false;
        }
#endif
        menus.clear();
        wxWakeUpIdle();
        return true;
    }

    bool CloseDialogs() {
        if (dialogs.empty()) return false;
        // The innermost first: it is the loop that runs now.
        wxDialog* dialog = dialogs.back();
        if (dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
        } else {
#ifdef __WXGTK__
            // Native dialogs (messages, questions) run the toolkit's own loop: answer it as if
            // the window were closed. The print dialog's window is the toolkit's, not its own.
            if (GtkWidget* native = dialog->GetHandle(); native && GTK_IS_DIALOG(native))
                gtk_dialog_response(GTK_DIALOG(native), GTK_RESPONSE_DELETE_EVENT);
            else
                CloseToolkitDialogs();
#endif
        }
        wxWakeUpIdle();
        return true;
    }

#ifdef __WXGTK__
    // The toolkit's print dialog is no window of the program's: the print call builds it and
    // runs it in a loop of its own. Every modal dialog on the screen is answered as if closed.
    static void CloseToolkitDialogs() {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) g_object_ref(l->data);
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
                gtk_window_get_modal(GTK_WINDOW(l->data)))
                gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
        g_list_free_full(tops, g_object_unref);
    }
#endif
};

NestedLoopWatch::NestedLoopWatch() : impl_(std::make_unique<Impl>()) {}
NestedLoopWatch::~NestedLoopWatch() = default;

int NestedLoopWatch::OpenMenus() const { return int(impl_->menus.size()); }
int NestedLoopWatch::ModalDialogs() const { return int(impl_->dialogs.size()); }

bool NestedLoopWatch::CloseAll() {
    const bool menus = impl_->CloseMenus();
    const bool dialogs = impl_->CloseDialogs();
    return menus || dialogs;
}

}  // namespace orv::app
