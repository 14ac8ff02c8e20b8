// Turns one archive or container file into a listing: the kind is taken from the caller, from
// the file's extension, or (for ZIP, whatever the extension) from the file's content.
#pragma once

#include <filesystem>
#include <string>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

// Extension tests ("rar", "cab", "arj", "lzh"), case ignored.
bool IsArjExtension(const std::filesystem::path& path);
bool IsLzhExtension(const std::filesystem::path& path);
bool IsCabExtension(const std::filesystem::path& path);
bool IsRarExtension(const std::filesystem::path& path);

// 1 when the extension is "zip", "jar" or "exe" and the file is a readable ZIP archive.
bool IsZipJarOrExeArchive(const std::filesystem::path& path);

// Lists the file into the context: on success the block waits in
// context.ListingBlockHandle and the summary and path are filled; on failure everything is
// cleared but the unread note. `kind` is an ArchiveKind (only its low 16 bits are read); 0
// detects. An archive whose walk stopped before its end (cut short, a damaged header) lists the
// entries before that place, and context.listing.unread says where the rest was lost: ListArchive
// shows that to the user as a warning, ReadArchiveListing leaves it to the caller.
bool ListArchive(ListingContext& context, const std::filesystem::path& path, int32_t kind,
                 const ExtractLimits& limits = {});
bool ReadArchiveListing(ListingContext& context, const std::filesystem::path& path, int32_t kind,
                        const ExtractLimits& limits = {});
// The warning for an unread note: the kind's message, then the note ("" for no note).
std::string UnreadListingText(const std::filesystem::path& path, int32_t kind, const std::string& unread);

// "uue", "uu" (the other extension families are the common file-type tests).
bool IsUuencodeExtension(const std::filesystem::path& path);

}  // namespace orv::archives
