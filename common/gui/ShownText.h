// The toolkit's text of a file name, or of a text that holds one (window titles, tabs, menu
// items, messages): NameForDisplay's, never FromUTF8 of the bytes, which is empty for a name that
// is not UTF-8 (and an empty title or menu label trips the toolkit's assertions).
//
// These are the only places a path or a name becomes a wxString and back: ShownText for what the
// user reads, ToolkitFileName where a toolkit call takes a file name (opening a file, a file
// dialog's proposed folder and name), and PathFromToolkit for a name the user typed or chose.
// tests/support/check-shown-names.py fails on code that makes such a text another way.
#pragma once

#include <filesystem>
#include <string_view>

#include <wx/string.h>

namespace orv::gui {

// Never empty for a text that is not.
wxString ShownText(std::string_view bytes);
// The last part of a path, shown as above.
wxString ShownFileName(const std::filesystem::path& path);
// The whole path, shown as above.
wxString ShownPath(const std::filesystem::path& path);

// The text a toolkit call that opens or proposes a file takes for `path`: its bytes in the
// toolkit's file-name encoding, so the call reaches the same file and PathFromToolkit gives the
// same bytes back. Not for reading: a byte that is not UTF-8 shows as an odd sign.
wxString ToolkitFileName(const std::filesystem::path& path);
// The file URI of an absolute path (a browser, a web view): its bytes percent-encoded.
wxString ToolkitFileUri(const std::filesystem::path& path);
// A path or name the user typed or chose (a file dialog, a text box), as the path's bytes.
std::filesystem::path PathFromToolkit(const wxString& text);
// A path the toolkit gave back as file-name bytes (a file chooser's answer): its bytes, a name
// the chooser's name box held as the text ToolkitFileName made turned back to the bytes it stood
// for.
std::filesystem::path PathFromToolkitBytes(std::string_view bytes);

}  // namespace orv::gui
