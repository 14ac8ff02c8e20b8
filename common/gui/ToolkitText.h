// Text that is only text (a search pattern, a host name, a password, a caption, a resource string)
// crossing to and from the toolkit. Names of files, folders and remote items never go this way:
// they go through ToolkitFileName / PathFromToolkit (ShownText.h), PathBox and the choosers
// (PathChooser.h), which keep a name's bytes.
//
// These two and the name pair are the only places a std::string becomes a wxString and back;
// tests/support/check-shown-names.py fails on any other conversion in the program code.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

namespace orv::gui {

// UTF-8 text as the toolkit's text. Bytes that are not UTF-8 (a server's or a file's text in
// another encoding) are shown readably, never as an empty text.
wxString ToolkitText(std::string_view utf8);
// The toolkit's text as UTF-8.
std::string TextFromToolkit(const wxString& text);

}  // namespace orv::gui
