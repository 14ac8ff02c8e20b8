// The file side of the Image Manager: where an output goes (the candidate path of each
// operation, the target folder and the overwrite rule), a JPEG's sound (the FlashPix "FPXR" APP2
// segments) read or filtered out at the byte level, file times kept to the nanosecond, and
// outputs that replace a file only when they are complete.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/ImageManagerSettings.h"

namespace batch {

// ---- Candidate paths -------------------------------------------------------------------------

// The extension of the file name (the text after its last "."), empty when the name has none. A
// dot in a folder name ("my.photos/IMG_1") is no extension.
std::string FileNameExtension(const std::string& path);
// The path with the file name's extension replaced by `extension` (given with its dot); a name
// without a dot gets it appended.
std::string ReplaceFileExtension(const std::string& path, std::string_view extension);
bool HasJpegExtension(const std::string& path);  // jpg, jpeg, jpe in any case

// The extension of a Change Format choice (".jpg", ".png", ".gif", ".bmp", ".tif", ".pcx",
// ".tga"); for any other choice the source's own, except that ".qzt" becomes ".png".
std::string ChangeFormatExtension(const std::string& source, int formatIndex);
std::string ChangeFormatCandidate(const std::string& source, int formatIndex);
// The sound's file: the source with ".wav" for its extension.
std::string SoundCandidate(const std::string& source);

// ---- Photo Export ----------------------------------------------------------------------------

struct ExportPlan {
    int width = 0;
    int height = 0;
    uint32_t flags = 0;  // resample flags: triangle when shrinking or keeping the size, Lanczos-3 to enlarge
};
// The size a w x h picture is exported at: its own size for choice 0, else the largest size of
// its proportions inside a square of 1024, 800, 640 or 300 pixels.
ExportPlan PlanPhotoExport(int exportSize, int width, int height);

// ---- Targets ---------------------------------------------------------------------------------

// What deciding a target needs of the file system (tests give their own).
class ITargetFileSystem {
public:
    virtual ~ITargetFileSystem() = default;
    // Something is at the path, whatever it is and whether or not it can be read (lstat).
    virtual bool Exists(const std::string& path) = 0;
    // Makes the folder and every missing folder above it; false with the reason otherwise.
    virtual bool MakeFolders(const std::string& folder, std::string& why) = 0;
};
class RealTargetFileSystem final : public ITargetFileSystem {
public:
    bool Exists(const std::string& path) override;
    bool MakeFolders(const std::string& folder, std::string& why) override;
};

enum class TargetKind {
    Write,   // write `path`
    GiveUp,  // an existing file is kept ("Skipped"); not a failure
    Fail     // the target folder cannot be made (`text` says why)
};
struct TargetDecision {
    TargetKind kind = TargetKind::Write;
    std::string path;
    std::string text;  // "Overwrite", "Skipped" or the failure; empty when there is nothing to show
};
// Asked under "Prompt before overwrite": true to replace the file.
using AskOverwrite = std::function<bool(const std::string& path)>;
// The target of a candidate path: moved into the target folder (made when missing), then the
// overwrite rule when something is already there. A rename mask holding a "/" is not used (the
// default "%f (%n)" is): a copy's name never leaves the target folder.
TargetDecision ResolveTargetPath(const std::string& candidate, const ImageManagerSettings& settings,
                                 ITargetFileSystem& fs, const AskOverwrite& askOverwrite);

// ---- Sound -----------------------------------------------------------------------------------

enum class SoundScan {
    Damaged,  // no JPEG, or its segments end before the picture data
    NoSound,
    Found
};
// The sound of a JPEG: its FlashPix extension segments (APP2 "FPXR") from the fifth on hold
// the wave file (the fifth after a 41-byte header, the later ones after 13 bytes each). Other
// APP2 segments (an ICC profile, an MPF index) are not counted.
SoundScan ReadJpegSound(std::span<const uint8_t> jpeg, std::vector<uint8_t>* wave);
// The JPEG without its FlashPix segments: every other segment before the picture data, then the
// coded data, byte for byte. Empty when the JPEG is damaged.
std::string RemoveJpegSound(std::span<const uint8_t> jpeg);

// ---- Writing ---------------------------------------------------------------------------------

// The source's access and modification times (to the nanosecond), read before an output is
// written and given to the output afterwards.
struct FileTimes {
    bool read = false;
    struct timespec atime {};
    struct timespec mtime {};
};
FileTimes ReadFileTimes(const std::filesystem::path& path);
bool ApplyFileTimes(const std::filesystem::path& path, const FileTimes& times);

// Writes a file through a temporary beside it: `write` fills the temporary's path; only when it
// succeeds does the temporary replace the target (which may be the source itself). Empty on
// success, else why it failed; the target is then as it was.
std::string WriteThroughTemporary(const std::filesystem::path& target,
                                  const std::function<bool(const std::filesystem::path& temporary)>& write);
// The same for bytes in memory.
std::string WriteBytesAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);
std::string ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

}  // namespace batch
