// Popup menus and modal dialogs run event loops of their own on top of the program's. An end
// asked for from outside (a termination signal) must not destroy the main frame under such a
// loop: the loop would wait for a menu or dialog that nobody answers any more, or return into
// windows already gone. This watcher keeps track of the open popup menus and modal dialogs and
// closes them (a menu as if dismissed, a dialog as if cancelled), so the end can run once the
// program's own loop has control again.
#pragma once

#include <memory>

namespace orv::app {

class NestedLoopWatch {
public:
    NestedLoopWatch();
    ~NestedLoopWatch();
    NestedLoopWatch(const NestedLoopWatch&) = delete;
    NestedLoopWatch& operator=(const NestedLoopWatch&) = delete;

    // Popup menus shown and modal dialogs running now.
    int OpenMenus() const;
    int ModalDialogs() const;
    // Dismisses the open popup menus and cancels the modal dialogs. True when there was one:
    // its loop ends when control comes back to it, so the caller tries again later.
    bool CloseAll();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::app
