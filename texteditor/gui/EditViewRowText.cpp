/*
 * Draws the text rows and background fills of a paint through Pango and cairo, keeping shaped
 * layouts so that unchanged rows are not shaped again. A paint runs as Begin, then Fill and
 * DrawRow in painting order, then End; the cairo context is held only between Begin and End.
 * DrawRow finds a row's layout by position, rebuilds it when text or spans differ, and lets
 * PlaceInCells force the glyphs onto the column grid. Begin discards the stored rows when a face
 * or the cell width changes, and End limits how many stay.
 */
#include "texteditor/gui/EditViewRowText.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include <wx/font.h>
#include <wx/fontutil.h>

#include "texteditor/gui/EditViewPrintout.h"
#include "texteditor/view/TextColumns.h"
#include "common/gui/ToolkitText.h"

namespace orv {

// Output can be longer than input: a tab (0x09) is one byte but becomes U+2409, three bytes. Span
// offsets must therefore be measured in the output string, not in the source text.
void AppendDisplayUtf8(std::string& out, const std::string& text, bool singleByte) {
    if (singleByte) {
        out += orv::gui::TextFromToolkit(EditorDisplayText(text, true));
        return;
    }
    int length = int(text.size());
    for (int i = 0; i < length;) {
        int n = CharLengthAt(text.data(), length, i, false);
        unsigned char c = static_cast<unsigned char>(text[size_t(i)]);
        // A lead byte with its full sequence gives n > 1, so a lone byte from 0x80 up is one that
        // starts no character.
        if (n == 1 && c >= 0x80)
            AppendUtf8(out, 0xFFFD);
        else if (c < 0x20)
            AppendUtf8(out, 0x2400 + c);
        else if (c == 0x7F)
            AppendUtf8(out, 0x2421);
        else
            out.append(text, size_t(i), size_t(n));
        i += n;
    }
}

namespace {

// Letters written right to left; a row holding one is laid out left to right as a whole, so
// every character keeps its column.
bool IsRightToLeft(uint32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
           (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF);
}

constexpr char kLeftToRightOverride[] = "\xE2\x80\xAD";  // U+202D
constexpr int kOverrideBytes = 3;

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct FontDescDeleter {
    void operator()(PangoFontDescription* desc) const { pango_font_description_free(desc); }
};
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescDeleter>;

// The text and spans are the ones the layout was built from; DrawRow compares them with the new
// ones to decide whether the layout can be reused.
struct Row {
    bool oneFace = true;  // every glyph from the row's own faces
    std::string text;
    std::vector<EditRowText::Span> spans;
    LayoutPtr layout;
    unsigned serial = 0;  // the layout's serial when its cells were set
    uint64_t lastPaint = 0;
};

// A row's text is kept by its line, its row in the line and where it starts.
struct RowKey {
    int line, rowInLine, x;
    bool operator==(const RowKey&) const = default;
};
struct RowKeyHash {
    size_t operator()(const RowKey& k) const {
        // The casts to uint32_t stop a negative value from sign-extending over the other half of
        // the hash.
        uint64_t h = (uint64_t(uint32_t(k.line)) << 32) | uint32_t(k.rowInLine);
        return std::hash<uint64_t>()(h * 31 + uint32_t(k.x));
    }
};

}  // namespace

struct EditRowText::State {
    PangoContext* context = nullptr;
    FontDescPtr plain, bold;
    int charWidth = 1;
    int baseline = 0;  // of a row in the plain face alone
    // Borrowed from the caller for one paint; null outside Begin and End, which turns DrawRow and
    // Fill into no-ops.
    cairo_t* cairo = nullptr;
    uint64_t paint = 0;
    std::unordered_map<RowKey, Row, RowKeyHash> rows;

    ~State() {
        rows.clear();
        if (context) g_object_unref(context);
    }
};

EditRowText::EditRowText() : m_state(std::make_unique<State>()) {}
EditRowText::~EditRowText() = default;

void EditRowText::Begin(void* cairoContext, const wxFont& plain, const wxFont& bold, int charWidth) {
    State& s = *m_state;
    s.cairo = static_cast<cairo_t*>(cairoContext);
    ++s.paint;
    if (!s.context) s.context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // Font options and the device transform come from the surface painted on; layouts shaped
    // for other ones are shaped again when drawn.
    pango_cairo_update_context(s.cairo, s.context);
    const PangoFontDescription* p = plain.GetNativeFontInfo()->description;
    const PangoFontDescription* b = bold.GetNativeFontInfo()->description;
    // The stored descriptions are null before the first paint, so they are tested before being
    // compared.
    bool same = s.plain && s.bold && charWidth == s.charWidth && pango_font_description_equal(s.plain.get(), p) &&
                pango_font_description_equal(s.bold.get(), b);
    if (!same) {
        s.rows.clear();
        // The descriptions belong to the wxFont objects; copies let later paints compare and shape
        // without those fonts staying alive.
        s.plain.reset(pango_font_description_copy(p));
        s.bold.reset(pango_font_description_copy(b));
        s.charWidth = std::max(1, charWidth);
    }
    // The context may have changed (another surface): the plain face's baseline is measured anew.
    LayoutPtr probe(pango_layout_new(s.context));
    pango_layout_set_font_description(probe.get(), s.plain.get());
    pango_layout_set_text(probe.get(), "X", 1);
    s.baseline = pango_layout_get_baseline(probe.get());
}

namespace {

// Gives every cluster of glyphs the width of its characters' cells, so each character starts at
// its column whatever the font's own advance.
void PlaceInCells(PangoLayout* layout, const std::string& text, int firstByte, int charWidth) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (!line) return;
    int length = int(text.size());
    for (GSList* r = line->runs; r; r = r->next) {
        auto* run = static_cast<PangoGlyphItem*>(r->data);
        PangoGlyphItemIter iter;
        for (gboolean ok = pango_glyph_item_iter_init_start(&iter, run, text.c_str()); ok;
             ok = pango_glyph_item_iter_next_cluster(&iter)) {
            int cells = 0;
            for (int i = std::max(iter.start_index, firstByte); i < iter.end_index && i < length;) {
                cells += CodePointCells(CodePointAt(text.data(), length, i, false));
                i += CharLengthAt(text.data(), length, i, false);
            }
            int from = std::min(iter.start_glyph, iter.end_glyph), to = std::max(iter.start_glyph, iter.end_glyph);
            // For example, start 4 and end 2 mean glyphs 3 and 4, so the half-open range becomes
            // [3, 5).
            if (iter.start_glyph > iter.end_glyph) {  // right to left: (end, start]
                ++from;
                ++to;
            }
            // A cluster without glyphs has no last glyph to adjust.
            if (from >= to) continue;
            PangoGlyphInfo* glyphs = run->glyphs->glyphs;
            int natural = 0;
            for (int g = from; g < to; ++g) natural += glyphs[g].geometry.width;
            PangoGlyphInfo& last = glyphs[to - 1];
            // The whole difference goes to the last glyph, so the glyphs within a cluster keep
            // their spacing. With 8-pixel cells a wide character needs 2 * 8 * 1024 = 16384 units;
            // if its glyphs take 15000, the last one gains 1384.
            int delta = cells * charWidth * PANGO_SCALE - natural;
            last.geometry.width += delta;
            // A box showing a missing glyph's code is centred in its width: it stays where the
            // character starts.
            if (last.glyph & PANGO_GLYPH_UNKNOWN_FLAG) last.geometry.x_offset -= delta / 2;
        }
    }
}

}  // namespace

bool EditRowText::DrawRow(int line, int rowInLine, const std::string& text, const std::vector<Span>& spans, int x,
                          int y, int clipLeft, int clipTop, int clipRight, int clipBottom) {
    State& s = *m_state;
    // Nothing to draw counts as success, so the caller does not fall back to drawing run by run.
    if (!s.cairo || !s.context || text.empty() || clipRight <= clipLeft || clipBottom <= clipTop) return true;
    // A new key gets an empty Row, whose null layout forces shaping below. Since x is part of the
    // key, a row shifted sideways is shaped afresh.
    Row& row = s.rows[RowKey{line, rowInLine, x}];
    row.lastPaint = s.paint;
    int prefix = 0;
    if (!row.layout || row.text != text || row.spans != spans) {
        row.text = text;
        row.spans = spans;
        bool rtl = false;
        int length = int(text.size());
        // 0xD6 is the lead byte of U+0590, the lowest right-to-left letter tested, so smaller
        // bytes are passed over without decoding.
        for (int i = 0; i < length && !rtl; i += CharLengthAt(text.data(), length, i, false))
            rtl = static_cast<unsigned char>(text[size_t(i)]) >= 0xD6 &&
                  IsRightToLeft(CodePointAt(text.data(), length, i, false));
        std::string shaped = rtl ? kLeftToRightOverride + text : text;
        prefix = rtl ? kOverrideBytes : 0;
        row.layout.reset(pango_layout_new(s.context));
        PangoLayout* layout = row.layout.get();
        // A paragraph separator in the text would otherwise begin a second line, which
        // PlaceInCells does not reach.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_font_description(layout, s.plain.get());
        pango_layout_set_text(layout, shaped.data(), int(shaped.size()));
        PangoAttrList* attrs = pango_attr_list_new();
        for (const Span& span : spans) {
            // Attribute indices count bytes of the shaped string: behind the three-byte override,
            // span [0, 4) becomes [3, 7).
            guint start = guint(span.start + prefix), end = guint(span.end + prefix);
            // Multiplying by 257 stretches 8 bits to 16 exactly: 0xFF becomes 65535. Red is in the
            // low byte, hence shifts 0, 8 and 16.
            auto colour = [](uint32_t c, int shift) { return guint16(((c >> shift) & 0xFF) * 257); };
            PangoAttribute* fg =
                pango_attr_foreground_new(colour(span.colour, 0), colour(span.colour, 8), colour(span.colour, 16));
            fg->start_index = start;
            fg->end_index = end;
            pango_attr_list_insert(attrs, fg);
            if (span.bold) {
                PangoAttribute* face = pango_attr_font_desc_new(s.bold.get());
                face->start_index = start;
                face->end_index = end;
                pango_attr_list_insert(attrs, face);
            }
        }
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list, and the list owns the attributes
        // inserted into it.
        pango_attr_list_unref(attrs);
        PlaceInCells(layout, shaped, prefix, s.charWidth);
        row.serial = pango_layout_get_serial(layout);
        // A fallback face with a taller ascent moves the baseline of the whole line; comparing it
        // with the plain face's baseline detects that.
        row.oneFace = pango_layout_get_baseline(layout) == s.baseline;
    }
    // The row stays stored with this result, so the same text is turned down next time without
    // being shaped again.
    if (!row.oneFace) return false;
    PangoLayout* layout = row.layout.get();
    // Pango raises the serial when the context has changed and drops the shaped lines, and the
    // cell widths set on them go too.
    if (pango_layout_get_serial(layout) != row.serial) {
        // Shaped again for another surface: the cells are set anew.
        const char* shaped = pango_layout_get_text(layout);
        // The prefix is not stored in the row, so it is read back from the layout's own text.
        prefix = std::string_view(shaped).starts_with(kLeftToRightOverride) ? kOverrideBytes : 0;
        PlaceInCells(layout, shaped, prefix, s.charWidth);
        row.serial = pango_layout_get_serial(layout);
        row.oneFace = pango_layout_get_baseline(layout) == s.baseline;
        if (!row.oneFace) return false;
    }
    cairo_t* cr = s.cairo;
    // Without the save and restore, this clip would also cut off the rows and fills drawn
    // afterwards.
    cairo_save(cr);
    cairo_rectangle(cr, clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop);
    cairo_clip(cr);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    return true;
}

// An empty or inverted rectangle paints nothing. Fill a background before drawing its row, since
// the fill covers what is already there.
void EditRowText::Fill(int left, int top, int right, int bottom, uint32_t colour) {
    cairo_t* cr = m_state->cairo;
    if (!cr || right <= left || bottom <= top) return;
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
}

void EditRowText::End() {
    State& s = *m_state;
    s.cairo = nullptr;
    // Rows kept: those of the last few paints (partial paints for the caret keep the others).
    constexpr size_t kKeep = 512;
    if (s.rows.size() <= kKeep) return;
    // Above the limit, only rows drawn in this paint or the one before survive: at paint 10, rows
    // last drawn at 9 or 10 stay and those at 8 go.
    for (auto it = s.rows.begin(); it != s.rows.end();)
        it = it->second.lastPaint + 1 < s.paint ? s.rows.erase(it) : std::next(it);
}

}  // namespace orv
