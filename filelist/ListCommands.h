#pragma once
// The rules behind the commands of a list's rows that open, hand over, turn and show files:
// which command is enabled, the file-type code Open As forces, the text of a saved list, the
// slideshow's settings file, what a turn of a picture file may do, the wallpaper's fit and the
// names of reduced mail copies. No window is involved here.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The program ids of the list commands.
namespace listcmd {
inline constexpr int kOpen = 43690;
inline constexpr int kOpenAsDefault = 43523;
inline constexpr int kOpenAsText = 43792;
inline constexpr int kOpenAsRtf = 43790;
inline constexpr int kOpenAsImage = 43791;
inline constexpr int kOpenAsResource = 43834;
inline constexpr int kOpenAsHex = 43383;
inline constexpr int kOpenAsMedia = 43381;
inline constexpr int kOpenUsingWebView = 40962;  // "Open Using ActiveX": the preview's web view
inline constexpr int kOpenInEditor = 43661;
inline constexpr int kZip = 43074;
inline constexpr int kUnzip = 43590;
inline constexpr int kSendFiles = 57612;
inline constexpr int kSaveFileList = 43525;
inline constexpr int kPrintFiles = 43628;
inline constexpr int kBurn = 43924;
inline constexpr int kOrganize = 43925;
inline constexpr int kRenameFiles = 41316;
inline constexpr int kChangeProperties = 41089;
inline constexpr int kImageSound = 43885;
inline constexpr int kImageFormat = 43884;
inline constexpr int kImageRotate = 43886;
inline constexpr int kImageResize = 43857;
inline constexpr int kImageFix = 43858;
inline constexpr int kPhotoExport = 43901;
inline constexpr int kPhotoPrint = 43889;
inline constexpr int kRotateLeft = 43957;
inline constexpr int kRotateRight = 43970;
inline constexpr int kSetWallpaper = 43968;
inline constexpr int kSendPhotos = 43923;
inline constexpr int kSlideshow = 43963;
// The file-type entries of the Open As submenus.
inline constexpr int kFirstFileType = 45904;
inline constexpr int kLastFileType = 46384;
}  // namespace listcmd

// The Image Manager operation of a command (0 .. 5), -1 for other ids.
int ImageManagerOperation(int command);

// The file-type code an Open As command forces: 0 (the file's own), 550 text, 306 RTF, 219
// image, 504 resource, 502 hex, 500 media player, 501 web view, and the file-type entries' codes. Nothing for
// other ids.
std::optional<uint32_t> OpenAsCode(int command);
// The code the viewer is picked by: the forced code, the file's own for 0, and for 306 the
// file's own when that already is a document code (301 .. 399).
uint32_t ForcedTypeCode(uint32_t ownCode, uint32_t forced);

// What the enable rules of the list commands look at.
struct ListCommandState {
    bool searchRows = false;     // the search results, else a folder's rows
    size_t rowCount = 0;         // rows in the list
    size_t selected = 0;         // rows selected
    bool firstIsFile = false;    // the first selected row is a file with a path
    bool mailAvailable = false;  // a mail hand-over exists
    bool programFolderKnown = true;
    bool zipOpen = false;  // a Zip dialog is open
    bool slideshowRunning = false;
    bool toolAvailable = true;  // the command's tool dialog is there to open
};
bool ListCommandEnabled(int command, const ListCommandState& s);

// The text of a saved list: the title line, then one line per row, each ended by "\n". A CR or
// LF inside a name is written as the two characters "\r" or "\n" so that each row stays one line.
std::string FormatListFile(const std::string& title, const std::vector<std::string>& rows);
std::string EscapeListLine(const std::string& text);

// The slideshow settings file: section "Settings" gets "Count" and "1" .. "n" with the paths
// (in order); other sections and the other keys of "Settings" ("Loop", "Random", ...) stay,
// numbered keys past the new count go. `existing` is the file's old text ("" when none).
std::string MergeSlideshowSettings(const std::string& existing, const std::vector<std::string>& paths);
// Writes it to `file` in place of the old one (atomically). False with `error` set on failure.
bool WriteSlideshowSettings(const std::filesystem::path& file, const std::vector<std::string>& paths,
                            std::string* error);

// What a turn of a picture file does, from its bytes.
enum class RotateKind {
    kLosslessJpeg,  // moved DCT blocks, markers kept
    kResave,        // decoded, turned and written again in its own format
    kRefuse,        // a re-save would lose what the file holds, or the format is not one we write
};
struct RotatePlan {
    RotateKind kind = RotateKind::kRefuse;
    std::string format;  // "jpeg", "png", "bmp", "tiff", "gif"
    std::string reason;  // why it is refused
};
// Looks at the file's signature and headers (not its name): JPEG turns losslessly; PNG of 8
// bits or less, BMP without alpha, a one-page TIFF of 8 bits or less and a one-frame GIF are
// written again; several pages or frames, 16-bit samples, an alpha channel a BMP cannot keep,
// and other formats are refused.
// A picture whose header claims more pixels than kMaxRotatePixels is refused before anything is
// decoded (the turn holds the picture twice).
RotatePlan PlanRotate(const std::filesystem::path& path);
inline constexpr uint64_t kMaxRotatePixels = uint64_t(1) << 26;

// The wallpaper's fit: a picture larger than the screen (either side) shrinks to fit keeping
// its proportions; it is then centred on a black screen-sized image.
struct WallpaperFit {
    int width = 0, height = 0;  // the picture's size after shrinking
    int x = 0, y = 0;           // its place on the screen image
};
WallpaperFit FitWallpaper(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);
// Pictures with more pixels than this are refused (the decoded picture would not fit memory).
inline constexpr uint64_t kMaxWallpaperPixels = uint64_t(1) << 28;

// Names of the reduced copies of Send Photos: the file's name with ".jpg", made unique within
// the batch ("a.jpg", "a (2).jpg", ...).
std::vector<std::string> MailCopyNames(const std::vector<std::string>& paths);

}  // namespace orv
