#include "app/frames/TabArea.h"

#include <algorithm>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orv::app {
namespace {

#ifdef __WXGTK__
struct Extent {
    int width = 0;
    int height = 0;
};

// A tab's label longer than this many characters is shortened in its middle: a long name (a file
// name may have 255 bytes) would otherwise make the row wider than the window, and a row that
// does not fit is hidden.
constexpr int kTabLabelChars = 40;

bool IsShortened(GtkLabel* label) {
    const char* text = gtk_label_get_text(label);
    return text && g_utf8_strlen(text, -1) > kTabLabelChars;
}

// A long label is shortened to kTabLabelChars characters (the notebook gives a tab its label's
// least width, which these characters make), with its whole text in its tooltip; a label that
// fits is shown whole.
void FitLabel(GtkLabel* label) {
    const bool shortened = IsShortened(label);
    gtk_label_set_ellipsize(label, shortened ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_NONE);
    gtk_label_set_width_chars(label, shortened ? kTabLabelChars : -1);
    gtk_label_set_max_width_chars(label, shortened ? kTabLabelChars : -1);
    gtk_widget_set_tooltip_text(GTK_WIDGET(label), shortened ? gtk_label_get_text(label) : nullptr);
}

void OnLabelTextChanged(GObject* label, GParamSpec*, gpointer) { FitLabel(GTK_LABEL(label)); }

// The text labels of a tab (the label, or those in its box of icon and text) fitted, and
// fitted again whenever their text changes.
void ShortenLongLabels(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) {
        GtkLabel* label = GTK_LABEL(widget);
        if (!g_object_get_data(G_OBJECT(label), "orv-fitted")) {
            g_object_set_data(G_OBJECT(label), "orv-fitted", GINT_TO_POINTER(1));
            g_signal_connect(label, "notify::label", G_CALLBACK(OnLabelTextChanged), nullptr);
        }
        FitLabel(label);
    } else if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) ShortenLongLabels(GTK_WIDGET(c->data));
        g_list_free(children);
    }
}

// A tab's label as its text and icons need it. The row's being hidden hides the labels, and the
// toolkit measures a hidden widget as nothing: text is measured in the label's own font, a box
// of icon and text piece by piece, so the measure is the same whether the row shows or not.
Extent LabelExtent(GtkWidget* widget) {
    Extent extent;
    if (GTK_IS_LABEL(widget)) {
        PangoLayout* layout = gtk_widget_create_pango_layout(widget, gtk_label_get_text(GTK_LABEL(widget)));
        if (IsShortened(GTK_LABEL(widget))) {
            // As wide as the toolkit makes a label of kTabLabelChars characters.
            PangoContext* context = pango_layout_get_context(layout);
            PangoFontMetrics* metrics =
                pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
            const int charWidth = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                           pango_font_metrics_get_approximate_digit_width(metrics));
            pango_font_metrics_unref(metrics);
            pango_layout_set_width(layout, charWidth * kTabLabelChars);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
        }
        pango_layout_get_pixel_size(layout, &extent.width, &extent.height);
        g_object_unref(layout);
    } else if (GTK_IS_BOX(widget)) {
        const bool across = gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_HORIZONTAL;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        int shown = 0;
        for (GList* c = children; c; c = c->next) {
            GtkWidget* child = GTK_WIDGET(c->data);
            if (!gtk_widget_get_visible(child)) continue;
            const Extent part = LabelExtent(child);
            if (across) {
                extent.width += part.width;
                extent.height = std::max(extent.height, part.height);
            } else {
                extent.width = std::max(extent.width, part.width);
                extent.height += part.height;
            }
            ++shown;
        }
        g_list_free(children);
        const int spacing = shown > 1 ? gtk_box_get_spacing(GTK_BOX(widget)) * (shown - 1) : 0;
        (across ? extent.width : extent.height) += spacing;
    } else if (gtk_widget_get_visible(widget)) {
        int natural = 0;
        gtk_widget_get_preferred_width(widget, &extent.width, &natural);
        gtk_widget_get_preferred_height(widget, &extent.height, &natural);
    }
    return extent;
}

// The largest label among the tabs the notebook shows with its row.
struct TabLabels {
    int count = 0;
    Extent largest;
};

TabLabels MeasureTabLabels(GtkNotebook* notebook) {
    TabLabels labels;
    const int pages = gtk_notebook_get_n_pages(notebook);
    for (int i = 0; i < pages; ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(notebook, i);
        GtkWidget* label = page ? gtk_notebook_get_tab_label(notebook, page) : nullptr;
        if (!label || !gtk_widget_get_visible(page)) continue;
        ShortenLongLabels(label);
        const Extent extent = LabelExtent(label);
        labels.largest.width = std::max(labels.largest.width, extent.width);
        labels.largest.height = std::max(labels.largest.height, extent.height);
        ++labels.count;
    }
    return labels;
}
#endif

}  // namespace

#ifdef __WXGTK__
namespace {

void OnPageChanged(GtkWidget*, GParamSpec*, gpointer area) { static_cast<CTabArea*>(area)->TabsChanged(); }

void OnPageAdded(GtkNotebook*, GtkWidget* page, guint, gpointer area) {
    // A page shows its tab only once it is shown itself, which may come after it is added; its
    // title and icon come in a new label, often after it is shown.
    g_signal_connect(page, "notify::visible", G_CALLBACK(OnPageChanged), area);
    g_signal_connect(page, "child-notify::tab-label", G_CALLBACK(OnPageChanged), area);
    static_cast<CTabArea*>(area)->TabsChanged();
}

void OnLayoutShowRow(GdkFrameClock*, gpointer area) { static_cast<CTabArea*>(area)->ShowRowInLayout(); }

void OnPageRemoved(GtkNotebook*, GtkWidget* page, guint, gpointer area) {
    g_signal_handlers_disconnect_by_data(page, area);
    static_cast<CTabArea*>(area)->TabsChanged();
}

}  // namespace
#endif

CTabArea::~CTabArea() {
#ifdef __WXGTK__
    CancelPendingShow();
    // The pages and the notebook outlive this part of the area: they hear nothing more from it.
    if (m_widget && GTK_IS_NOTEBOOK(m_widget)) {
        GtkNotebook* notebook = GTK_NOTEBOOK(m_widget);
        for (int i = 0, n = gtk_notebook_get_n_pages(notebook); i < n; ++i)
            g_signal_handlers_disconnect_by_data(gtk_notebook_get_nth_page(notebook, i), this);
        g_signal_handlers_disconnect_by_data(m_widget, this);
    }
#endif
}

bool CTabArea::CreateClient(wxMDIParentFrame* parent, long style) {
    if (!wxMDIClientWindow::CreateClient(parent, style)) return false;
#ifdef __WXGTK__
    if (m_widget && GTK_IS_NOTEBOOK(m_widget)) {
        g_signal_connect(m_widget, "page-added", G_CALLBACK(OnPageAdded), this);
        g_signal_connect(m_widget, "page-removed", G_CALLBACK(OnPageRemoved), this);
    }
#endif
    return true;
}

void CTabArea::TabsChanged() {
    const wxSize size = GetSize();
    fits_ = RowFits(size.x, size.y);
    ApplyTabs(wanted_ && fits_);
#ifdef __WXGTK__
    // A tab that came to a row already shown is drawn at once by a window that paints before
    // the toolkit's next layout: the row is placed now, the new tab with it.
    if (tabsShown_ && !showClock_ && m_widget && gtk_widget_get_realized(m_widget)) PlaceRow();
#endif
}

void CTabArea::PlaceRow() {
#ifdef __WXGTK__
    // Within the notebook's present place where that holds it (else the coming layout does).
    GtkAllocation place;
    gtk_widget_get_allocation(m_widget, &place);
    if (place.width >= needWidth_ && place.height >= needHeight_) {
        GtkRequisition minimum, natural;
        gtk_widget_get_preferred_size(m_widget, &minimum, &natural);
        gtk_widget_size_allocate(m_widget, &place);
    }
#endif
}

void CTabArea::ApplyTabs(bool show) {
#ifdef __WXGTK__
    if (!m_widget || !GTK_IS_NOTEBOOK(m_widget)) return;
    if (!show) {
        CancelPendingShow();
        if (!tabsShown_) return;
        tabsShown_ = false;
        gtk_notebook_set_show_tabs(GTK_NOTEBOOK(m_widget), FALSE);
        return;
    }
    if (tabsShown_ || showClock_) return;
    // A row shown now would be drawn before the toolkit gives it a place if a window paints at
    // once (a status bar's text), at a negative size: it is shown in the toolkit's next layout
    // instead, measured and placed there before anything is painted (ShowRowInLayout).
    GdkFrameClock* clock = gtk_widget_get_frame_clock(m_widget);
    if (!clock) {
        tabsShown_ = true;
        gtk_notebook_set_show_tabs(GTK_NOTEBOOK(m_widget), TRUE);
        return;
    }
    showClock_ = clock;
    g_object_ref(clock);
    showHandler_ = g_signal_connect(clock, "layout", G_CALLBACK(OnLayoutShowRow), this);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
#else
    tabsShown_ = show;
#endif
}

void CTabArea::CancelPendingShow() {
#ifdef __WXGTK__
    if (!showClock_) return;
    g_signal_handler_disconnect(showClock_, showHandler_);
    g_object_unref(showClock_);
    showClock_ = nullptr;
    showHandler_ = 0;
#endif
}

void CTabArea::ShowRowInLayout() {
#ifdef __WXGTK__
    CancelPendingShow();
    // Decided again at the size the area has now.
    const wxSize size = GetSize();
    fits_ = RowFits(size.x, size.y);
    if (!wanted_ || !fits_ || tabsShown_ || !m_widget) return;
    // Shown, the row is measured as it is (the estimate made while it was hidden may be off, or
    // there was none): one that does not fit is hidden again before anything is drawn.
    tabsShown_ = true;
    gtk_notebook_set_show_tabs(GTK_NOTEBOOK(m_widget), TRUE);
    fits_ = RowFits(size.x, size.y);
    if (!fits_) {
        tabsShown_ = false;
        gtk_notebook_set_show_tabs(GTK_NOTEBOOK(m_widget), FALSE);
        return;
    }
    // The toolkit does not always place the row before its next paint: it is placed at once.
    PlaceRow();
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
    if (!m_widget || !GTK_IS_NOTEBOOK(m_widget)) return true;
    GtkNotebook* notebook = GTK_NOTEBOOK(m_widget);
    const TabLabels labels = MeasureTabLabels(notebook);
    // Without a tab there is no row to show: it is kept hidden, and the first tab brings it in a
    // layout of its own (a tab added to a shown row would be painted before it has a place).
    if (labels.count == 0) return false;
    if (tabsShown_) {
        // The notebook's own measure of the row and the pages. The widget set keeps the size the
        // area was last given as its size request, which the toolkit's usual measure would add:
        // a window passing through a smaller size on its way to a larger one would then find the
        // row too large and keep it hidden at every size after.
        GtkWidgetClass* widgetClass = GTK_WIDGET_GET_CLASS(m_widget);
        if (widgetClass->get_preferred_width && widgetClass->get_preferred_height) {
            int natural = 0;
            widgetClass->get_preferred_width(m_widget, &needWidth_, &natural);
            widgetClass->get_preferred_height(m_widget, &needHeight_, &natural);
            labelWidth_ = labels.largest.width;
            labelHeight_ = labels.largest.height;
            labelCount_ = labels.count;
            measured_ = true;
        }
    }
    // Nothing measured yet: the row is shown, and measured as it shows (ShowRowInLayout).
    if (!measured_) return true;
    // The row's margins around its largest label stay as measured. Another number of tabs may
    // bring the row's scrolling arrows or take them away: room for those margins once more is
    // left then, so the row is rather hidden a little early than laid out at a negative size.
    const int margins = needWidth_ - labelWidth_;
    const int needWidth = labels.largest.width + margins + (labels.count != labelCount_ ? margins : 0);
    const int needHeight = needHeight_ + labels.largest.height - labelHeight_;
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
        fits_ = RowFits(width, height);
        ApplyTabs(wanted_ && fits_);
        // The area's own border needs a pixel on each side.
        if (width >= 0) width = std::max(width, 4);
        if (height >= 0) height = std::max(height, 4);
    }
#endif
    wxMDIClientWindow::DoSetSize(x, y, width, height, flags);
}

}  // namespace orv::app
