#include "common/gui/ShownText.h"

#include "common/NameForDisplay.h"

namespace orv::gui {

wxString ShownText(std::string_view bytes) { return wxString::FromUTF8(NameForDisplay(bytes)); }

wxString ShownFileName(const std::filesystem::path& path) { return ShownText(path.filename().native()); }

}  // namespace orv::gui
