// What one Image Manager applies to a batch of pictures: the operation, its options, the output
// folder and the overwrite rule. The choices live in the profile section "image manager" (and the
// resize settings in "image size"); Start stores them for the next Image Manager.
#pragma once

#include <string>
#include <vector>

#include "batch/ResizeSettings.h"

namespace plat {
class Profile;
}

namespace batch {

enum ImageManagerOperation : int {
    kOpSound = 0,         // extract or remove a JPEG's sound
    kOpChangeFormat = 1,  // change format and optimise
    kOpRotate = 2,
    kOpResize = 3,  // resize and thumbnail
    kOpFix = 4,     // automatic levels
    kOpExport = 5,  // photo export
    kOperationCount = 6
};

// The help page of each operation: the Image Manager's Help, its options dialog's and the
// before-and-after question's.
inline constexpr int kOperationHelpTopics[kOperationCount] = {5, 2, 3, 1, 4, 6};

enum OverwriteMode : int { kOverwriteAll = 0, kOverwriteNever = 1, kOverwritePrompt = 2, kOverwriteRename = 3 };

enum RotateChoice : int { kFlipVertical = 0, kMirror = 1, kRotateRight = 2, kRotateLeft = 3, kRotate180 = 4 };

inline constexpr const char* kImageManagerSection = "image manager";
inline constexpr const char* kDefaultNameMask = "%f (%n)";

struct ImageManagerSettings {
    int operation = kOpSound;
    int overwriteMode = kOverwriteAll;
    // Operation 0: 0 extract the sound, 1 remove it. Otherwise 0 automatic, 1 show each result
    // before it is written.
    int processMode = 1;
    int closeWhenDone = 0;
    std::string targetFolder;  // empty: beside each source
    std::string nameMask = kDefaultNameMask;
    int keepFileTime = 1;
    int exportSize = 3;  // 0 the picture's own size, 1 1024, 2 800, 3 640, 4 300 pixels
    int rotateChoice = kFlipVertical;
    int trimEdges = 0;
    ResizeSettings resize;
    // "Save All" in the before-and-after question: the rest of this Image Manager's life runs
    // automatically. Never stored.
    bool saveAll = false;

    // Reads the section for one operation (its mode is stored under the operation's number).
    void Load(const plat::Profile& profile, int operation, int screenPpi);
    // What Start stores: mask, file time, overwrite, close, folder and the operation's mode.
    void Save(plat::Profile& profile) const;
    // Stores the Settings choices of Rotate ("rotate", "edge") and Photo Export ("size").
    void SaveRotateChoice(plat::Profile& profile) const;
    void SaveExportSize(plat::Profile& profile) const;

    bool Automatic() const { return processMode == 0 || saveAll; }
};

// The files of a batch in the order a run visits them: ascending byte order of the full path
// (upper case before lower case), each path once.
std::vector<std::string> SortFilesByPath(std::vector<std::string> paths);

}  // namespace batch
