#include "output/PrintDispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/FileTypeCodes.h"
#include "output/Utf8Text.h"

namespace orv::output {

namespace {

bool IsDrawingCode(uint16_t code) { return code == 20 || code == 21 || code == 23 || code == 24; }
bool IsHtmlCode(uint16_t code) { return code == 302 || code == 557 || code == 566; }
bool IsDocumentCode(uint16_t code) { return code >= 301 && code <= 306; }
constexpr unsigned kTextBinaryFile = 33450;  // "Can't print binary file: %s"

// Whether a regular file opens for reading; the system's reason when not. Anything else (a
// FIFO, a device) is not opened here: it is refused as binary, never waited on.
bool CanOpenToRead(const std::filesystem::path& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

PrintOutcome PrintFileByTypeCode(uint16_t code, const std::filesystem::path& path, bool useHtmlPrinter,
                                 PrintBackends& backends) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        backends.Report(kTextErrorOpeningFile, path.native());
        return PrintOutcome::Missing;
    }
    auto done = [](BackendResult r, PrintOutcome ok) { return r == BackendResult::Failed ? PrintOutcome::Failed : ok; };
    BackendResult r = BackendResult::Declined;
    if (IsDrawingCode(code) && (r = backends.PrintDrawing(code, path)) != BackendResult::Declined)
        return done(r, PrintOutcome::Drawing);
    if (code == 306 && (r = backends.PrintRichText(path)) != BackendResult::Declined)
        return done(r, PrintOutcome::RichText);
    if (useHtmlPrinter && IsHtmlCode(code) && (r = backends.PrintHtml(path)) != BackendResult::Declined)
        return done(r, PrintOutcome::Html);
    if ((r = backends.PrintPicture(code, path)) != BackendResult::Declined) return done(r, PrintOutcome::Picture);
    if (IsDocumentCode(code)) {
        const std::filesystem::path text = backends.ConvertDocument(path);
        if (!text.empty()) {
            r = backends.PrintText(text, path);
            std::filesystem::remove(text, ec);
            return done(r, PrintOutcome::DocumentText);
        }
    }
    // A file that cannot be read is said as such, with the reason: it is not refused as binary.
    if (std::string why; !CanOpenToRead(path, why)) {
        backends.Report(kTextErrorOpeningFile, path.native() + ": " + why);
        return PrintOutcome::Failed;
    }
    if (backends.IsBinary(path)) {
        backends.Report(kTextBinaryFile, path.native());
        return PrintOutcome::RefusedBinary;
    }
    return done(backends.PrintText(path, path), PrintOutcome::Text);
}

bool IsBinaryForPrinting(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n == 0) return false;  // an empty file goes to the text printer, which says so
    if (n < 0) return true;
    if (IsUtf8TextWithoutNul(std::string_view(buf, size_t(n)), true)) return false;
    return IsBinaryFile(path) != 0;
}

}  // namespace orv::output
