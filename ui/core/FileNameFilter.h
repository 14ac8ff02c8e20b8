// The file name of a save dialog following the chosen file type: "my.photo.bmp" with the type
// "JPG (*.jpg)" becomes "my.photo.jpg" (only the last extension is the type's).
#pragma once

#include <string>

namespace orv::ui {

// The extension a filter's text names: the part after its first "*" up to the next ")"
// (".jpg" of "JPG (*.jpg)"); empty when the text names none.
std::string FilterTextExtension(const std::string& filterText);

// The name for the new type: an empty name becomes "*" and the extension; a name without an
// extension gets it appended; otherwise its last extension is replaced. A filter naming no
// extension, or the any-file ".*", leaves the name alone.
std::string RewriteNameForFilter(const std::string& name, const std::string& filterText);

}  // namespace orv::ui
