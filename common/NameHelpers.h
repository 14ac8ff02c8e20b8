// Taking path texts apart. Paths are POSIX paths: "/" is the only separator; there are no drive
// letters, and ":" and "\" are ordinary name characters. The functions work on bytes, so names
// that are not valid UTF-8 pass through unchanged. Results that point into the argument are
// string_views of it: they live as long as the argument's text.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The text after the extension dot of the last component: the text is scanned from its end; a
// "/" ends the scan (no extension), the first "." gives the text after it. A dot that begins the
// last component (".bashrc") marks a hidden name, not an extension. No extension gives an empty
// view at the end of the text.
std::string_view GetFileExtension(std::string_view path);

// Splits at the last "/": `folder` receives the text up to and including it, `name` the text
// after it. Without a "/", `name` receives the whole path and `folder` an empty text. Either
// output may be null.
void SplitPath(std::string* folder, std::string* name, std::string_view path);

// The text after the last "/", or the whole path when there is none.
std::string_view GetFileNamePart(std::string_view path);
// The same scan (the program's name for it: the separator is "/").
std::string_view GetNameAfterBackslash(std::string_view path);

// The text before the last "/"; empty when there is none. When the only "/" is the leading one
// the parent is the root "/" ("/file" gives "/", "/" gives "/").
std::string GetParentFolder(std::string_view path);

// A copy without one trailing "/" ("dir/" gives "dir", "a//" gives "a/"). The root "/" stays.
std::string StripTrailingSlash(std::string_view path);

// Turns "/" separators into the native separator in place. The native separator is "/", so the
// text stays as it is ("\" is an ordinary name character on this system).
void ConvertSlashesToBackslashes(std::string& path);

}  // namespace orv
