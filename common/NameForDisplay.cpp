#include "common/NameForDisplay.h"

#include <glib.h>

#include <cstdint>
#include <span>

#include "platform/text/Utf16Text.h"

namespace orv {
namespace {

std::span<const uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

std::string NameForDisplay(std::string_view bytes, const char* localeCharset) {
    if (plat::text::IsValidUtf8(Bytes(bytes))) return std::string(bytes);
    if (localeCharset && *localeCharset && g_ascii_strcasecmp(localeCharset, "UTF-8") != 0 &&
        g_ascii_strcasecmp(localeCharset, "UTF8") != 0) {
        gsize written = 0;
        if (gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", localeCharset,
                                         nullptr, &written, nullptr)) {
            std::string out(converted, written);
            g_free(converted);
            if (!out.empty()) return out;
        }
    }
    return plat::text::ValidUtf8(bytes);
}

std::string NameForDisplay(std::string_view bytes) {
    const char* charset = nullptr;
    // True when the locale is UTF-8: the bytes were just found not to be.
    if (g_get_charset(&charset)) charset = nullptr;
    return NameForDisplay(bytes, charset);
}

}  // namespace orv
