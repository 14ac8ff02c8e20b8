/*
 * Moves the choices between the settings and the profile, bringing stored numbers back into range
 * as they are read, and orders a batch's paths.
 */
#include "batch/ImageManagerSettings.h"

#include <algorithm>

#include "platform/profile/Profile.h"

namespace batch {

void ImageManagerSettings::Load(const plat::Profile& p, int op, int screenPpi) {
    const char* s = kImageManagerSection;
    // Comes first because the mode's key below is built from it: an `op` of 9 becomes 5, and the
    // mode is read from key "5".
    operation = std::clamp(op, 0, kOperationCount - 1);
    // A missing entry means overwrite all, while a stored 7 is clamped to 3, rename.
    overwriteMode = std::clamp(p.GetInt(s, "overwrite", kOverwriteAll), 0, 3);
    keepFileTime = p.GetInt(s, "filetime", 1) ? 1 : 0;
    closeWhenDone = p.GetInt(s, "close", 0) ? 1 : 0;
    exportSize = std::clamp(p.GetInt(s, "size", 3), 0, 4);
    trimEdges = p.GetInt(s, "edge", 0) ? 1 : 0;
    rotateChoice = std::clamp(p.GetInt(s, "rotate", kFlipVertical), 0, 4);
    targetFolder = p.GetString(s, "folder", "");
    processMode = p.GetInt(s, std::to_string(operation), 1) ? 1 : 0;
    nameMask = p.GetString(s, "mask", kDefaultNameMask);
    resize.Load(p, screenPpi);
}

void ImageManagerSettings::Save(plat::Profile& p) const {
    plat::Profile::Batch batch(p);
    const char* s = kImageManagerSection;
    p.WriteString(s, "mask", nameMask);
    p.WriteInt(s, "filetime", keepFileTime);
    p.WriteInt(s, "overwrite", overwriteMode);
    p.WriteInt(s, "close", closeWhenDone);
    p.WriteString(s, "folder", targetFolder);
    // Only this operation's mode is written; the modes stored for the others stay.
    p.WriteInt(s, std::to_string(operation), processMode);
}

void ImageManagerSettings::SaveRotateChoice(plat::Profile& p) const {
    plat::Profile::Batch batch(p);
    p.WriteInt(kImageManagerSection, "rotate", rotateChoice);
    p.WriteInt(kImageManagerSection, "edge", trimEdges);
}

void ImageManagerSettings::SaveExportSize(plat::Profile& p) const {
    p.WriteInt(kImageManagerSection, "size", exportSize);
}

std::vector<std::string> SortFilesByPath(std::vector<std::string> paths) {
    // std::string compares as unsigned bytes: "A.jpg" < "B.jpg" < "a.jpg".
    std::sort(paths.begin(), paths.end());
    // unique drops only neighbouring duplicates, so it depends on the sort: b, a, b becomes a, b,
    // b and then a, b.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace batch
