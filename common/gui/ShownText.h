// The toolkit's text of a file name, or of a text that holds one (window titles, tabs, menu
// items, messages): NameForDisplay's, never FromUTF8 of the bytes, which is empty for a name that
// is not UTF-8 (and an empty title or menu label trips the toolkit's assertions).
#pragma once

#include <filesystem>
#include <string_view>

#include <wx/string.h>

namespace orv::gui {

// Never empty for a text that is not.
wxString ShownText(std::string_view bytes);
// The last part of a path, shown as above.
wxString ShownFileName(const std::filesystem::path& path);

}  // namespace orv::gui
