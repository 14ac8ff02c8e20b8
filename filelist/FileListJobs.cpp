/*
 * Makes, on worker threads, what a row shows beyond its name: a thumbnail or icon name, and the
 * details and picture sizes that totals need. Each job works from its own copy of the request,
 * hands the work to a free function and gives the result, tagged with the row's handle, to the
 * sink. A shared flag is polled between steps; once it reads false, the job drops its result
 * instead of posting it. Files are read only up to a fixed limit, so a huge file costs no more
 * than a small one.
 */
#include "filelist/FileListJobs.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileTypeCodes.h"
#include "filelist/FileListFill.h"
#include "platform/shell/ContentTypes.h"

namespace orv {

namespace {

constexpr uint16_t kFirstPictureCode = 200;
constexpr uint16_t kLastPictureCode = 299;

// Both ends count: 200 and 299 are picture codes, 199 and 300 are not.
bool IsPictureCode(uint16_t code) { return code >= kFirstPictureCode && code <= kLastPictureCode; }

// Up to `max` bytes from the start of a regular file (opened without blocking: a FIFO given a
// picture's name never holds a worker).
std::string ReadHead(const std::filesystem::path& path, size_t max) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    std::string out;
    // The check is made on the open descriptor, so it holds for the very file that is read, even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.resize(max);
        const ssize_t got = ::read(fd, out.data(), max);
        // Cuts the buffer to what arrived: a 10-byte file read with max 4096 gives 10 bytes, and a
        // failed read (-1) gives an empty string.
        out.resize(got > 0 ? size_t(got) : 0);
    }
    ::close(fd);
    return out;
}

// The Icon key of a desktop entry's [Desktop Entry] group; empty when there is none.
std::string DesktopEntryIcon(const std::filesystem::path& path) {
    const std::string text = ReadHead(path, 64 * 1024);
    if (text.empty()) return {};
    GKeyFile* file = g_key_file_new();
    std::string icon;
    if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        // Null when the group or key is missing; g_free accepts that too.
        gchar* value = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
        // A themed name only: an icon given as a path is left to the generic icon.
        if (value && *value && value[0] != '/') icon = value;
        g_free(value);
    }
    g_key_file_free(file);
    return icon;
}

}  // namespace

std::string IconNameForFile(const std::filesystem::path& path, std::string_view name, bool isFolder) {
    if (isFolder) return plat::shell::kFolderIcon;
    // The suffix has 8 characters, so "a.desktop" passes but a bare ".desktop" does not. The
    // comparison is case-sensitive.
    if (name.size() > 8 && name.substr(name.size() - 8) == ".desktop" && !path.empty()) {
        std::string icon = DesktopEntryIcon(path);
        if (!icon.empty()) return icon;
    }
    const std::string head = path.empty() ? std::string() : ReadHead(path, 4096);
    const std::string nameText(name);
    gboolean uncertain = FALSE;
    gchar* type =
        g_content_type_guess(nameText.c_str(), head.empty() ? nullptr : reinterpret_cast<const guchar*>(head.data()),
                             head.size(), &uncertain);
    std::string icon;
    if (type) icon = plat::shell::ContentTypeIconName(type);
    g_free(type);
    return icon.empty() ? std::string(plat::shell::kGenericFileIcon) : icon;
}

ItemImageResult MakeItemImage(const ItemImageRequest& request, const std::atomic<bool>* keepGoing) {
    ItemImageResult result;
    result.handle = request.handle;
    if (request.thumbnail && !request.isFolder && !request.path.empty()) {
        const uint16_t code = FileTypeOf(request.path);
        PictureSize picture, thumb;
        // Each nonzero code gets a try at a thumbnail; the header fallback below takes only
        // picture codes.
        if (code != 0) {
            if (auto image = MakeThumbnailImage(request.path, keepGoing, code, &picture, &thumb)) {
                result.thumbnail = std::move(image);
                result.thumbSize = thumb;
                result.pictureSize = picture;
                result.pictureSizeRead = true;
                return result;
            }
        }
        // A picture that could not be decoded still has the size its header gives.
        if (IsPictureCode(code)) {
            result.pictureSize = GetImageFileSize(request.path, code);
            result.pictureSizeRead = true;
        }
    }
    // A stopped call returns without an icon name, perhaps with a picture size; the image job
    // checks the flag again and drops such a result.
    if (keepGoing && !keepGoing->load(std::memory_order_relaxed)) return result;
    result.iconName = IconNameForFile(request.path, request.name, request.isFolder);
    return result;
}

void FileListImageJob::Run(int) {
    if (!keepGoing_->load(std::memory_order_relaxed)) return;
    ItemImageResult result = MakeItemImage(request_, keepGoing_.get());
    if (keepGoing_->load(std::memory_order_relaxed)) sink_.ItemImageReady(std::move(result));
}

std::vector<TotalsResultRow> ReadRowTotals(const std::vector<TotalsRequestRow>& rows,
                                           const std::atomic<bool>* keepGoing) {
    std::vector<TotalsResultRow> out;
    out.reserve(rows.size());
    for (const TotalsRequestRow& row : rows) {
        if (keepGoing && !keepGoing->load(std::memory_order_relaxed)) break;
        TotalsResultRow r;
        r.handle = row.handle;
        if (row.needDetails) LoadShellItemFindData(row.ref, r.details);
        if (row.needPictureSize && !row.path.empty()) {
            const uint16_t code = FileTypeOf(row.path);
            if (IsPictureCode(code)) r.pictureSize = GetImageFileSize(row.path, code);
            // Set for other file types too, whose size keeps its default, so the row counts as
            // looked at.
            r.pictureSizeRead = true;
        }
        out.push_back(std::move(r));
    }
    return out;
}

void FileListTotalsJob::Run(int) {
    auto rows = ReadRowTotals(rows_, keepGoing_.get());
    if (keepGoing_->load(std::memory_order_relaxed)) sink_.TotalsReady(std::move(rows));
}

}  // namespace orv
