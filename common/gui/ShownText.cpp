#include "common/gui/ShownText.h"

#include <string>

#include <glib.h>

#include "common/NameForDisplay.h"

namespace orv::gui {

wxString ShownText(std::string_view bytes) { return wxString::FromUTF8(NameForDisplay(bytes)); }

wxString ShownFileName(const std::filesystem::path& path) { return ShownText(path.filename().native()); }

wxString ShownPath(const std::filesystem::path& path) { return ShownText(path.native()); }

wxString ToolkitFileName(const std::filesystem::path& path) {
    // The file-name conversion keeps a byte that starts no UTF-8 character as a private-use
    // character and gives it back as the same byte.
    const std::string& bytes = path.native();
    return wxString(bytes.data(), *wxConvFileName, bytes.size());
}

wxString ToolkitFileUri(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return wxString();
    const wxString out = wxString::FromUTF8(uri);  // ASCII
    g_free(uri);
    return out;
}

std::filesystem::path PathFromToolkit(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(*wxConvFileName);
    return std::filesystem::path(std::string(bytes.data(), bytes.length()));
}

std::filesystem::path PathFromToolkitBytes(std::string_view bytes) {
    // ToolkitFileName's text of a byte that starts no UTF-8 character is the private-use
    // character U+100000 + the byte; in the toolkit's UTF-8 that is F4 80 8x xx.
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
        if (i + 3 < bytes.size() && at(0) == 0xF4 && at(1) == 0x80 && (at(2) & 0xFC) == 0x80 && (at(3) & 0xC0) == 0x80) {
            out += static_cast<char>(((at(2) & 0x03) << 6) | (at(3) & 0x3F));
            i += 3;
        } else {
            out += bytes[i];
        }
    }
    return std::filesystem::path(std::move(out));
}

}  // namespace orv::gui
