// File names are bytes, and not every name is UTF-8: names from other systems' disks and
// archives are often Latin-1. What the user reads of a name, or of a text that holds one (a
// title, a menu item, a message), is made here and only here (gui::ShownText gives it to the
// toolkit); the bytes themselves stay with every file operation.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The text as the user reads it: valid UTF-8 as it stands; else the bytes read in the locale's
// character set when that is not UTF-8 and reads them; else each byte that starts no character
// written as "\xNN". Never empty for a text that is not. The same conversion as the rows of the
// file lists and the folder tree (plat::shell::DisplayFileName), so a name reads alike everywhere.
std::string NameForDisplay(std::string_view bytes);
// The same with the locale's character set given (nullptr or a UTF-8 set: none to try).
std::string NameForDisplay(std::string_view bytes, const char* localeCharset);

}  // namespace orv
