/*
 * Folds case so that two texts can be compared as plain byte strings.
 */
#include "common/TextFold.h"

#include <glib.h>

namespace orv {

std::string FoldCase(std::string_view text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        gchar* folded = g_utf8_casefold(text.data(), gssize(text.size()));
        // Normalising after folding makes "é" as one character and "e" with a combining accent
        // give the same bytes.
        gchar* normal = g_utf8_normalize(folded, -1, G_NORMALIZE_DEFAULT_COMPOSE);
        std::string out = normal ? normal : folded;
        g_free(normal);
        g_free(folded);
        return out;
    }
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return a == b || FoldCase(a) == FoldCase(b); }

}  // namespace orv
