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
// cleared. `kind` is an ArchiveKind (only its low 16 bits are read); 0 detects.
bool ListArchive(ListingContext& context, const std::filesystem::path& path, int32_t kind,
                 const ExtractLimits& limits = {});

namespace internal {
// Small stand-ins for the path helpers of the common services that are not yet in common/:
// the extension after the last '.' of the last path part, and the extension families the
// listing asks about.
std::string FileExtension(const std::filesystem::path& path);
bool IsGzipExtension(const std::filesystem::path& path);     // z, gz, tgz, taz
bool IsMimeExtension(const std::filesystem::path& path);     // mme, mim, eml, b64
bool IsTarExtension(const std::filesystem::path& path);      // tar
bool IsBinHexExtension(const std::filesystem::path& path);   // hqx, bhx
bool IsUuencodeExtension(const std::filesystem::path& path);  // uue, uu
bool IsFileEmpty(const std::filesystem::path& path);
}  // namespace internal

}  // namespace orv::archives
