/*
 * Turns, rescales and re-encodes picture files, sets the desktop background and runs an external
 * slideshow program. Decoded pictures come in through LoadBoundedPicture, which rejects partial
 * ones, and go out through SaveImageAtomically; the lossless JPEG turn uses neither.
 * MakeWallpaperFile produces a file that ApplyWallpaper can then hand to the desktop as a URI. The
 * slideshow keeps one process-wide state, which Start marks as running and SlideshowProcess clears
 * when the program ends. Failures come back as false or an empty path, with the reason in `why`
 * where the caller passed one.
 */
#include "filelist/gui/ListRowCommands.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <wx/file.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include "common/TempFolder.h"
#include "common/UserFolders.h"
#include "filelist/ListCommands.h"
#include "imaging/ImageOwner.h"
#include "imaging/LoadDispatch.h"
#include "imaging/PictureGate.h"
#include "imaging/gui/PictureImage.h"
#include "imaging/formats/GenericPicture.h"
#include "imaging/formats/JpegMarkers.h"
#include "photo/JpegLossless.h"
#include "platform/fs/AtomicOutputFile.h"
#include "common/gui/ShownText.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Matches the exact lower-case names, so "jpg" or "PNG" gives wxBITMAP_TYPE_INVALID.
wxBitmapType BitmapTypeOf(const std::string& format) {
    if (format == "png") return wxBITMAP_TYPE_PNG;
    if (format == "bmp") return wxBITMAP_TYPE_BMP;
    if (format == "tiff") return wxBITMAP_TYPE_TIFF;
    if (format == "gif") return wxBITMAP_TYPE_GIF;
    if (format == "jpeg") return wxBITMAP_TYPE_JPEG;
    return wxBITMAP_TYPE_INVALID;
}

// Writes an image to `target` through a temporary beside it, replacing it only when complete.
bool SaveImageAtomically(wxImage& image, const fs::path& target, wxBitmapType type, std::string* why) {
    // The toolkit's encoders write the copies; its decoders are not used here (pictures are read
    // through the gate), so nothing else has registered them.
    EnsurePictureHandlers();
    plat::AtomicOutputFile out;
    if (!out.Open(target)) {
        if (why) *why = out.Error();
        return false;
    }
    // wxFile closes the descriptor it is given. It gets a duplicate so that the one in `out` stays
    // open for Commit.
    const int fd = ::dup(out.Fd());
    bool saved = false;
    if (fd >= 0) {
        wxFile file(fd);  // closes the duplicate
        wxFileOutputStream stream(file);
        saved = stream.IsOk() && image.SaveFile(stream, type) && stream.Close();
    }
    // Commit is reached only after the encoder and the stream have both succeeded. On either
    // failure Abort gives up the temporary, and `why` tells a failed commit from a failed
    // encoding.
    if (!saved || !out.Commit()) {
        if (why) *why = saved ? out.Error() : std::string("the picture could not be written");
        out.Abort();
        return false;
    }
    return true;
}

// Why a picture the gate did not give whole is not used: its own words for a refusal or a
// failure of the picture helper, else that it cannot be read.
std::string WhyNotRead(img::DecodeResult result) {
    if (result == img::DecodeResult::TooLarge || img::IsHelperFailure(result)) return img::LoadFailureText(result);
    return "not a picture that can be read";
}

// A picture through the gate for pixels, whole and within `maxPixels`; false with `why`.
bool LoadBoundedPicture(const fs::path& path, wxImage& image, std::string* why, uint64_t maxPixels,
                        img::ImageDocValues* doc = nullptr) {
    img::PictureRequest request;
    request.limits.maxPixels = maxPixels;
    request.doc = doc;
    img::PictureLoad load;
    image = img::LoadPictureImage(path, request, &load);
    // An image delivered together with a failure counts as damaged, whatever load.result says.
    // `image` may still hold those partial pixels on return, so callers must not use it after
    // false.
    if (!image.IsOk() || load.result != img::DecodeResult::Ok) {
        // A picture read only in part is not made into anything: the part would pass for it.
        if (why) *why = WhyNotRead(load.image ? img::DecodeResult::Damaged : load.result);
        return false;
    }
    return true;
}

// An empty `settings` or `program` makes Start fall back to its default path. `running` is what
// limits the slideshow to one run at a time.
struct SlideshowState {
    fs::path settings;
    fs::path program;
    std::function<void(int)> onEnded;
    bool running = false;
};
// The state is built on first use, and the SlideshowRunner accessors hand out references into this
// same object.
SlideshowState& Slideshow() {
    static SlideshowState state;
    return state;
}

// Lives from Start until the program ends and then deletes itself, so it must be created with new
// and not be deleted elsewhere after a successful launch. `running` is cleared before the
// callback, which lets the callback start the next slideshow.
class SlideshowProcess : public wxProcess {
public:
    void OnTerminate(int, int status) override {
        Slideshow().running = false;
        if (Slideshow().onEnded) Slideshow().onEnded(status);
        delete this;
    }
};

}  // namespace

// The static initializer runs its body once, and the FindHandler tests keep a handler registered
// elsewhere from being added twice. wxImage owns the added handlers. BMP is not listed because
// wxImage registers that handler by itself.
void EnsurePictureHandlers() {
    static const bool done = [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF)) wxImage::AddHandler(new wxTIFFHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
        return true;
    }();
    (void)done;
}

bool RotatePictureFile(const fs::path& path, bool clockwise, std::string* why) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (why) *why = "the file is gone";
        return false;
    }
    // Replacing a file through a temporary needs write permission on the folder, not on the file.
    // Without this test a read-only picture would be replaced all the same.
    if (::access(path.c_str(), W_OK) != 0) {
        if (why) *why = "the file is read-only";
        return false;
    }
    const RotatePlan plan = PlanRotate(path);
    if (plan.kind == RotateKind::kRefuse) {
        if (why) *why = plan.reason;
        return false;
    }
    // This branch moves the compressed JPEG data without decoding it to pixels, so repeated turns
    // add no compression loss. It passes the same path as source and target.
    if (plan.kind == RotateKind::kLosslessJpeg) {
        // The header first: a file whose header cannot be read is not touched, and the turned
        // file is progressive exactly when the file was.
        img::JpegHeaderInfo header;
        if (!img::ReadJpegHeaderInfo(path, header)) {
            if (why) *why = "the JPEG header could not be read";
            return false;
        }
        photo::LosslessJpegOptions o;
        o.transform = clockwise ? photo::JpegTransform::Rotate90 : photo::JpegTransform::Rotate270;
        o.markers = photo::JpegMarkerCopy::All;
        // Incomplete blocks at an edge cannot be moved losslessly and are dropped: with 16-pixel
        // blocks, a side of 1000 that has to be cut keeps 992.
        o.trim = true;
        o.progressive = header.progressive;
        if (!photo::TransformJpegLossless(path, path, o)) {
            if (why) *why = "the JPEG data could not be turned";
            return false;
        }
        return true;
    }
    wxImage image;
    img::ImageDocValues doc;
    // `doc` is filled during the load and supplies the resolution and compression used below.
    if (!LoadBoundedPicture(path, image, why, kMaxRotatePixels, &doc)) return false;
    EnsurePictureHandlers();
    wxImage turned = image.Rotate90(clockwise);
    if (!turned.IsOk()) {
        if (why) *why = "out of memory";
        return false;
    }
    // A GIF is written with the colours it had.
    if (image.HasPalette()) turned.SetPalette(image.GetPalette());
    // Keep the writer's settings the picture came with (resolution, TIFF compression); the
    // sides change places, and so do the resolutions.
    if (doc.xDpi > 0 && doc.yDpi > 0) {
        // A picture of 300 by 150 dpi is saved as 150 by 300. If either value is zero or less, no
        // resolution is set.
        turned.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
        turned.SetOption(wxIMAGE_OPTION_RESOLUTIONX, doc.yDpi);
        turned.SetOption(wxIMAGE_OPTION_RESOLUTIONY, doc.xDpi);
    }
    if (plan.format == "tiff" && doc.tiffCompression > 0)
        turned.SetOption(wxIMAGE_OPTION_TIFF_COMPRESSION, doc.tiffCompression);
    return SaveImageAtomically(turned, path, BitmapTypeOf(plan.format), why);
}

fs::path WallpaperFolder() { return GetUserDataFolder() / "Wallpaper"; }

// The picture is fitted, laid on black and saved under a new name before the older wallpapers are
// deleted. A failed load or save therefore returns early and leaves the earlier files in place.
fs::path MakeWallpaperFile(const fs::path& picture, int screenWidth, int screenHeight, const fs::path& folder,
                           std::string* why) {
    wxImage image;
    if (!LoadBoundedPicture(picture, image, why, kMaxWallpaperPixels)) return {};
    if (image.GetWidth() != screenWidth || image.GetHeight() != screenHeight) {
        const WallpaperFit fit = FitWallpaper(image.GetWidth(), image.GetHeight(), screenWidth, screenHeight);
        if (fit.width != image.GetWidth() || fit.height != image.GetHeight())
            image.Rescale(fit.width, fit.height, wxIMAGE_QUALITY_HIGH);
        wxImage screen(screenWidth, screenHeight, true);  // black
        if (image.HasAlpha()) {
            // Transparent parts show the black behind them.
            unsigned char* rgb = image.GetData();
            const unsigned char* a = image.GetAlpha();
            // Scales each colour by its alpha, which equals blending over black: a value of 200 at
            // alpha 128 becomes 200 * 128 / 255 = 100. The alpha is cleared afterwards, so that
            // Paste does not meet it again.
            for (long i = 0, n = long(image.GetWidth()) * image.GetHeight(); i < n; ++i)
                for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<unsigned char>(rgb[3 * i + c] * a[i] / 255);
            image.ClearAlpha();
        }
        screen.Paste(image, fit.x, fit.y);
        image = screen;
    } else if (image.HasAlpha()) {
        image.ClearAlpha();
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A new name each time: the desktop does not look again at a file it was given before.
    static unsigned counter = 0;
    // The process id separates two running programs, and the counter separates two calls within
    // the same millisecond.
    const std::string name = "wallpaper-" + std::to_string(::getpid()) + "-" +
                             std::to_string(wxGetUTCTimeMillis().GetValue()) + "-" + std::to_string(++counter) + ".png";
    const fs::path target = folder / name;
    EnsurePictureHandlers();
    if (!SaveImageAtomically(image, target, wxBITMAP_TYPE_PNG, why)) return {};
    // Only names that begin with "wallpaper-" and end in ".png" are removed, and never the file
    // just written. Other files in the folder stay, and a failed removal does not change the
    // result.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string n = entry.path().filename().string();
        if (entry.path() != target && n.rfind("wallpaper-", 0) == 0 && entry.path().extension() == ".png")
            fs::remove(entry.path(), ec);
    }
    return target;
}

// Tries the desktop portal first and falls through to the GNOME background settings when no portal
// runs or its call fails. Both calls on the bus block, for up to 2 and 10 seconds.
bool ApplyWallpaper(const fs::path& file, std::string* why) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) {
        if (why) *why = "the file has no URI";
        return false;
    }
    std::unique_ptr<gchar, decltype(&g_free)> uriOwner(uri, g_free);
    // The desktop portal, when one runs on the session bus.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // Asks the bus whether the portal's name has an owner at present; the question itself does
        // not start the service.
        GVariant* owner =
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        gboolean hasPortal = FALSE;
        if (owner) {
            g_variant_get(owner, "(b)", &hasPortal);
            g_variant_unref(owner);
        }
        if (hasPortal) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "show-preview", g_variant_new_boolean(FALSE));
            g_variant_builder_add(&options, "{sv}", "set-on", g_variant_new_string("background"));
            GError* error = nullptr;
            // g_variant_new consumes the options builder and the call takes over the floating
            // parameters, so neither is freed here. A reply means that the portal accepted the
            // request; its later Response signal is not awaited.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                "org.freedesktop.portal.Wallpaper", "SetWallpaperURI", g_variant_new("(ssa{sv})", "", uri, &options),
                nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
            if (reply) {
                g_variant_unref(reply);
                g_object_unref(bus);
                return true;
            }
            if (error) g_error_free(error);  // no wallpaper interface: the settings below
        }
        g_object_unref(bus);
    }
    // GSettings aborts the whole program when asked for a schema that is not installed. Looking it
    // up first turns that case into an ordinary failure with a reason.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.background", TRUE) : nullptr;
    if (!schema) {
        if (why) *why = "no desktop portal runs and the desktop's background settings are not installed";
        return false;
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    bool ok = g_settings_set_string(settings, "picture-uri", uri);
    // Writing a key the schema lacks would abort as well, so the dark variant is set only where it
    // exists.
    if (ok && g_settings_schema_has_key(schema, "picture-uri-dark"))
        ok = g_settings_set_string(settings, "picture-uri-dark", uri);
    // GSettings writes are asynchronous; this waits until they have been handed to the backend.
    g_settings_sync();
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    if (!ok && why) *why = "the desktop's background setting could not be changed";
    return ok;
}

// mkdtemp creates the folder with mode 0700 and replaces the six X characters inside `pattern`
// itself, so the same string is then the finished path.
fs::path NewMailCopyFolder() {
    const fs::path& root = ProgramTempFolder();
    if (root.empty()) return {};
    std::string pattern = (root / "mail-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// Each picture is handled on its own, so one failure does not stop the rest. After a failure the
// result is shorter than `pictures`, and its indexes no longer match the input; names[i] does
// belong to pictures[i].
std::vector<std::string> MakeMailCopies(const std::vector<std::string>& pictures, int box, const fs::path& folder,
                                        std::vector<std::string>* leftOut) {
    std::vector<std::string> copies;
    const std::vector<std::string> names = MailCopyNames(pictures);
    for (size_t i = 0; i < pictures.size(); ++i) {
        wxImage image;
        std::string why;
        if (LoadBoundedPicture(pictures[i], image, &why, kMaxWallpaperPixels)) {
            // One side over the limit is enough: with a box of 800, a 1600 by 400 picture is
            // reduced, while one of 640 by 480 keeps its size and is just encoded again as JPEG.
            if (image.GetWidth() > box || image.GetHeight() > box) {
                const WallpaperFit fit = FitWallpaper(image.GetWidth(), image.GetHeight(), box, box);
                image.Rescale(fit.width, fit.height, wxIMAGE_QUALITY_HIGH);
            }
            // JPEG has no alpha channel, so the copy keeps the plain colours.
            if (image.HasAlpha()) image.ClearAlpha();
            image.SetOption(wxIMAGE_OPTION_QUALITY, 90);
            const fs::path target = folder / names[i];
            if (SaveImageAtomically(image, target, wxBITMAP_TYPE_JPEG, &why)) {
                copies.push_back(target.string());
                continue;
            }
        }
        if (leftOut) leftOut->push_back(pictures[i] + ": " + why);
    }
    return copies;
}

// These accessors return references, so assigning to the result changes the shared state. New
// paths take effect at the next Start, while the callback is looked up when a run ends.
fs::path& SlideshowRunner::SettingsFile() { return Slideshow().settings; }
fs::path& SlideshowRunner::Program() { return Slideshow().program; }
std::function<void(int)>& SlideshowRunner::OnEnded() { return Slideshow().onEnded; }
bool SlideshowRunner::Running() { return Slideshow().running; }

// Writes the settings file before checking the program, so a missing program still leaves the new
// settings on disk. `running` changes only after a successful launch, which lets the caller try
// again after any failure.
bool SlideshowRunner::Start(const std::vector<std::string>& paths, std::string* why) {
    SlideshowState& s = Slideshow();
    if (s.running) {
        if (why) *why = "a slideshow is still running";
        return false;
    }
    const fs::path settings = s.settings.empty() ? GetUserDataFolder() / "glvss.ini" : s.settings;
    const fs::path program = s.program.empty() ? GetModuleFolder() / "glvss" : s.program;
    std::error_code ec;
    // The error is not examined here, because a folder that could not be made shows up when the
    // settings are written.
    fs::create_directories(settings.parent_path(), ec);
    if (!WriteSlideshowSettings(settings, paths, why)) return false;
    if (::access(program.c_str(), X_OK) != 0) {
        if (why) *why = program.string() + ": the slideshow program is missing";
        return false;
    }
    // argv holds pointers into these two strings, so they must live until wxExecute returns.
    const std::string programText = program.string(), settingsText = settings.string();
    const char* argv[] = {programText.c_str(), settingsText.c_str(), nullptr};
    auto* process = new SlideshowProcess;
    wxExecuteEnv env;
    env.cwd = orv::gui::ToolkitFileName(settings.parent_path());
    // A filled map replaces the child's whole environment, so it starts as a copy of this
    // process's variables.
    wxGetEnvMap(&env.env);
    // A result of zero or less means that nothing was started and OnTerminate will not come, so
    // the process object is deleted here.
    if (wxExecute(argv, wxEXEC_ASYNC, process, &env) <= 0) {
        delete process;
        if (why) *why = program.string() + ": the slideshow program could not be started";
        return false;
    }
    // The end of the program is reported through the event loop, so OnTerminate cannot clear the
    // flag before it is set here.
    s.running = true;
    return true;
}

}  // namespace orv
