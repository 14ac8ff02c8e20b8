#include "app/frames/TabArea.h"

#include <dlfcn.h>

#include <algorithm>

namespace orv::app {
namespace {

// The toolkit under the widget set; its few calls used here are looked up rather than linked,
// as its development files are not needed for anything else.
template <typename F>
F ToolkitCall(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

using Preferred = void (*)(void*, int*, int*);
using ShowTabs = void (*)(void*, int);

}  // namespace

void CTabArea::ApplyTabs(bool show) {
#ifdef __WXGTK__
    static const auto showTabs = ToolkitCall<ShowTabs>("gtk_notebook_set_show_tabs");
    if (show == tabsShown_ || !m_widget || !showTabs) return;
    tabsShown_ = show;
    showTabs(m_widget, show ? 1 : 0);
#else
    tabsShown_ = show;
#endif
}

void CTabArea::SetTabsWanted(bool wanted) {
    wanted_ = wanted;
    ApplyTabs(wanted_ && fits_);
}

void CTabArea::DoSetSize(int x, int y, int width, int height, int flags) {
#ifdef __WXGTK__
    static const auto preferredWidth = ToolkitCall<Preferred>("gtk_widget_get_preferred_width");
    static const auto preferredHeight = ToolkitCall<Preferred>("gtk_widget_get_preferred_height");
    if (m_widget && preferredWidth && preferredHeight) {
        if (tabsShown_) {
            int natural = 0;
            preferredWidth(m_widget, &widthWithTabs_, &natural);
            preferredHeight(m_widget, &heightWithTabs_, &natural);
        }
        fits_ = (width < 0 || width >= widthWithTabs_) && (height < 0 || height >= heightWithTabs_);
        ApplyTabs(wanted_ && fits_);
        // The area's own border needs a pixel on each side.
        if (width >= 0) width = std::max(width, 4);
        if (height >= 0) height = std::max(height, 4);
    }
#endif
    wxMDIClientWindow::DoSetSize(x, y, width, height, flags);
}

}  // namespace orv::app
