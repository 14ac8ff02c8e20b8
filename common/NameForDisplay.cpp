/*
 * Makes file-name bytes readable by passing them on to the shell layer's DisplayFileName, where
 * the conversion itself is done.
 */
#include "common/NameForDisplay.h"

#include "platform/shell/ShellFolder.h"

namespace orv {

std::string NameForDisplay(std::string_view bytes, const char* localeCharset) {
    return plat::shell::DisplayFileName(bytes, localeCharset);
}

std::string NameForDisplay(std::string_view bytes) { return plat::shell::DisplayFileName(bytes); }

}  // namespace orv
