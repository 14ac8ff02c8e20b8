/*
 * Converts between UTF-8 bytes and toolkit text, falling back to ShownText where the direct
 * conversion fails.
 */
#include "common/gui/ToolkitText.h"

#include <glib.h>

#include "common/gui/ShownText.h"

namespace orv::gui {

wxString ToolkitText(std::string_view utf8) {
    if (utf8.empty()) return wxString();
    // With a length given, a NUL inside the text also fails.
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
        wxString text = wxString::FromUTF8(utf8.data(), utf8.size());
        if (!text.empty()) return text;
    }
    return ShownText(utf8);
}

std::string TextFromToolkit(const wxString& text) { return text.utf8_string(); }

}  // namespace orv::gui
