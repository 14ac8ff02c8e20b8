#include "app/NestedLoops.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

namespace orv::app {
namespace {

// The toolkit calls that end a native loop. The toolkit library is loaded with the program (the
// widget set is built on it); its functions are looked up rather than linked, as its development
// files are not needed for anything else.
template <typename F>
F ToolkitCall(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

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
        using Popdown = void (*)(void*);
        static const Popdown popdown = ToolkitCall<Popdown>("gtk_menu_popdown");
        for (wxMenu* menu : std::vector<wxMenu*>(menus)) {
            // Hiding the menu ends its loop (the toolkit then reports the menu closed).
            if (popdown && menu->m_menu)
                popdown(menu->m_menu);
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
            // the window were closed.
            using Respond = void (*)(void*, int);
            static const Respond respond = ToolkitCall<Respond>("gtk_dialog_response");
            constexpr int kResponseDeleteEvent = -4;
            if (respond && dialog->GetHandle()) respond(dialog->GetHandle(), kResponseDeleteEvent);
#endif
        }
        wxWakeUpIdle();
        return true;
    }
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
