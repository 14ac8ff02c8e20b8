// Writing an edited copy of an archive entry back into its ZIP archive: the entry's data is
// replaced (or added under that name), every other entry is copied as it stands, and the archive
// is replaced as a whole, so that a reader sees the old archive or the new one, never a part.
#pragma once

#include <filesystem>
#include <string>

#include "common/ProgressSink.h"

namespace orv::archives {

enum class ZipUpdateResult {
    Updated,
    MissingEntryName,  // no entry name was given
    UnsafeEntryName,   // the name is absolute or steps out with ".."
    MissingArchive,    // no archive path was given
    NotZip,            // the archive is no ZIP file (another kind cannot be updated)
    CannotReadFile,    // the edited file cannot be read
    Failed,            // libzip refused to open or write the archive; `why` says more
    Cancelled,         // the progress sink asked to stop: the archive is as it was
};

// Puts `file` into `archive` as `entry` (folders separated by "/" or "\"). A symlinked archive
// stays a link; the archive keeps its permission bits. While the archive is written, `progress`
// (when given) gets the range 0..100 and the percentage done, and its cancel request stops the
// write with the archive left whole.
ZipUpdateResult UpdateZipEntry(const std::filesystem::path& file, const std::string& entry,
                               const std::filesystem::path& archive, std::string* why = nullptr,
                               ProgressSink* progress = nullptr);

// The name under which a copy of entry `entry` saved in another format goes into the archive:
// the entry's name in its folder with the copy's extension ("pics/p.ppm" and ".../p.jpg" give
// "pics/p.jpg"; "\\" is read as "/").
std::string EntryNameForCopy(const std::string& entry, const std::filesystem::path& copy);

// Whether `archive` is a ZIP archive that holds an entry named `entry` ("\\" read as "/").
bool ZipHasEntry(const std::filesystem::path& archive, const std::string& entry);

}  // namespace orv::archives
