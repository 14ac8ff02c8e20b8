#include "archives/ZipEntryUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>

#include "archives/ZipEngine.h"
#include "common/SafeJoin.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

ZipUpdateResult UpdateFailed(ZipUpdateResult r, std::string* why, const std::string& text) {
    if (why) *why = text;
    return r;
}

std::string UpdateArchiveError(zip_t* za) {
    const char* text = zip_strerror(za);
    return text ? text : "unknown error";
}

void OnZipProgress(zip_t*, double done, void* user) {
    auto* progress = static_cast<ProgressSink*>(user);
    progress->SetPos(std::clamp<int64_t>(int64_t(done * 100.0), 0, 100));
}

int OnZipCancel(zip_t*, void* user) { return static_cast<ProgressSink*>(user)->IsCancelled() ? 1 : 0; }

}  // namespace

ZipUpdateResult UpdateZipEntry(const fs::path& file, const std::string& entry, const fs::path& archive,
                               std::string* why, ProgressSink* progress) {
    std::string name = entry;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.back() == '/')
        return UpdateFailed(ZipUpdateResult::MissingEntryName, why, "no entry name");
    // The name must be one that an extraction would put inside its folder: a reader that trusts
    // "../x" or "/x" would write outside it. The base is never created or looked at.
    std::string unsafe;
    if (!SafeJoin("/nonexistent/entry-check", name, &unsafe))
        return UpdateFailed(ZipUpdateResult::UnsafeEntryName, why, unsafe);
    if (archive.empty()) return UpdateFailed(ZipUpdateResult::MissingArchive, why, "no archive");

    // A link stays a link: the file it points to is the one rewritten.
    std::error_code ec;
    fs::path target = fs::canonical(archive, ec);
    if (ec) return UpdateFailed(ZipUpdateResult::Failed, why, ec.message());
    if (!IsZipFile(target)) return UpdateFailed(ZipUpdateResult::NotZip, why, "not a ZIP archive");
    struct stat before {};
    if (::stat(target.c_str(), &before) != 0)
        return UpdateFailed(ZipUpdateResult::Failed, why, "cannot read the archive");

    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat fileStat {};
    const bool readable = fd >= 0 && ::fstat(fd, &fileStat) == 0 && S_ISREG(fileStat.st_mode);
    if (fd >= 0) ::close(fd);
    if (!readable) return UpdateFailed(ZipUpdateResult::CannotReadFile, why, "cannot read " + file.string());

    int error = 0;
    zip_t* za = zip_open(target.c_str(), 0, &error);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return UpdateFailed(ZipUpdateResult::Failed, why, text);
    }
    zip_source_t* source = zip_source_file(za, file.c_str(), 0, -1);
    if (!source) {
        std::string text = UpdateArchiveError(za);
        zip_discard(za);
        return UpdateFailed(ZipUpdateResult::Failed, why, text);
    }
    // The entry keeps its place in the archive when it is there; otherwise it is added.
    const zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
    zip_int64_t written = index;
    if (index >= 0) {
        // An encrypted entry would go back in the clear: refused (the archive stays as it was).
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            zip_source_free(source);
            zip_discard(za);
            return UpdateFailed(ZipUpdateResult::Failed, why,
                                "the entry is encrypted, and it would be written back without its password");
        }
        if (zip_file_replace(za, static_cast<zip_uint64_t>(index), source, 0) != 0) written = -1;
    } else {
        written = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    if (written < 0) {
        std::string text = UpdateArchiveError(za);
        zip_source_free(source);
        zip_discard(za);
        return UpdateFailed(ZipUpdateResult::Failed, why, text);
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(written), ZIP_CM_DEFLATE, 0);
    if (progress) {
        progress->SetRange(0, 100);
        progress->SetPos(0);
        zip_register_progress_callback_with_state(za, 0.01, OnZipProgress, nullptr, progress);
        zip_register_cancel_callback_with_state(za, OnZipCancel, nullptr, progress);
    }
    // libzip writes the whole new archive beside the old one and renames it over it only when
    // everything was written: a failure leaves the old archive as it was.
    if (zip_close(za) != 0) {
        const bool cancelled = zip_error_code_zip(zip_get_error(za)) == ZIP_ER_CANCELLED;
        std::string text = UpdateArchiveError(za);
        zip_discard(za);
        return UpdateFailed(cancelled ? ZipUpdateResult::Cancelled : ZipUpdateResult::Failed, why, text);
    }
    struct stat after {};
    if (::stat(target.c_str(), &after) == 0 && (after.st_mode & 07777) != (before.st_mode & 07777))
        ::chmod(target.c_str(), before.st_mode & 07777);
    return ZipUpdateResult::Updated;
}

}  // namespace orv::archives
