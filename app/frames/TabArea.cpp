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
using SetRequest = void (*)(void*, int, int);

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
    if (wanted_) {
        const wxSize size = GetSize();
        fits_ = RowFits(size.x, size.y);
    }
    ApplyTabs(wanted_ && fits_);
}

bool CTabArea::RowFits(int width, int height) {
#ifdef __WXGTK__
    static const auto preferredWidth = ToolkitCall<Preferred>("gtk_widget_get_preferred_width");
    static const auto preferredHeight = ToolkitCall<Preferred>("gtk_widget_get_preferred_height");
    static const auto getRequest = ToolkitCall<Preferred>("gtk_widget_get_size_request");
    static const auto setRequest = ToolkitCall<SetRequest>("gtk_widget_set_size_request");
    static const auto showTabs = ToolkitCall<ShowTabs>("gtk_notebook_set_show_tabs");
    if (!m_widget || !preferredWidth || !preferredHeight || !getRequest || !setRequest || !showTabs) return true;
    // What the row of tabs and the pages need, measured at every size, the row shown or not. The
    // area asks for the size it was last given (the widget set keeps it as its request): that is
    // left out, or a window passing through a smaller size on its way to a larger one would find
    // the row too large, and the row would stay hidden at any size after.
    int requestWidth = -1, requestHeight = -1, natural = 0, needWidth = 0, needHeight = 0;
    getRequest(m_widget, &requestWidth, &requestHeight);
    setRequest(m_widget, -1, -1);
    if (!tabsShown_) showTabs(m_widget, 1);
    preferredWidth(m_widget, &needWidth, &natural);
    preferredHeight(m_widget, &needHeight, &natural);
    if (!tabsShown_) showTabs(m_widget, 0);
    setRequest(m_widget, requestWidth, requestHeight);
    return (width < 0 || width >= needWidth) && (height < 0 || height >= needHeight);
#else
    (void)width;
    (void)height;
    return true;
#endif
}

void CTabArea::DoSetSize(int x, int y, int width, int height, int flags) {
#ifdef __WXGTK__
    if (m_widget) {
        if (wanted_) fits_ = RowFits(width, height);
        ApplyTabs(wanted_ && fits_);
        // The area's own border needs a pixel on each side.
        if (width >= 0) width = std::max(width, 4);
        if (height >= 0) height = std::max(height, 4);
    }
#endif
    wxMDIClientWindow::DoSetSize(x, y, width, height, flags);
}

}  // namespace orv::app
