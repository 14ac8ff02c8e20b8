#include "editorapp/TabLabels.h"

#include <cstdlib>
#include <functional>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <wx/mdi.h>

namespace orv::textavo {
namespace {

constexpr const char kIconKey[] = "orv-tab-icon";
constexpr const char kHookedKey[] = "orv-tab-icon-hooked";

GtkNotebook* NotebookOf(wxMDIChildFrame* child) {
    wxMDIParentFrame* parent = child ? child->GetMDIParent() : nullptr;
    wxMDIClientWindowBase* client = parent ? parent->GetClientWindow() : nullptr;
    GtkWidget* widget = client ? client->GetHandle() : nullptr;
    return widget && GTK_IS_NOTEBOOK(widget) ? GTK_NOTEBOOK(widget) : nullptr;
}

GtkWidget* PageOf(wxMDIChildFrame* child) { return child ? child->GetHandle() : nullptr; }

// The tab's label holds the icon and a label with the text; the toolkit's SetTitle puts a bare
// label in its place, which this wraps again.
void WrapTabLabel(GtkNotebook* notebook, GtkWidget* page) {
    auto* icon = static_cast<GIcon*>(g_object_get_data(G_OBJECT(page), kIconKey));
    GtkWidget* label = gtk_notebook_get_tab_label(notebook, page);
    if (!icon || !label || !GTK_IS_LABEL(label)) return;
    const gchar* text = gtk_label_get_text(GTK_LABEL(label));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_gicon(icon, GTK_ICON_SIZE_MENU), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text), FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    gtk_notebook_set_tab_label(notebook, page, box);
}

void OnTabLabelChanged(GtkWidget* page, GParamSpec*, gpointer) {
    GtkWidget* parent = gtk_widget_get_parent(page);
    if (parent && GTK_IS_NOTEBOOK(parent)) WrapTabLabel(GTK_NOTEBOOK(parent), page);
}

GIcon* IconOfFile(const std::filesystem::path& file, const std::string& fallbackType) {
    if (!file.empty()) {
        GFile* f = g_file_new_for_path(file.c_str());
        GFileInfo* info =
            g_file_query_info(f, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        g_object_unref(f);
        if (info) {
            GIcon* icon = g_file_info_get_icon(info);
            if (icon) g_object_ref(icon);
            g_object_unref(info);
            if (icon) return icon;
        }
    }
    gboolean uncertain = FALSE;
    gchar* type = fallbackType.empty() ? g_content_type_guess(file.c_str(), nullptr, 0, &uncertain)
                                       : g_strdup(fallbackType.c_str());
    GIcon* icon = g_content_type_get_icon(type);
    g_free(type);
    return icon;
}

// The box holding the tab's icon and label, or null for a bare label.
GtkWidget* TabBox(wxMDIChildFrame* child) {
    GtkNotebook* notebook = NotebookOf(child);
    GtkWidget* page = PageOf(child);
    if (!notebook || !page) return nullptr;
    GtkWidget* label = gtk_notebook_get_tab_label(notebook, page);
    return label && GTK_IS_BOX(label) ? label : nullptr;
}

struct TabClickHook {
    wxMDIParentFrame* frame;
    std::function<void(wxMDIChildFrame*)> onRightClick;
    bool pressed = false;  // a right press on a tab, not yet released
};

// The notebook keeps its tabs' clicks to itself (the widget set hears none of them).
// The menu opens when the button comes up on a tab: a menu opened while it is still held would be
// closed by its release, which the menu sees as a click outside it.
gboolean OnNotebookButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != 3) return FALSE;
    auto* hook = static_cast<TabClickHook*>(data);
    wxMDIChildFrame* child = ChildOfTabAt(hook->frame, wxPoint(int(event->x_root), int(event->y_root)));
    if (event->type == GDK_BUTTON_PRESS) {
        hook->pressed = child != nullptr;
        return child ? TRUE : FALSE;
    }
    if (event->type != GDK_BUTTON_RELEASE || !hook->pressed) return FALSE;
    hook->pressed = false;
    if (!child) return TRUE;  // let go beside the tabs: no menu
    // The menu opens once the click has been handled; the frame checks the child is still there.
    hook->frame->CallAfter([frame = hook->frame, child] {
        auto* hook = static_cast<TabClickHook*>(
            g_object_get_data(G_OBJECT(frame->GetClientWindow()->GetHandle()), "orv-tab-click"));
        if (hook) hook->onRightClick(child);
    });
    return TRUE;
}

}  // namespace

void BindTabRightClick(wxMDIParentFrame* frame, std::function<void(wxMDIChildFrame*)> onRightClick) {
    wxWindow* client = frame ? frame->GetClientWindow() : nullptr;
    GtkWidget* notebook = client ? client->GetHandle() : nullptr;
    if (!notebook) return;
    auto* hook = new TabClickHook{frame, std::move(onRightClick)};
    g_object_set_data_full(G_OBJECT(notebook), "orv-tab-click", hook,
                           [](gpointer p) { delete static_cast<TabClickHook*>(p); });
    gtk_widget_add_events(notebook, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(notebook, "button-press-event", G_CALLBACK(OnNotebookButton), hook);
    g_signal_connect(notebook, "button-release-event", G_CALLBACK(OnNotebookButton), hook);
}

void ShowTabIcon(wxMDIChildFrame* child, const std::filesystem::path& file, const std::string& fallbackType) {
    GtkNotebook* notebook = NotebookOf(child);
    GtkWidget* page = PageOf(child);
    if (!notebook || !page || gtk_notebook_page_num(notebook, page) < 0) return;
    g_object_set_data_full(G_OBJECT(page), kIconKey, IconOfFile(file, fallbackType), g_object_unref);
    if (!g_object_get_data(G_OBJECT(page), kHookedKey)) {
        g_object_set_data(G_OBJECT(page), kHookedKey, GINT_TO_POINTER(1));
        g_signal_connect(page, "child-notify::tab-label", G_CALLBACK(OnTabLabelChanged), nullptr);
    }
    // A label already wrapped is unwrapped first, so a new icon replaces the old one.
    if (TabBox(child)) {
        const std::string text = TabLabelText(child);
        gtk_notebook_set_tab_label_text(notebook, page, text.c_str());
    } else {
        WrapTabLabel(notebook, page);
    }
}

std::string TabIconNames(wxMDIChildFrame* child) {
    GtkWidget* box = TabBox(child);
    if (!box) return {};
    std::string names;
    GList* items = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* i = items; i; i = i->next) {
        if (!GTK_IS_IMAGE(i->data)) continue;
        GIcon* icon = nullptr;
        gtk_image_get_gicon(GTK_IMAGE(i->data), &icon, nullptr);
        if (icon && G_IS_THEMED_ICON(icon))
            for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
                names += (names.empty() ? "" : " ") + std::string(*n);
    }
    g_list_free(items);
    return names;
}

std::string TabLabelText(wxMDIChildFrame* child) {
    GtkNotebook* notebook = NotebookOf(child);
    GtkWidget* page = PageOf(child);
    if (!notebook || !page) return {};
    GtkWidget* label = gtk_notebook_get_tab_label(notebook, page);
    if (label && GTK_IS_LABEL(label)) return gtk_label_get_text(GTK_LABEL(label));
    std::string text;
    if (label && GTK_IS_BOX(label)) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(label));
        for (GList* i = items; i; i = i->next)
            if (GTK_IS_LABEL(i->data)) text = gtk_label_get_text(GTK_LABEL(i->data));
        g_list_free(items);
    }
    return text;
}

wxRect TabScreenRect(wxMDIChildFrame* child) {
    GtkNotebook* notebook = NotebookOf(child);
    GtkWidget* page = PageOf(child);
    if (!notebook || !page || !gtk_notebook_get_show_tabs(notebook)) return {};
    GtkWidget* label = gtk_notebook_get_tab_label(notebook, page);
    if (!label || !gtk_widget_get_mapped(label)) return {};
    // A label without a window of its own is placed in its parent's window.
    GdkWindow* window = gtk_widget_get_window(label);
    if (!window) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(label, &a);
    return wxRect(x + a.x, y + a.y, a.width, a.height);
}

wxMDIChildFrame* ChildOfTabAt(wxMDIParentFrame* frame, const wxPoint& screen) {
    wxWindow* client = frame ? frame->GetClientWindow() : nullptr;
    if (!client) return nullptr;
    // The tab reaches a little past its label (its padding): the nearest label whose widened
    // rectangle holds the point wins.
    constexpr int kPad = 10;
    wxMDIChildFrame* best = nullptr;
    int bestDistance = 0;
    for (wxWindow* w : client->GetChildren()) {
        auto* child = dynamic_cast<wxMDIChildFrame*>(w);
        if (!child) continue;
        const wxRect r = TabScreenRect(child);
        if (r.IsEmpty() || !r.Inflate(kPad, kPad / 2).Contains(screen)) continue;
        const int distance = std::abs(screen.x - (r.x + r.width / 2));
        if (!best || distance < bestDistance) {
            best = child;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace orv::textavo
