// Entry names of ZIP archives as bytes, the way the writers on this system store and read them.
//
// A name that is UTF-8 is stored with the UTF-8 flag. Any other name (a Latin-1 name from an older
// disk, a byte that starts no character, a control byte) is stored as its bytes without the flag,
// as Info-ZIP zip does here, and unzip gives those bytes back. Reading: a name without the flag
// that is not UTF-8 is read as the bytes it holds when the archive was made on a system that keeps
// names as bytes (Unix and most others); an archive made on MS-DOS or Windows stores such names in
// code page 437, which is read into UTF-8. A name flagged UTF-8 that is not (a code page's bytes
// under the flag) is read as its bytes.
//
// Folders: names are read with "/" between folders. On the systems that keep names as bytes "\"
// is an ordinary character of a name ("a\b" is one file, as unzip writes it). MS-DOS and Windows
// writers that put "\" between folders have it read as "/", unless the name holds a "/" already
// or the "\" is the second byte of a double-byte character (code page 932 spells many characters
// with 0x5C second: "表" is 0x95 0x5C).
#pragma once

#include <zip.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Utf16Text.h"

namespace orv::archives {

inline bool IsUtf8Name(std::string_view name) {
    return plat::text::IsValidUtf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

// A name libzip stores with the UTF-8 flag: UTF-8 without control bytes (a tab, a line break or
// a carriage return aside). libzip refuses the flag on any other name.
inline bool IsFlaggableUtf8Name(std::string_view name) {
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    }
    return IsUtf8Name(name);
}

// The encoding flag of zip_file_add for a name: a name that is not UTF-8 (or holds a control
// byte) is stored as its bytes. An entry of the same name is looked for first
// (ZipLocateNameFlags) and replaced: ZIP_FL_OVERWRITE's look-up does not find such a name.
inline zip_flags_t ZipAddNameFlags(std::string_view name) {
    return IsFlaggableUtf8Name(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
}

// The flags of zip_name_locate that find an entry read with ZipEntryName under `name`. The
// library's table of names holds them as it guesses them (code page 437 read into UTF-8, control
// bytes as pictures) and finds no other name there; with these flags it compares the stored
// bytes, entry by entry.
inline zip_flags_t ZipLocateNameFlags(std::string_view name) {
    return IsFlaggableUtf8Name(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_RAW | ZIP_FL_ENC_CP437;
}

// Whether the writer's system is MS-DOS, OS/2 or Windows (names in code page 437, "\" possibly
// between folders).
bool IsDosFamilyHost(zip_uint8_t host);

// A name stored by such a writer with its folder separators as "/" (see above).
std::string WithDosFolderSeparators(std::string raw);

// Code page 437 bytes read into UTF-8 (bytes below 0x80 stay as they are).
std::string Cp437ToUtf8(std::string_view bytes);

// The name of entry i: see above. `flaggedNotUtf8` marks an entry whose UTF-8 flag the archive
// set on bytes that are not UTF-8 (ZipReadArchive). Empty when the entry has none (or i is out of
// range).
std::string ZipEntryName(zip_t* za, zip_uint64_t i, bool flaggedNotUtf8 = false);

// An archive opened for reading. `flaggedNotUtf8[i]` is set for each entry whose name carries the
// UTF-8 flag without being UTF-8: libzip refuses such an archive whole, so it is read through a
// source that clears that flag in those entries' central headers (the file is not changed).
struct ZipReadArchive {
    zip_t* za = nullptr;
    std::vector<bool> flaggedNotUtf8;
    bool NameAsBytes(zip_uint64_t i) const { return i < flaggedNotUtf8.size() && flaggedNotUtf8[i]; }
};
// Opens `path` read-only: za is null on failure, with libzip's error code in *error.
ZipReadArchive OpenZipForReading(const std::filesystem::path& path, int* error);

}  // namespace orv::archives
