// Entry names of ZIP archives as bytes, the way the writers on this system store and read them.
//
// A name that is UTF-8 is stored with the UTF-8 flag. Any other name (a Latin-1 name from an older
// disk, a byte that starts no character) is stored as its bytes without the flag, as Info-ZIP zip
// does here, and unzip gives those bytes back. Reading: a name without the flag that is not UTF-8
// is read as the bytes it holds when the archive was made on a system that keeps names as bytes
// (Unix and most others); an archive made on MS-DOS or Windows stores such names in code page 437,
// which is read into UTF-8.
#pragma once

#include <zip.h>

#include <span>
#include <string>
#include <string_view>

#include "platform/text/Utf16Text.h"

namespace orv::archives {

inline bool IsUtf8Name(std::string_view name) {
    return plat::text::IsValidUtf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

// The encoding flag of zip_file_add for a name: a name that is not UTF-8 is stored as its bytes
// (the library refuses it with the UTF-8 flag). An entry of the same name is looked for first
// (ZipLocateNameFlags) and replaced: ZIP_FL_OVERWRITE's look-up does not find such a name.
inline zip_flags_t ZipAddNameFlags(std::string_view name) {
    return IsUtf8Name(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
}

// The flags of zip_name_locate that find an entry read with ZipEntryName under `name`. The
// library's table of names holds them as it guesses them (code page 437 read into UTF-8) and
// finds no name that is not UTF-8 there; with these flags it compares the stored bytes, entry by
// entry.
inline zip_flags_t ZipLocateNameFlags(std::string_view name) {
    return IsUtf8Name(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_RAW | ZIP_FL_ENC_CP437;
}

// The name of entry i: see above. Empty when the entry has none (or i is out of range).
inline std::string ZipEntryName(zip_t* za, zip_uint64_t i) {
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (!raw) return {};
    if (IsUtf8Name(raw)) return raw;
    zip_uint8_t host = ZIP_OPSYS_UNIX;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(za, i, 0, &host, &attributes);
    const bool codePage437 =
        host == ZIP_OPSYS_DOS || host == ZIP_OPSYS_OS_2 || host == ZIP_OPSYS_WINDOWS_NTFS || host == ZIP_OPSYS_VFAT;
    if (!codePage437) return raw;
    const char* converted = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    return converted ? converted : raw;
}

}  // namespace orv::archives
