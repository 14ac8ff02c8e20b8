#pragma once
// The work behind the rows' open, send, photo and slideshow commands that needs pictures or
// the desktop: turning a picture file, the wallpaper, reduced mail copies and the slideshow
// program. The list view calls these; tests call them directly.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace orv {

// Turns a picture file a quarter to the right (clockwise) or to the left in place: a JPEG
// losslessly (all markers kept, the edge blocks that cannot turn trimmed, progressive when the
// file was), PNG, BMP, TIFF and
// GIF decoded and written again. The file is replaced only when the new one is complete; a
// read-only file and a file whose re-save would lose pages, frames, depth or alpha are left
// alone. False with `why` set when nothing was changed.
bool RotatePictureFile(const std::filesystem::path& path, bool clockwise, std::string* why);

// The wallpaper file for a picture: fitted to the screen size on black, written as a PNG with
// a new name in `folder` (the old wallpapers there are removed). Its path, or "" with `why`.
std::filesystem::path MakeWallpaperFile(const std::filesystem::path& picture, int screenWidth, int screenHeight,
                                        const std::filesystem::path& folder, std::string* why);
// Makes `file` the desktop's wallpaper: through the desktop portal when it runs, else through
// the desktop's background settings. False with `why` when neither could.
bool ApplyWallpaper(const std::filesystem::path& file, std::string* why);
// The folder the wallpaper files are kept in (in the user data folder).
std::filesystem::path WallpaperFolder();

// A new private folder (mode 0700) for one batch of mail copies; the folders stay until the
// program ends, since the mail program reads them after the hand-over returns. "" on failure.
std::filesystem::path NewMailCopyFolder();
// Reduced JPEG copies of `pictures`, each shrunk into a `box`-pixel square when larger, in
// `folder` under unique names. The copies' paths; a picture that cannot be read or copied is
// left out, noted in `leftOut` as "path: why".
std::vector<std::string> MakeMailCopies(const std::vector<std::string>& pictures, int box,
                                        const std::filesystem::path& folder,
                                        std::vector<std::string>* leftOut = nullptr);

// The slideshow program: one run at a time. Start writes the settings file (section
// "Settings", "Count" and the paths) and starts `program` with its path; false with `why`
// when the file could not be written, the program could not start, or a run still goes.
class SlideshowRunner {
public:
    static bool Start(const std::vector<std::string>& paths, std::string* why);
    static bool Running();
    // Where the settings go and which program runs (tests set them; by default the user data
    // folder's "glvss.ini" and "glvss" in the program's folder).
    static std::filesystem::path& SettingsFile();
    static std::filesystem::path& Program();
    // Told when a run ends (its exit status).
    static std::function<void(int status)>& OnEnded();
};

// Makes sure the toolkit reads and writes the picture formats the commands use.
void EnsurePictureHandlers();

}  // namespace orv
