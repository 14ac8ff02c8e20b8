// One file of an Image Manager run: deciding its target (on the thread that may ask the user),
// the automatic work (load, transform, save: safe to run on a worker), the pictures the
// before-and-after question shows and the save it makes, and the report of each outcome.
#pragma once

#include <memory>
#include <string>

#include "batch/ImageManagerFiles.h"
#include "batch/ImageManagerSettings.h"
#include "batch/OptimizeSettings.h"
#include "batch/SavePalette.h"

namespace img {
class CDibImage;
}
namespace photo {
class ImageDocumentModel;
}

namespace batch {

// Report texts.
inline constexpr const char* kTextOk = "OK";
inline constexpr const char* kTextError = "Error";
inline constexpr const char* kTextErrorOpening = "Error opening file";
inline constexpr const char* kTextErrorReading = "Error reading file";
inline constexpr const char* kTextInvalidFormat = "Invalid format";
inline constexpr const char* kTextNotJpeg = "Not JPEG file";
inline constexpr const char* kTextNoSound = "No Sound";
inline constexpr const char* kTextCancel = "Cancel";
inline constexpr const char* kTextSkip = "Skip";
inline constexpr const char* kTextInvalidSettings = "Invalid Settings";

enum class FileOutcome { Done, Failed, GivenUp };

struct FileReport {
    FileOutcome outcome = FileOutcome::Done;
    std::string to;      // the "To" column
    std::string status;  // the "Status" column
    std::string state;   // the status line (empty: the status)
    std::string detail;  // why a failure happened, for the status line
    bool stopRun = false;
};
FileReport Report(FileOutcome outcome, std::string status, std::string to = {});

// Everything one file's work needs, copied so that a worker owns it.
struct FileJob {
    std::string source;
    std::string target;
    ImageManagerSettings settings;
    OptimizeSettings optimize;
    CustomPalette custom;
    int saveFormat = 11;  // the source's save format (operations 2 to 5)
    // The source's times, read before anything read the file (a read moves its access time);
    // given to the output when the file time is kept.
    FileTimes times;
};

struct FilePlan {
    bool proceed = false;  // false: `report` is the file's outcome
    FileJob job;
    FileReport report;
    std::string shown;  // "Overwrite" when an existing file is to be replaced
};
// The checks that need no picture and the target (asking under "Prompt before overwrite").
FilePlan PlanFile(const std::string& source, const ImageManagerSettings& settings, const OptimizeSettings& optimize,
                  const CustomPalette& custom, ITargetFileSystem& fs, const AskOverwrite& askOverwrite);

// The automatic work of the file (the sound operation whatever the mode).
FileReport RunFileJob(const FileJob& job);

// ---- Pictures ---------------------------------------------------------------------------------

// A picture file loaded into its own document; null with the reason otherwise.
std::unique_ptr<photo::ImageDocumentModel> LoadPicture(const std::string& path, std::string* why = nullptr);

// A flipped or turned copy (0 vertical flip, 1 mirror, 2 right, 3 left, 4 half turn) that carries
// the picture's owner; null for another choice or on failure. The picture is not changed.
std::unique_ptr<img::CDibImage> MakeTransformedImageCopy(int choice, const img::CDibImage& image);
// A 24-bit copy laid over a checkerboard through the picture's mask (transparent parts show the
// board). The picture itself is not changed. Null on failure.
std::unique_ptr<img::CDibImage> MakeCheckerboardComposite(const img::CDibImage& image);

// The processed picture the before-and-after question shows for operations 1, 2, 3 and 5; null
// when it cannot be made. For Change Format it is the picture as the target format gives it back.
std::unique_ptr<img::CDibImage> BuildNewImage(const FileJob& job, img::CDibImage& original);
// Writes the confirmed result: a JPEG rotation losslessly from the source file, Change Format
// the original with the optimise settings, the others the new picture. Empty on success.
std::string SaveConfirmedImage(const FileJob& job, img::CDibImage& original, img::CDibImage* newImage);

// The end codes of the before-and-after question and their reports.
enum ConfirmResult : int { kConfirmSaved = 99, kConfirmFailed = 98, kConfirmSkip = 3, kConfirmCancel = 2 };
FileReport ReportConfirmResult(int code, const std::string& savedPath);
// The end codes of the Fix dialog (save, cancel the run, skip).
enum FixResult : int { kFixSave = 99, kFixCancel = 98, kFixSkip = 3 };

// Saves a picture of the job's own format to its target, atomically, with the kept times.
std::string SavePictureToTarget(const FileJob& job, img::CDibImage& image);

}  // namespace batch
