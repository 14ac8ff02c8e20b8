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
    if (bytes.empty()) return {};
    const wxString text(bytes.data(), *wxConvFileName, bytes.size());
    if (text.empty()) return std::filesystem::path(std::string(bytes));
    const std::filesystem::path path = PathFromToolkit(text);
    return path.empty() ? std::filesystem::path(std::string(bytes)) : path;
}

}  // namespace orv::gui
