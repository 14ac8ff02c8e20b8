// Path and file helpers on POSIX paths: "/" is the only separator, there are no drive letters
// or server names, and texts have no fixed length. Functions whose names speak of a backslash
// keep the program's names; the separator they work with is "/".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Creates every missing folder along the path, left to right. Empty components ("//") and "."
// are passed over. A folder that cannot be made for a reason other than "exists" or "access
// denied" stops the walk (folders made so far stay). 1 when the path is a folder afterwards,
// 0 for an empty path or on failure.
int CreateDirectoryPath(std::string_view path);

// Appends "/" to the buffer unless it is empty or already ends with "/", then the part without
// one leading "/". Returns the buffer.
std::string& AppendPathPart(std::string& buffer, std::string_view part);

// Cuts the text at its last "/". 1 when there was one (a path whose only "/" is the leading one
// keeps the root "/"), 0 for an empty text or one without a "/" (left unchanged).
int StripLastPathPart(std::string& path);

// The folder, a "/" unless the folder already ends with one, and the name without one leading
// "/". An empty folder gives "/" followed by the name.
std::string JoinPath(std::string_view folder, std::string_view name);

// 0 when the file cannot be opened for reading and writing; else 1 when it is empty (or its
// length cannot be found), 0 when it has content.
int IsFileEmpty(std::string_view path);

// The string-table text of an id (empty when the id has none), without a length limit.
std::string CStringFromResource(unsigned id);

// 0 when nothing matches the path, 2 when the first match is a folder, 1 otherwise (the lookup
// of GetPathKindAndSize: "*" and "?" may stand in the last component). "/" is a folder.
int GetPathKind(std::string_view path);

// 1 when the text has the form of an absolute local path: it starts with "/", holds no NUL, is
// shorter than PATH_MAX (4096) and no component is longer than NAME_MAX (255); else 0. Used to
// check a path the user typed.
int IsValidPathSyntax(std::string_view path);

// 1 when the file system behind the path answers: its nearest existing folder can be stat'ed and
// its mount reports its status (an unreachable network mount or a device gone with I/O errors
// gives 0). 0 for an empty path.
int IsDriveReady(std::string_view path);

// 1 when the path exists (file or folder, links followed), else 0.
int FileStatusExists(std::string_view path);

// Index of the "." that starts the extension of the last component; the text length when there
// is none; 0 for an empty text. A name ending in a dot gives the index of that dot; a dot that
// begins the last component (a hidden name such as ".bashrc") starts no extension.
size_t GetExtensionDotPos(std::string_view text);

// The extension without its dot; empty when there is none.
std::string GetExtensionText(std::string_view path);

// Index of the first character after the last "/"; 0 when there is none or for an empty text.
size_t GetFileNamePos(std::string_view text);

// The name of the last component without its extension; the whole last component when it has
// no extension; an empty path gives an empty string.
std::string GetFileBaseName(std::string_view path);

// Appends "/" unless the text already ends with one; an empty text becomes "/".
std::string& AddBackslash(std::string& path);

// UTF-8 (the system's narrow encoding) to UTF-16 and back. Text that cannot be converted gives
// an empty result.
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);

// At most size - 1 bytes of the source (empty for size 0), never cutting a UTF-8 character in
// two.
std::string CopyTextLimited(std::string_view source, size_t size);

// Number of NUL-terminated strings in a double-NUL list before its terminating empty string;
// a list whose first string is empty counts as 1, an empty view as 0. A string that runs into
// the end of the view without its NUL is not counted.
size_t CountMultiStrings(std::string_view list);

// Does nothing.
inline void NoOperation() {}

}  // namespace orv
